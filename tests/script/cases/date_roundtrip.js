// expected: by hand
// Round trips under the Eastern zone, in each flavour whose text forms the
// parser reads back (linked as date_roundtrip_jscript.js and
// date_roundtrip_ecmascript.js): per date, whether new Date(d.toString()),
// Date.parse(d.toString()), Date.parse(d.toUTCString()), the component
// constructor from the local parts and Date.UTC from the UTC parts give
// back d's time value. The texts carry whole seconds, so the row with
// milliseconds comes back only through the parts; the first of the two
// 01:30 of November 7, 2021 comes back from its local parts as the second.
function check(label, d) {
  var t = d.getTime();
  var local = new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(),
                       d.getMilliseconds());
  var utc = Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(),
                     d.getUTCSeconds(), d.getUTCMilliseconds());
  print(label, new Date(d.toString()).getTime() == t, Date.parse(d.toString()) == t, Date.parse(d.toUTCString()) == t,
        local.getTime() == t, utc == t);
}
function instant(y, m, day, h, min, s) {
  var d = new Date(2000, 0, 1);
  d.setTime(Date.UTC(y, m, day, h, min, s));
  return d;
}
check("local 1970-01-01 00:00:00", new Date(1970, 0, 1, 0, 0, 0));
check("local 1969-12-31 23:59:59", new Date(1969, 11, 31, 23, 59, 59));
check("local 1999-12-31 23:59:59", new Date(1999, 11, 31, 23, 59, 59));
check("local 2000-02-29 12:00:00", new Date(2000, 1, 29, 12, 0, 0));
check("local 2021-03-14 02:30:00", new Date(2021, 2, 14, 2, 30, 0));
check("local 2021-03-14 03:30:00", new Date(2021, 2, 14, 3, 30, 0));
check("local 2021-11-07 01:30:00", new Date(2021, 10, 7, 1, 30, 0));
check("local 2021-07-04 12:00:00", new Date(2021, 6, 4, 12, 0, 0));
check("local 2038-01-19 03:14:07", new Date(2038, 0, 19, 3, 14, 7));
check("local 2100-12-31 00:00:01", new Date(2100, 11, 31, 0, 0, 1));
check("local 2110-07-01 12:00:00", new Date(2110, 6, 1, 12, 0, 0));
check("local 1900-01-01 00:00:00", new Date(1900, 0, 1, 0, 0, 0));
check("local 1600-02-29 06:07:08", new Date(1600, 1, 29, 6, 7, 8));
check("local 0100-01-01 00:00:00", new Date(100, 0, 1, 0, 0, 0));
check("local 275760-09-12 00:00:00", new Date(275760, 8, 12, 0, 0, 0));
check("local 2021-07-04 12:00:00.250", new Date(2021, 6, 4, 12, 0, 0, 250));
check("UTC 2021-11-07 05:30:00", instant(2021, 10, 7, 5, 30, 0));
check("UTC 2021-11-07 06:30:00", instant(2021, 10, 7, 6, 30, 0));
check("UTC 2021-03-14 07:00:00", instant(2021, 2, 14, 7, 0, 0));
check("UTC 1970-01-01 00:00:00", instant(1970, 0, 1, 0, 0, 0));
check("UTC 2004-02-29 23:59:59", instant(2004, 1, 29, 23, 59, 59));
check("UTC 1776-07-04 12:00:00", instant(1776, 6, 4, 12, 0, 0));
