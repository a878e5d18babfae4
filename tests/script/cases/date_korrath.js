// expected: by hand
// Date in flavour korrath: the lower-case member names (which every flavour
// sees too), the text forms it has, and a date text given to the
// constructor, which is error 19 unless the Korrath options allow date
// texts (nothing sets them).
var d = new date(2021, 6, 4, 12);
print(d.gettime(), d.getutcfullyear(), d.getutchours(), d.gettimezoneoffset(), d.getYear());
print(d.tostring(), "|", d.toutcstring(), "|", d.togmtstring(), "|", d.tolocalestring());
print(date.utc(2021, 0, 1), date.parse("Jan 1, 2021 00:00 GMT"), date.dststart, date.dstend, date.__usdst__);
d.setutcfullyear(2000, 1, 29);
d.sethours(0);
print(d.valueof(), d);
print(new Date("Jan 1, 2021"));
