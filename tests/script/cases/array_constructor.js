// The Array constructor and literals: a length alone, elements, calls without new.
var a = new Array(3);
print(a.length, 0 in a, a[0]);
var b = new Array(1, 2, 3);
print(b.length, b[0], b[2]);
var c = Array(2);
print(c.length, c instanceof Array, 1 in c);
var d = Array("x");
print(d.length, d[0]);
var e = [3];
print(e.length, e[0]);
print(new Array().length, Array().length, new Array(0).length);
print(new Array(4294967295).length, new Array(4294967294).length);
print([].length, [1, [2, 3]].length, [[]].length);
print(typeof new Array(), Object.prototype.toString.call(new Array()));
print(a.hasOwnProperty("length"), "length" in a, a.propertyIsEnumerable("length"));
print(new Array("3").length, new Array(true).length, new Array(null)[0]);
var f = new Array(1, "two", null);
print(f.length, f[1], f[2]);
print([].constructor === Array, new Array(2).constructor === Array);
var g = new Array(2, 3);
print(g.length, g[0], g[1]);
try { new Array(-1); } catch (x) { print(x.name); }
try { new Array(1.5); } catch (x) { print(x.name); }
try { Array(4294967296); } catch (x) { print(x.name); }
