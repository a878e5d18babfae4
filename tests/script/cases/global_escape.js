// escape and unescape: every unit below 256, wider units, round trips, and
// escapes that are incomplete or not hexadecimal (kept as they are).
var all = "";
for (var i = 0; i < 256; i++) {
  var c = unescape("%" + (i < 16 ? "0" : "") + i.toString(16));
  print(i, escape(c));
  all += c;
}
print(unescape(escape(all)) === all);
print(escape(" "), escape("@*_+-./"), escape("\u20AC"), escape("\uD83D\uDE00"), escape("\u0100"), escape(""));
print(unescape("%u0041"), unescape("%41%42"), unescape("%u20ac") === "\u20AC", unescape("%E9") === "\u00E9");
var odd = ["%zz", "%", "%4", "%4g", "%u", "%u004", "%u004g", "%uzzzz", "%%41", "%u%41", "a%", "100%", "%g1"];
for (var i = 0; i < odd.length; i++) print("odd", i, unescape(odd[i]));
print(escape(12), escape(null), unescape(undefined), escape(true));
