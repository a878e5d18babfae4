// expected: by hand
// The current time that vexlink-js --now fixes (date_now.args) reaches
// Date: the constructor without arguments, and Date called as a function,
// which gives the toString text of now (a Date object in flavour
// ecmascript); the auto-config time functions see the same now. Linked as date_now_utc.js (a time given in UTC, in winter)
// and date_now_ecmascript.js.
var now = new Date();
print(now.getTime(), now.getTimezoneOffset(), now.getHours(), now);
print(typeof Date(), Date(), Date(2000, 1, 1) == Date());
print(new Date() - now, new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours()) - now);
var days = ["SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"];
print(weekdayRange(days[now.getDay()]), weekdayRange(days[(now.getDay() + 1) % 7]), dateRange(now.getDate()),
      timeRange(now.getHours()), timeRange((now.getHours() + 1) % 24));
