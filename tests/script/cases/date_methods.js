// The standard side of Date under the Eastern zone (date_methods.env): the
// component and number constructors, Date.UTC, the getters in local and
// UTC form, and the setters with their overflow into the next larger part.
// Dates before 1883 are left to date_components.js: node's zone data gives
// them the local mean time of New York, this zone rule the standard time.
function parts(label, d) {
  print(label, d.getTime(), d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
        d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset());
}
function utcParts(label, d) {
  print(label, d.getTime(), d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(),
        d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds());
}
parts("2020, 5", new Date(2020, 5));
parts("99, 0, 1", new Date(99, 0, 1));
parts("2021, -1, 1", new Date(2021, -1, 1));
parts("2020, 12, 1", new Date(2020, 12, 1));
parts("2020, 1, 30", new Date(2020, 1, 30));
parts("2021, 2, 0", new Date(2021, 2, 0));
parts("2020, 0, 1, 25, 61, 61, 1001", new Date(2020, 0, 1, 25, 61, 61, 1001));
parts("2020.7, 0.5, 1.9, 3.99", new Date(2020.7, 0.5, 1.9, 3.99));
parts("2000, 1, 29", new Date(2000, 1, 29));
parts("2021, 6, 4, 12", new Date(2021, 6, 4, 12));
parts("2021, 0, 15, 12", new Date(2021, 0, 15, 12));
parts("275760, 8, 12", new Date(275760, 8, 12));
utcParts("0", new Date(0));
utcParts("-1", new Date(-1));
utcParts("-1.5", new Date(-1.5));
utcParts("1e12", new Date(1e12));
utcParts("951782400000", new Date(951782400000));
utcParts("8.64e15", new Date(8.64e15));
utcParts("-8.64e15", new Date(-8.64e15));
utcParts("date object", new Date(new Date(123456789)));
print("8.64e15 + 1", new Date(8.64e15 + 1).getTime());
print("UTC", Date.UTC(2020, 0, 1), Date.UTC(2020, 1, 29, 23, 59, 59, 999), Date.UTC(1969, 11, 31, 23, 59, 59, 999));
print("UTC", Date.UTC(99, 0), Date.UTC(2021, 13, 1), Date.UTC(2021, 0, 1, -1), Date.UTC(275760, 8, 13),
      Date.UTC(275760, 8, 13, 0, 0, 0, 1));
print("getYear", new Date(2021, 0, 1).getYear(), new Date(1899, 0, 1).getYear(), new Date(1950, 0, 1).getYear());
print("valueOf", new Date(5).valueOf(), +new Date(6), new Date(7) - 0, new Date(8) * 2);
print("parse", Date.parse("Dec 25, 1995 10:00 PST"), Date.parse("Dec 25, 1995 10:00 GMT+0100"),
      Date.parse("Mon, 25 Dec 1995 13:30:00 GMT"), Date.parse("05/13/2020"), Date.parse("Thu Jan 01 1970 00:00:00 GMT+0000"),
      Date.parse("July 4, 2021"), Date.parse("4 July 2021 12:30:15"), Date.parse("Sun Jul 04 2021 12:00:00 GMT-0400"));

var d = new Date(2021, 2, 15, 10, 20, 30, 400);
function set(label, result) { parts(label + " -> " + result, d); }
set("setMonth(-1)", d.setMonth(-1));
set("setMonth(14, 31)", d.setMonth(14, 31));
set("setDate(0)", d.setDate(0));
set("setDate(32)", d.setDate(32));
set("setFullYear(2020, 1, 29)", d.setFullYear(2020, 1, 29));
set("setFullYear(2021)", d.setFullYear(2021));
set("setHours(25)", d.setHours(25));
set("setHours(-1, 59, 59, 999)", d.setHours(-1, 59, 59, 999));
set("setMinutes(90, 30, 500)", d.setMinutes(90, 30, 500));
set("setSeconds(61, 1)", d.setSeconds(61, 1));
set("setMilliseconds(1500)", d.setMilliseconds(1500));
set("setTime(0)", d.setTime(0));
set("setTime('123')", d.setTime("123"));
set("setTime(1625414400000.9)", d.setTime(1625414400000.9));
set("setUTCFullYear(1999, 11, 31)", d.setUTCFullYear(1999, 11, 31));
set("setUTCMonth(1, 29)", d.setUTCMonth(1, 29));
set("setUTCDate(1)", d.setUTCDate(1));
set("setUTCHours(23, 59, 59, 999)", d.setUTCHours(23, 59, 59, 999));
set("setUTCMinutes(0)", d.setUTCMinutes(0));
set("setUTCSeconds(0, 0)", d.setUTCSeconds(0, 0));
set("setUTCMilliseconds(-1)", d.setUTCMilliseconds(-1));
set("setHours(12) in summer", (d.setMonth(6), d.setHours(12)));
set("setMonth(0) into winter", d.setMonth(0));
