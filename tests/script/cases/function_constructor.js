// The Function constructor and the prototype and length of functions.
var add = new Function("a", "b", "return a + b");
print(add(1, 2), add.length);
var mul = Function("a, b", "return a * b");
print(mul(3, 4), mul.length);
var none = new Function();
print(none(), typeof none, none.length);
var body = Function("return 5");
print(body(), body.length);
print(typeof Function.prototype, Function.prototype());
function F() {}
F.prototype = {tag: "p"};
print(new F().tag, F.prototype.tag);
F.prototype = 5;
print(typeof new F().tag, new F().toString());
function G() {}
print(typeof G.prototype, G.prototype.constructor === G, G.prototype === G.prototype);
print((function (a, b, c) {}).length, (function () {}).length);
print(add instanceof Function, typeof add.call);
function withArgs() { return withArgs.arguments.length + ":" + withArgs.arguments[0]; }
print(withArgs(1, 2, 3), withArgs("x"));
print(G.arguments);
var three = new Function("a", "b", "c", "return [a, b, c].join('')");
print(three("x", "y", "z"), three.length);
try { Function("}{"); } catch (e) { print(e.name); }
print(Function("return this")() === this);
