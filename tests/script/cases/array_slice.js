// slice: start and end, negative from the end, clamped, holes kept.
var a = [1, 2, 3, 4, 5];
print(a.slice().join(), a.slice(2).join(), a.slice(1, 3).join());
print(a.slice(-2).join(), a.slice(-10).join(), a.slice(1, -1).join(), a.slice(2, 1).length);
print(a.slice(10).length, a.slice(0, 100).join(), a.slice(-3, -1).join());
print(a.slice("1", "3").join(), a.slice(1.7).join(), a.slice(-1.5).join());
var b = [1];
b.length = 3;
var s = b.slice();
print(s.length, 2 in s, s[0]);
print(a.slice(NaN).join(), a.slice(0, NaN).length, a.slice(-7, -6).length);
print(a.slice() !== a, a.join());
var c = [1, 2, 3];
c.length = 5;
print(c.slice(1).length, c.slice(2, 4).length, c.slice(3).length);
print([].slice(0, 5).length, ["x"].slice(0, 1)[0]);
