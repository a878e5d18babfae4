// concat: the array's elements, then each argument's (arrays spread once).
var a = [1, 2];
var b = a.concat(3, [4, 5], [[6]]);
print(b.length, b.join(","), b[5].length);
print(a.length, a.concat().length, a.concat() === a, a.concat().join());
var c = [].concat("x", null, undefined);
print(c.length, c[0], c[1], c[2]);
var d = [1];
d.length = 3;
var e = d.concat([7]);
print(e.length, e[3], 1 in e, e[1]);
var h = [8];
h.length = 2;
var t = [0].concat(h);
print(t.length, 2 in t, t[1]);
var o = {length: 2, 0: "a"};
print([].concat(o).length, [].concat(o)[0] === o);
print([].concat([]).length, [].concat([], []).length);
print(["a"].concat("b", ["c", ["d"]]).toString());
