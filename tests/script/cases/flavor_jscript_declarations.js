// expected: by hand
// In flavour JScript declared functions are not enumerated and variables
// that assignments create may be deleted.
function declared() {}
var seen = false;
for (var k in this) if (k == "declared") seen = true;
print(seen);
function make() { created = 1; }
make();
print(delete created, typeof created);
