// expected: by hand
// JScript refuses a malformed \x escape in a string (the lexer works in the
// flavour of the compilation).
var s = "\xZZ";
print("not reached");
