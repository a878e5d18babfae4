// expected: by hand
print("start");
function fail() { throw "bad thing"; }
fail();
print("not reached");
