// sort: text order by default, a comparator's sign, the array itself returned.
print([3, 1, 2].sort().join());
print([10, 9, 1, 100].sort().join());
print(["b", "a", "c"].sort().join(), ["B", "a", "C"].sort().join());
print([3, 1, 2].sort(function (x, y) { return x - y; }).join());
print([3, 1, 2].sort(function (x, y) { return y - x; }).join());
print([5, 25, 100, 1].sort(function (x, y) { return x - y; }).join());
var b = [5, 1, 4];
print(b.sort() === b, b.join());
print([true, 2, "a", null].sort().join());
var o1 = {toString: function () { return "b"; }}, o2 = {toString: function () { return "a"; }};
var objs = [o1, o2].sort();
print(objs[0] === o2, objs[1] === o1);
print([].sort().length, [1].sort().join());
var big = [];
for (var i = 0; i < 50; i++) big[i] = (i * 37) % 50;
big.sort(function (x, y) { return x - y; });
var inOrder = true;
for (var j = 1; j < 50; j++) if (big[j - 1] > big[j]) inOrder = false;
print(inOrder, big.length, big[0], big[49]);
print([3, 2, 1].sort(function (x, y) { return x > y ? 1 : -1; }).join());
print(["10", "9", "1"].sort().join(), [-1, -2, 0].sort().join());
var calls = 0;
[4, 3, 2, 1].sort(function (x, y) { calls++; return x - y; });
print(calls > 0);
var kept = [2, 1, 3];
try { kept.sort(function () { throw "stop"; }); } catch (e) { print("caught", e, kept.join()); }
