// Runs script files in one global, in order, with print(...) as the script
// host's: node's side of the auto-config benchmark.
// Usage: node node-host.js FILE...
var vm = require("vm"), fs = require("fs");
globalThis.print = function () { console.log(Array.prototype.map.call(arguments, String).join(" ")); };
for (var i = 2; i < process.argv.length; i++) vm.runInThisContext(fs.readFileSync(process.argv[i], "utf8"), process.argv[i]);
