// expected: by hand
// In flavour JavaScript declared functions are enumerated.
function declared() {}
var seen = false;
for (var k in this) if (k == "declared") seen = true;
print(seen);
