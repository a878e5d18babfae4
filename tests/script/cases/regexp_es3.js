// Regular expressions as a standard engine searches them, through RegExp
// objects: minimums over bodies that can match the empty text, ranges and
// case pairs ignoring case, \s and the line terminators, empty alternatives,
// back references before their groups, and searches from every lastIndex up
// to the end of the text and past it.
function show(m) {
  if (!m) return "null";
  var s = m.index + ":" + m.join("|");
  var out = "";
  for (var i = 0; i < s.length; i++) out += s.charCodeAt(i) > 126 || s.charCodeAt(i) < 32 ? "&#" + s.charCodeAt(i) + ";" : s.charAt(i);
  return out;
}
var cases = [
  [/(^a*){2}/, "a"], [/(?:()|(a)|(ab)){2}$/, "ab"], [/(a*){2}b/, "aab"], [/(|a){3}$/, "aa"], [/(?:a*){3}b/, "b"],
  [/(a|){2,}?$/, "aa"], [/(?:x?){2}y/, "xy"], [/((?:|a)*?){2}$/, "a"],
  [/[Z-a]/i, "z"], [/[Z-a]/i, "Z"], [/[a-z]/i, "\u0130"], [/[a-z]/i, "\u212a"], [/[^A-Z]/i, "q"], [/[\u00c0-\u00de]/i, "\u00e9"],
  [/\u0182/i, "\u0183"], [/\u01f9/i, "\u01f8"], [/\u00b5/i, "\u039c"], [/\u03bc/i, "\u00b5"], [/\u01c4/i, "\u01c5"],
  [/\u01c6/i, "\u01c4"], [/[\u01c5]/i, "\u01c6"], [/\u03c2/i, "\u03a3"], [/\u0345/i, "\u03b9"], [/\u1f80/i, "\u1f88"],
  [/\u017f/i, "s"], [/\u0131/i, "I"], [/\u00df/i, "SS"],
  [/\s/, "\u2028"], [/\s/, "\u2029"], [/\S/, "\u2028"], [/a\s+b/, "a\n\r\u2028\t b"], [/[^\s]/, "\u2029x"],
  [/a|/, "b"], [/|a/, "ba"], [/a||b/, "c"], [/(a|)b/, "b"], [/x(?:|y)/, "xy"], [/^(|a)$/, ""],
  [/\1(a)/, "a"], [/\2(a)(b)/, "ab"], [/(a\1)/, "aa"], [/(a)\2/, "a\u0002"], [/(a)\1/, "aa"], [/\1(?:(a)|b)/, "b"]
];
for (var i = 0; i < cases.length; i++) print(cases[i][0], show(cases[i][0].exec(cases[i][1])));
// Global searches from every lastIndex up to and past the length.
var globals = [[/x*/g, "ab"], [/b*/g, "ab"], [/$/g, "ab"], [/^/gm, "a\nb"], [/$/gm, "a\nb"], [/\b/g, "ab"], [/a/g, "aba"], [/(?:)/g, ""]];
for (var g = 0; g < globals.length; g++) {
  var r = globals[g][0], t = globals[g][1], line = "";
  for (var k = 0; k <= t.length + 1; k++) {
    r.lastIndex = k;
    var m = r.exec(t);
    line += " " + k + ">" + show(m) + "@" + r.lastIndex;
  }
  print(r, line);
}
var end = /x*/g;
end.lastIndex = 2;
print(end.test("ab"), end.lastIndex, end.test("ab"), end.lastIndex);
