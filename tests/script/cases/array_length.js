// The length of arrays: raised by elements, cut and raised by assignment.
var a = [1, 2, 3];
a.length = 1;
print(a.length, a[1], 1 in a, a[0]);
a.length = 5;
print(a.length, a[4], 4 in a, 0 in a);
var b = [];
b[9] = "x";
print(b.length);
b[20] = 1;
print(b.length);
b.length = 10;
print(b.length, b[20], 9 in b);
var c = [];
c.length = 4294967295;
print(c.length);
c.length = 0;
print(c.length);
var d = [1, 2];
d.length = "1";
print(d.length, d[1]);
var e = [1, 2, 3];
e.length = {valueOf: function () { return 2; }};
print(e.length, e[2], e[1]);
var f = [];
f["5"] = 1;
print(f.length);
f.foo = 2;
print(f.length);
var g = [1, 2, 3];
delete g[2];
print(g.length, 2 in g);
var keys = "";
for (var k in [5, 6]) keys += k;
print(keys);
var h = [1, 2, 3];
h.length = 3;
print(h.length, h[2]);
h.length = 0;
print(h.length, h[0], 0 in h);
var r = [];
try { r.length = -1; } catch (x) { print(x.name, r.length); }
try { r.length = 1.5; } catch (x) { print(x.name, r.length); }
try { r.length = 4294967296; } catch (x) { print(x.name, r.length); }
try { r.length = "abc"; } catch (x) { print(x.name, r.length); }
