// expected: by hand
// Korrath refuses a regular-expression literal unless the options word of
// its API object allows it, and nothing in the component sets that word.
var r = new RegExp("b");
print("abc".replace(r, "B"));
var s = /b/;
print("not reached");
