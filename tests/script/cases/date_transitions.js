// expected: by hand
// Daylight saving as this engine decides it, under the Eastern zone with
// the rule M3.2.0,M11.1.0 (date_transitions.env). A local time is turned
// into UTC with the standard offset, and the hour comes off when daylight
// saving applies at that instant: the local hour that does not exist in
// spring keeps its local reading with the daylight offset, and the hour
// that comes twice in autumn is the second one (standard time). Times
// before 1970 never have daylight saving; beyond 2106 (2^32 seconds) the
// built-in United States rule decides, as it does with Date.__usdst__.
function show(label, d) {
  print(label, d.getTime(), d.getHours() + ":" + d.getMinutes(), d.getTimezoneOffset(), d.toString());
}
show("spring 01:00", new Date(2021, 2, 14, 1));
show("spring 01:59", new Date(2021, 2, 14, 1, 59));
show("spring 02:00", new Date(2021, 2, 14, 2));
show("spring 02:30", new Date(2021, 2, 14, 2, 30));
show("spring 03:00", new Date(2021, 2, 14, 3));
show("autumn 00:30", new Date(2021, 10, 7, 0, 30));
show("autumn 01:00", new Date(2021, 10, 7, 1));
show("autumn 01:30", new Date(2021, 10, 7, 1, 30));
show("autumn 02:00", new Date(2021, 10, 7, 2));
show("instant 05:30Z", new Date(Date.UTC(2021, 10, 7, 5, 30)));
show("instant 06:30Z", new Date(Date.UTC(2021, 10, 7, 6, 30)));
show("instant 06:59Z spring", new Date(Date.UTC(2021, 2, 14, 6, 59)));
show("instant 07:00Z spring", new Date(Date.UTC(2021, 2, 14, 7)));
show("1969 summer", new Date(1969, 6, 1, 12));
show("1900", new Date(1900, 0, 1));
show("1600 leap day", new Date(1600, 1, 29, 12));
show("2038 after", new Date(2038, 6, 1, 12));
show("2040 summer", new Date(2040, 6, 1, 12));
show("2105 summer", new Date(2105, 6, 1, 12));
show("2110 March 30", new Date(2110, 2, 30, 12));
show("2110 April 6", new Date(2110, 3, 6, 12));
show("2110 October 25", new Date(2110, 9, 25, 12));
show("2110 October 27", new Date(2110, 9, 27, 12));
print("usdst", Date.__usdst__);
Date.__usdst__ = 1;
print("usdst", Date.__usdst__);
show("1975 April 26", new Date(1975, 3, 26, 12));
show("1975 April 27 01:59", new Date(1975, 3, 27, 1, 59));
show("1975 April 27 03:00", new Date(1975, 3, 27, 3));
show("1975 October 25", new Date(1975, 9, 25, 12));
show("1975 October 26 00:59", new Date(1975, 9, 26, 0, 59));
show("1975 October 26 02:00", new Date(1975, 9, 26, 2));
show("1987 April 4", new Date(1987, 3, 4, 12));
show("1987 April 5", new Date(1987, 3, 5, 12));
show("1987 October 24", new Date(1987, 9, 24, 12));
show("1987 October 25", new Date(1987, 9, 25, 12));
show("1965 July", new Date(1965, 6, 1, 12));
show("2021 March 20 (rule of 1987)", new Date(2021, 2, 20, 12));
show("2021 April 4 (rule of 1987)", new Date(2021, 3, 4, 12));
Date.__usdst__ = false;
print("usdst", Date.__usdst__);
print("rules", Date.dstStart, "/", Date.dstEnd);
Date.dstStart = "October 1 2:00";
Date.dstEnd = "mar 15 3:30";
print("rules", Date.dstStart, "/", Date.dstEnd);
show("southern January", new Date(2021, 0, 10, 12));
show("southern March 15 03:29", new Date(2021, 2, 15, 3, 29));
show("southern March 15 03:30", new Date(2021, 2, 15, 3, 30));
show("southern July", new Date(2021, 6, 1, 12));
show("southern October 1 01:59", new Date(2021, 9, 1, 1, 59));
show("southern October 1 02:00", new Date(2021, 9, 1, 2));
Date.dstStart = "Sunday March 9 2:00";
print("rules", Date.dstStart, "/", Date.dstEnd);
Date.dststart = "sun Mar 2 2:00";
Date.dstEnd = "Sunday November 1 2:00";
print("rules", Date.dstStart, "/", Date.dstEnd);
show("rules 2021 March 14 03:00", new Date(2021, 2, 14, 3));
show("rules 2021 November 7 00:30", new Date(2021, 10, 7, 0, 30));
show("rules 2021 November 7 02:00", new Date(2021, 10, 7, 2));
Date.dstStart = "Sunday March 0 2:00";
Date.dstEnd = "Sunday March 2 24:00";
print("rules", Date.dstStart, "/", Date.dstEnd);
Date.dstEnd = "March 2 7:60";
print("rules", Date.dstStart, "/", Date.dstEnd);
Date.dstEnd = "Funday 2 7:00";
print("rules", Date.dstStart, "/", Date.dstEnd);
