// expected: by hand
// A native that converts a value by calling script and then fails: the
// exception the conversion threw is what a catch takes, and the run goes on
// (a standard engine refuses such a comparator with a TypeError, without
// converting it).
var bad = {toString: function () { throw 7; }, valueOf: function () { throw 8; }};
function t(name, f) { try { f(); print(name, "none"); } catch (e) { print(name, e); } }
t("sort", function () { [2, 1].sort(bad); });
t("nested", function () { try { [1].sort(bad); } finally { print("finally"); } });
print("end");
