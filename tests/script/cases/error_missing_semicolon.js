// expected: by hand
print("before")
var a = 1 b = 2
