// Statements end at a line break, a "}" or the end of the text.
var a = 1
var b = 2
print(a + b)
function f() {
  return
    5
}
print(f())
var c = a
++b
print(c, b)
if (a) { print("block") } print("after block")
var d = {x: 1}; print(d.x)
