// reverse: in place, the array itself returned.
var a = [1, 2, 3];
print(a.reverse() === a, a.join());
print([1, 2, 3, 4].reverse().join(), [].reverse().length, [1].reverse().join());
var s = ["a", "b"];
s.reverse();
print(s[0], s[1], s.length);
var n = [[1], {}, "x", null];
n.reverse();
print(n[0], n[1], n[3][0], typeof n[2]);
