// expected: by hand
// The constructor and setter rules of this dialect where they differ from
// other engines, under the Eastern zone: years of 99 or less (negative ones
// too) get 1900 added in the component form, a string first argument is a
// date text whatever follows, Date.UTC without arguments is the year 0
// (1900 is added only from two arguments on), setYear works in UTC, a
// setter without arguments keeps every part, and the zone rule (not local
// mean time) holds before 1883.
function parts(label, d) {
  print(label, d.getTime(), d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
        d.getTimezoneOffset());
}
parts("0, 0, 1", new Date(0, 0, 1));
parts("-1, 0, 1", new Date(-1, 0, 1));
parts("-271821, 3, 20", new Date(-271821, 3, 20));
parts("100, 0, 1", new Date(100, 0, 1));
parts("1, 0, 1, 0, 0, 0, 0, 99", new Date(1, 0, 1, 0, 0, 0, 0, 99));
parts("1900, 1, 29", new Date(1900, 1, 29));
parts("1600, 1, 29", new Date(1600, 1, 29));
parts("'2020', '6', '4'", new Date("2020", "6", "4"));
parts("2020", new Date(2020));
print("UTC()", Date.UTC(), "UTC(5)", Date.UTC(5), "UTC(5.9)", Date.UTC(5.9), "UTC(-5.9)", Date.UTC(-5.9));
print("UTC(99, 11, 31)", Date.UTC(99, 11, 31), "UTC(-1, 0)", Date.UTC(-1, 0));
print("prototype", Date.prototype.getTime(), Date.prototype.toString(), Date.prototype.getFullYear());
var d = new Date(2021, 6, 4, 21);
parts("July 4 21:00", d);
print("setYear(2000)", d.setYear(2000));
parts("after setYear(2000)", d);
print("setYear(50)", d.setYear(50));
parts("after setYear(50)", d);
print("setYear(-5)", d.setYear(-5));
parts("after setYear(-5)", d);
d = new Date(2021, 6, 4, 21, 30);
print("setHours()", d.setHours(), "setMonth()", d.setMonth(), "setUTCDate()", d.setUTCDate());
parts("after the setters without arguments", d);
print("setHours(true, '15')", d.setHours(true, "15"), "setMonth(null)", d.setMonth(null));
parts("after", d);
print("setMinutes(1, 2, 3, 4)", d.setMinutes(1, 2, 3, 4));
parts("after", d);
print("getYear of 1850", new Date(1850, 0, 1).getYear(), "of 10", new Date(2000, 0, 1).setFullYear(10), new Date(10, 0, 1).getYear());
print("length", Date.length, Date.UTC.length, Date.parse.length, new Date(0).setMonth.length, new Date(0).getTime.length);
