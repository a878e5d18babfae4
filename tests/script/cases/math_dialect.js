// expected: by hand
// Math where this engine fixes what the standard leaves open: random is the
// engine's own unseeded 15-bit generator (the first value of a process is
// 41/32768, and 1 never comes), pow of 1 and an infinity is the C library's
// 1, constructing Math is a ReferenceError like every object that cannot
// construct, and the Korrath names of the constants.
print(Math.random() === 41 / 32768);
var next = [];
for (var i = 0; i < 4; i++) next[i] = Math.random() * 32768;
print(next[0], next[1], next[2], next[3]);
var outside = 0, lowest = 1, highest = 0;
for (var i = 0; i < 40000; i++) {
  var r = Math.random();
  if (!(r >= 0 && r < 1)) outside++;
  if (r < lowest) lowest = r;
  if (r > highest) highest = r;
}
print(outside, lowest, highest * 32768);
print(Math.pow(1, Infinity), Math.pow(-1, -Infinity), Math.pow(1, NaN));
try { new Math(); print("no error"); } catch (e) { print(e.name, e.number); }
print(Math.pi === Math.PI, Math.e === Math.E, Math.ln10 === Math.LN10, Math.ln2 === Math.LN2);
print(Math.log2e === Math.LOG2E, Math.log10e === Math.LOG10E, Math.sqrt1_2 === Math.SQRT1_2, Math.sqrt2 === Math.SQRT2);
