// expected: by hand
// An unknown flavour name is error 19 with the name.
$.flavor = "x";
print("not reached");
