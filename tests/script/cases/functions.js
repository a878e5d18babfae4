// Functions: declarations, calls, this, arguments, constructors, prototypes.
print(early(2));
function early(x) { return x * 10; }
function add(a, b) { return a + b; }
print(add(1, 2), add("a", "b"), add(1), add(1, 2, 3));
function count() { return arguments.length; }
print(count(), count(1), count(1, 2, 3));
function second() { return arguments[1]; }
print(second("a", "b", "c"));
function setArg(a) { arguments[0] = "changed"; return a; }
print(setArg("orig"));
function self(n) { return n > 0 ? arguments.callee(n - 1) + n : 0; }
print(self(4));
function len(a, b, c) { return len.length; }
print(len());
function who() { return this === who.root; }
who.root = this;
print(who());
var holder = {name: "h", get: function () { return this.name; }};
print(holder.get());
var detached = holder.get;
this.name = "global";
print(detached());
function Point(x, y) { this.x = x; this.y = y; }
Point.prototype.sum = function () { return this.x + this.y; };
var p = new Point(3, 4);
print(p.sum(), p.x, p instanceof Point, p.constructor === Point);
function Returns() { this.a = 1; return {b: 2}; }
var r = new Returns(); print(r.a, r.b);
function ReturnsNumber() { this.a = 1; return 5; }
print(new ReturnsNumber().a);
var fe = function named(n) { return n; };
print(fe(9));
var counter = 0;
function bump() { counter++; }
bump(); bump(); print(counter);
function local() { var counter = 100; return counter; }
print(local(), counter);
function noReturn() {}
print(noReturn());
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
print(fib(15));
print((function (x) { return x * x; })(7));
var apply = function (f, v) { return f(v); };
print(apply(function (v) { return v + 1; }, 1));
function defaults(a) { if (a === undefined) a = "default"; return a; }
print(defaults(), defaults(0));
