// expected: by hand
// The text forms of Date, exactly as this dialect writes them: toString
// with the three-letter names, the two-digit date, "GMT" and the offset
// before the year; toUTCString and toGMTString with the weekday name as
// stored ("TuesDay"); toDateString and toTimeString cut from the toString
// text; the toLocale forms with full names. Linked as date_text_jscript.js,
// date_text_ecmascript.js (other flavours) and date_text_india.js (a zone
// east of Greenwich with a half-hour offset); each has its own output.
function at(t) {
  var d = new Date(2000, 0, 1);
  d.setTime(t);
  return d;
}
function texts(label, d) {
  print(label);
  print("  " + d.toString() + " | " + d);
  print("  " + d.toUTCString() + " | " + d.toGMTString());
  print("  " + d.toDateString() + " | " + d.toTimeString());
  print("  " + d.toLocaleString() + " | " + d.toLocaleDateString() + " | " + d.toLocaleTimeString());
}
texts("epoch", at(0));
texts("summer Sunday", at(Date.UTC(2021, 6, 4, 16, 5, 9)));
texts("winter Tuesday", at(Date.UTC(2021, 0, 5, 3, 4, 5, 999)));
texts("leap day", at(Date.UTC(2000, 1, 29, 23, 59, 59)));
var early = at(0);
early.setUTCFullYear(5, 4, 3);
texts("year 5", early);
early.setUTCFullYear(-44, 2, 15);
texts("year -44", early);
texts("last day", at(8.64e15));
texts("first day", at(-8.64e15));
texts("invalid", at(NaN));
print("Date.prototype " + Date.prototype);
