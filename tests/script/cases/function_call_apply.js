// call and apply: the this object, the argument lists, spread arrays and arguments objects.
function show() {
  var s = "";
  for (var i = 0; i < arguments.length; i++) s += "[" + arguments[i] + "]";
  return this.name + s;
}
var o = {name: "o"};
var name = "global";
print(show.call(o), show.call(o, 1, 2), show.apply(o, [3, 4]), show.apply(o));
print(show.call(null, 1), show.call(undefined), show.call(), show.apply(null, [5]));
function spread() { return show.apply(o, arguments); }
print(spread(7, 8), spread());
print(show.apply(o, null), show.apply(o, undefined), show.apply(o, []));
function kind() { return typeof this; }
print(kind.call(1), kind.call("s"), kind.call(true), kind.call(o));
function sum(a, b) { return a + b; }
print(sum.call(o, 1, 2), sum.apply(o, [1, 2, 3]), sum.length, show.length);
var holes = [1];
holes.length = 3;
function count() { return arguments.length + ":" + arguments[1]; }
print(count.apply(null, holes));
print(typeof show.call, typeof Function.prototype.apply, show.apply.length);
print(Function.prototype.call.call(show, o, "x"));
print(Function.prototype.apply.call(show, o, ["y", "z"]));
function self() { return this; }
print(self.call(o) === o, self.apply(o, [1]) === o);
var back = [];
function collect(a, b, c) { back.push(a, b, c); return arguments.length; }
print(collect.apply(null, ["p", "q"]), back.join("-"));
