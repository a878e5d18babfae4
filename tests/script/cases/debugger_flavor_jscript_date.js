// expected: by hand
// $.flavor changes the Date text forms at once: the same date written in
// JavaScript, then in JScript, then in JavaScript again; an invalid date
// reads "Invalid Date" in JavaScript and "NaN" in JScript.
function texts(d) {
  print(d.toString() + " | " + d.toGMTString() + " | " + d.toUTCString());
}
var d = new Date(Date.UTC(2021, 6, 4, 16, 5, 9));
var invalid = new Date(NaN);
texts(d);
print(invalid);
$.flavor = "JScript";
texts(d);
print(invalid);
$.flavor = "javascript";
texts(d);
