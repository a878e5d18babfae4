// expected: by hand
// The debugger object of vexlink-js --debugger, without an IDE library.
print($);
print($.version, $.flavor, $.level, $.flags);
$.flags = 0x1F;
$.traceLines = false;
print($.flags, $.decompile, $.traceLines);
$.level = 7;
print($.level);
$.level = -5;
print($.level);
$.flavor = "JScript";
print($.flavor);
$.flavor = "KORRATH";
print($.flavor);
$.flavor = "javascript";
try {
  $.flavor = "basic";
  print("not refused");
} catch (e) {
  print("refused:", e, "still", $.flavor);
}
try {
  $.error = "my own error";
} catch (e) {
  print("raised:", e, e.number);
}
print($.error instanceof Error, $.error.name);
$.writeln("nowhere");
$.write("nowhere");
$.bp();
$.hideDebugger();
$.about();
$.gc();
$.setbp("NEXTCALL");
$.clearbp();
print(typeof $.objects, $.objects > 0, typeof $.list(), typeof $.summary());
