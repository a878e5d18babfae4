// The members every object inherits: conversions, own-property tests, prototypes.
var o = {a: 1};
print(o.toString(), ({}).toString(), o.toLocaleString());
print(Object.prototype.toString.call([]), Object.prototype.toString.call(o));
print(o.hasOwnProperty("a"), o.hasOwnProperty("b"), o.hasOwnProperty("toString"));
print(o.propertyIsEnumerable("a"), o.propertyIsEnumerable("toString"), o.propertyIsEnumerable("b"));
print([1].propertyIsEnumerable(0), [1].propertyIsEnumerable("length"), [1].hasOwnProperty(0));
print(o.valueOf() === o);
function F() {}
var f = new F();
print(F.prototype.isPrototypeOf(f), Object.prototype.isPrototypeOf(f), f.isPrototypeOf(F.prototype));
print(Object.prototype.isPrototypeOf(1), Object.prototype.isPrototypeOf(null), o.isPrototypeOf());
print(f.constructor === F, o.constructor === Object, [].constructor === Array);
F.prototype.x = 1;
print(f.hasOwnProperty("x"), "x" in f, f.propertyIsEnumerable("x"));
f.x = 2;
print(f.hasOwnProperty("x"), F.prototype.x);
print(Object().toString(), new Object().hasOwnProperty("a"), typeof new Object());
var same = {};
print(Object(same) === same, new Object(same) === same);
print(typeof Object(null), typeof Object(undefined), typeof Object(1), typeof Object("s"), typeof Object(true));
print(Object.prototype.toString.call(Object(1)), Object.prototype.toString.call(Object("s")));
print(Object.prototype.toString.call(Object(true)), Object.prototype.toString.call(new Object(2)));
print(Object(null) === Object(null), Object().hasOwnProperty("toString"));
var keyed = {};
keyed[1] = "one";
print(keyed.hasOwnProperty(1), keyed.hasOwnProperty("1"));
print(Object.prototype.hasOwnProperty("hasOwnProperty"), Object.prototype.propertyIsEnumerable("toString"));
