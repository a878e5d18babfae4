// expected: by hand
// Invalid dates everywhere: arguments that are NaN or infinite, years of
// 300,000 and other values beyond the 8.64e15 milliseconds a date may hold
// (a time value that does not fit is an invalid date, never a wrapped
// number), texts the parser cannot read, and every setter on an invalid
// date, under the Eastern zone. Linked as date_invalid_jscript.js, where
// invalid dates read "NaN".
function show(label, d) {
  print(label, d.getTime(), d.getFullYear(), d.getUTCHours(), d.getTimezoneOffset(), d.getDay(), d.getYear(), "|",
        d.toString(), "|", d.toUTCString(), "|", d.toLocaleString(), "|", d.toDateString(), "|", d.toTimeString());
}
show("NaN", new Date(NaN));
show("Infinity", new Date(Infinity));
show("-Infinity", new Date(-Infinity));
show("undefined", new Date(undefined));
show("object", new Date({}));
show("2020, NaN", new Date(2020, NaN));
show("2020, 0, Infinity", new Date(2020, 0, Infinity));
show("300000, 0, 1", new Date(300000, 0, 1));
show("-300000, 0, 1", new Date(-300000, 0, 1));
show("1e300, 0", new Date(1e300, 0));
show("2020, 1e300", new Date(2020, 1e300));
show("2020, 0, 1, 1e20", new Date(2020, 0, 1, 1e20));
show("2020, 0, 1, 0, 0, 0, -1e308", new Date(2020, 0, 1, 0, 0, 0, -1e308));
show("275760, 8, 13, 0, 0, 0, 1", new Date(275760, 8, 13, 0, 0, 0, 1));
show("8.64e15 + 1", new Date(8.64e15 + 1));
show("-8.64e15 - 1", new Date(-8.64e15 - 1));
show("1.7976931348623157e308", new Date(1.7976931348623157e308));
show("'garbage'", new Date("garbage"));
show("'13:30 PM'", new Date("13:30 PM"));
show("'300000'", new Date("300000"));
show("'99999999999999999999'", new Date("99999999999999999999"));
show("'Jan Feb 1 2020'", new Date("Jan Feb 1 2020"));
show("'1 2 3 2020'", new Date("1 2 3 2020"));
show("'1:00 2:00'", new Date("1:00 2:00"));
show("'1/2'", new Date("1/2"));
show("'GMT EST'", new Date("GMT EST"));
show("'+0100'", new Date("+0100"));
show("'2020 (comment'", new Date("2020 (comment"));
print("UTC", Date.UTC(NaN), Date.UTC(300000, 0), Date.UTC(2020, 0, 1, 0, 0, 0, Infinity), Date.UTC(1e308, 1e308));
print("parse", Date.parse("x"), Date.parse("1/2/3/4"), Date.parse("Dec 25, 1995 10:00 XYZ"), Date.parse("12:00:"));

function setters(label, make) {
  var names = ["setDate", "setFullYear", "setMonth", "setUTCDate", "setUTCFullYear", "setUTCMonth", "setYear",
               "setHours", "setMinutes", "setSeconds", "setMilliseconds", "setUTCHours", "setUTCMinutes",
               "setUTCSeconds", "setUTCMilliseconds", "setTime"];
  for (var i = 0; i < names.length; i++) {
    var d = make();
    var result = d[names[i]](1);
    print(label, names[i] + "(1)", result, d.getTime(), d.toString());
  }
}
setters("invalid", function () { return new Date(NaN); });
var valid = function () { return new Date(2021, 6, 4, 12); };
var names = ["setDate", "setFullYear", "setMonth", "setUTCMonth", "setYear", "setHours", "setUTCMinutes",
             "setMilliseconds", "setTime"];
for (var i = 0; i < names.length; i++) {
  var d = valid();
  var result = d[names[i]](NaN);
  print("NaN argument", names[i], result, d.getTime(), d.toString());
}
var huge = [["setFullYear", 300000], ["setFullYear", -300000], ["setMonth", 1e308], ["setDate", Infinity],
            ["setUTCDate", 1e17], ["setHours", 1e300], ["setUTCHours", -1e300], ["setMinutes", Infinity],
            ["setMilliseconds", -Infinity], ["setYear", 1e15], ["setTime", 8.64e15 + 1], ["setTime", -1e309]];
for (var i = 0; i < huge.length; i++) {
  var d = valid();
  var result = d[huge[i][0]](huge[i][1]);
  print("huge", huge[i][0], huge[i][1], result, d.getTime(), d.toString());
}
var revived = new Date(NaN);
revived.setTime(0);
print("revived", revived.getTime(), revived.toUTCString());
