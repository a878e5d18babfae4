// expected: by hand
// In JScript the source text of a function has no leading line feed.
function add(a, b) { return a + b; }
print(add.toString());
print([].join.toString());
