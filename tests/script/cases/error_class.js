// The Error class and its variants: construction with and without new,
// name, message, toString, the prototype chain, and the classes of errors
// the engine throws into scripts.
var classes = [Error, TypeError, RangeError, ReferenceError, SyntaxError, URIError];
var names = ["Error", "TypeError", "RangeError", "ReferenceError", "SyntaxError", "URIError"];
for (var i = 0; i < classes.length; i++) {
  var made = new classes[i]("text " + i);
  var called = classes[i]("called " + i);
  print(names[i], made.name, made.message, made.toString(), made instanceof classes[i], made instanceof Error);
  print(names[i], called.name, called.message, called instanceof classes[i], typeof classes[i]);
  print(names[i], classes[i].prototype.name, classes[i].prototype instanceof Error, new classes[i]().toString());
}
var e = new Error("first");
e.message = "second";
print(e.message, e.toString());
e.name = "Custom";
print(e.name, e.toString(), new Error("other").name);
print(Error.prototype.name, Error.prototype.message === "", TypeError.prototype.name);
print(new TypeError("after").name, new RangeError("after").message);
print(new Error(undefined).message === "", new Error("").toString(), new Error(null).message);
print(new Error({toString: function () { return "from object"; }}).message);
var thrown = [
  function () { var n = null; return n.x; },
  function () { return notDefinedAnywhere; },
  function () { return (1).toFixed(101); },
  function () { return decodeURIComponent("%"); },
  function () { return encodeURI("\uD800"); },
  function () { return eval("a b"); },
  function () { throw new RangeError("mine"); }
];
for (var i = 0; i < thrown.length; i++) {
  try { thrown[i](); print(i, "no error"); } catch (x) { print(i, x.name, x instanceof Error); }
}
function Derived() {}
Derived.prototype = new Error("inherited");
var d = new Derived();
print(d.message, d instanceof Error, d instanceof Derived, d.name);
d.message = "own";
print(d.message, new Derived().message, Derived.prototype.message);
