// expected: by hand
// Object and Array source text: members in enumeration order, strings in
// double quotes without escaping, "this" for the object itself.
var o = {a: 1, b: "x"};
print(o.toSource());
o.self = o;
print(o.toSource());
print(({}).toSource(), ({}).tosource());
var n = {inner: {v: [1, "two"]}, f: null, u: undefined, t: true};
print(n.toSource());
print({s: 'say "hi"'}.toSource());
function P() { this.own = 1; }
P.prototype.inherited = 2;
print(new P().toSource());
print([1, "a", null, undefined, [2], {}].toSource());
var holes = [1];
holes.length = 3;
print(holes.toSource(), [].toSource(), [].tosource());
var custom = {toSource: function () { return 42; }};
print({c: custom}.toSource());
