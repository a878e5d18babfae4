// expected: by hand
// The Date methods work only on Date objects: on another object they are
// error 26.
var o = {};
o.getTime = new Date(0).getTime;
o.setHours = new Date(0).setHours;
try {
  o.setHours(1);
} catch (e) {
  print("caught", e.name);
}
print(o.getTime());
