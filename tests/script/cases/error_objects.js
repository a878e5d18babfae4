// expected: by hand
// Error objects of this engine: the error number, the line (from 1) and the
// message (the detail text) of errors the engine throws into scripts; the
// numeric constructor form (number, message, line, source); toSource;
// read-only number, description, line and source.
function report(e) { print(e.name, e.number, e.line, e.message, e.description === e.message, e); }
try { null.x } catch (e) { report(e); }
try {
  var q = undefinedName;
} catch (e) { report(e); }
try { var n = 5; n(); } catch (e) { report(e); }
try { (1.5).toFixed(21); } catch (e) { report(e); }
try { decodeURI("%41%4"); } catch (e) { report(e); }
try { _c(); } catch (e) { report(e); }
try { eval("1 +"); } catch (e) { print(e.name, e.number); }
try { Number.prototype.valueOf.call({}); } catch (e) { report(e); }
var made = new Error(5, "x", 10);
print(made.number, made.message, made.line, made.toSource(), made.toString());
print(new Error(7).toSource(), new Error(7).message === "", new Error(7, "m").toSource());
print(new Error(7, "m", 3, "file.js").toSource(), new Error(7, "m", 3, "file.js").source);
print(new Error("oops").number, new Error("oops").toSource(), new Error().toSource(), new TypeError("t").toSource());
print(new Error(40000).number, new Error(-40000).number, new Error(1.9).number);
print(new Error(1, "a", -5).line, new Error(1, "a", 70000).line, new Error(1, undefined, 2).toSource());
var e = new RangeError(3, "three");
e.number = 99; e.line = 99; e.description = "d"; e.source = "s";
print(e.number, e.line, e.description, e.source === "s");
e.message = "changed";
print(e.description, e.toSource());
var keys = "";
for (var k in new Error("x")) keys += k + " ";
print(keys);
print(new Error("k").tostring(), FatalError.prototype instanceof Error, new FatalError("f").name);
function Derived() {}
Derived.prototype = new TypeError(8, "inherited");
var d = new Derived();
print(d.number, d.name, d.message);
try { d.toString(); print("no error"); } catch (x) { print(x.name, x.number, x.message); }
