// expected: by hand
// Where arrays in this dialect differ from the standard: splice without
// removal answers undefined, an undefined separator is "undefined", slice
// with an undefined end is empty, sort leaves undefined values as holes at
// the end, reverse turns a hole facing an element into undefined, lengths
// are checked.
print(typeof [1, 2, 3].splice(1, 0), typeof [1, 2].splice(), typeof [1, 2].splice(undefined, 1));
print([1, 2, 3].join(undefined));
print([1, 2, 3].slice(0, undefined).length);
var a = [3, undefined, 1];
a.sort();
print(a.length, a[0], a[1], 2 in a);
var u = [undefined, 2, undefined, 1];
u.sort(function (x, y) { return x - y; });
print(u.length, u.join(), 2 in u, 3 in u);
var h = [1];
h.length = 3;
h.reverse();
print(0 in h, 1 in h, h[2]);
var big = [];
big.length = 4294967295;
try { big.push(1); } catch (e) { print(e.name, big.length); }
try { [].sort(null); } catch (e) { print(e.name); }
try { [].sort({}); } catch (e) { print(e.name); }
try { [].sort(1); } catch (e) { print(e.name); }
print([1, 2].toSource(), [].tostring === [].toString);
var bad = {toString: function () { return {}; }};
try { [bad].join(); } catch (e) { print(e.name); }
try { Array.prototype.toSource.call({}); } catch (e) { print(e.name); }
