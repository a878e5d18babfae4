// Hourly sweeps of the local time zone: every hour as a UTC instant, and
// every local hour given to the component constructor. Each sweep prints
// the hours at which the offset changes, then per year a weighted checksum
// of getTime, getHours and getTimezoneOffset over all its hours. The local
// hour that does not exist in spring and the one that comes twice in autumn
// (second Sunday of March at 2, first Sunday of November at 1) are left
// out of the component sweep: this engine resolves them its own way
// (date_transitions.js). date_sweep_pacific.js is a link to this file, run
// under the Pacific zone.
var hour = 3600000;
function two(n) { return n < 10 ? "0" + n : "" + n; }
function stamp(d) {
  return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + two(d.getHours()) + ":" +
    two(d.getMinutes());
}
function nthSunday(y, m, n) {
  var first = new Date(Date.UTC(y, m, 1)).getUTCDay();
  return 1 + (7 - first) % 7 + 7 * (n - 1);
}
function instants(y) {
  var t = Date.UTC(y, 0, 1), end = Date.UTC(y + 1, 0, 1), i = 0, sumTime = 0, sumHours = 0, sumOffsets = 0;
  var previous = new Date(t - hour).getTimezoneOffset();
  for (; t < end; t += hour, i++) {
    var d = new Date(t), w = i % 97 + 1;
    if (d.getTimezoneOffset() != previous) print("instant", t, stamp(d), "offset", d.getTimezoneOffset());
    previous = d.getTimezoneOffset();
    sumTime += w * ((d.getTime() - Date.UTC(y, 0, 1)) / hour);
    sumHours += w * d.getHours();
    sumOffsets += w * d.getTimezoneOffset();
  }
  print("instants", y, i, sumTime, sumHours, sumOffsets);
}
function components(y) {
  var i = 0, sumTime = 0, sumHours = 0, sumOffsets = 0, previous = new Date(y - 1, 11, 31, 23).getTimezoneOffset();
  var spring = nthSunday(y, 2, 2), autumn = nthSunday(y, 10, 1);
  for (var m = 0; m < 12; m++) {
    var days = new Date(y, m + 1, 0).getDate();
    for (var day = 1; day <= days; day++) {
      for (var h = 0; h < 24; h++) {
        if ((m == 2 && day == spring && h == 2) || (m == 10 && day == autumn && h == 1)) continue;
        var d = new Date(y, m, day, h), w = i % 97 + 1;
        if (d.getTimezoneOffset() != previous || d.getHours() != h)
          print("local", y, m, day, h, d.getTime(), stamp(d), "offset", d.getTimezoneOffset());
        previous = d.getTimezoneOffset();
        sumTime += w * ((d.getTime() - Date.UTC(y, 0, 1)) / hour);
        sumHours += w * d.getHours();
        sumOffsets += w * d.getTimezoneOffset();
        i++;
      }
    }
  }
  print("components", y, i, sumTime, sumHours, sumOffsets);
}
var years = [2019, 2020, 2021, 2022, 2040, 2099];
for (var k = 0; k < years.length; k++) {
  instants(years[k]);
  components(years[k]);
}
