// expected: by hand
// Flavour ecmascript refuses the component form with exactly one argument,
// and Date.UTC with fewer than three (error 20); a date text is no
// component form.
print(new Date(2020, 0).getFullYear(), Date.UTC(2020, 0, 1), new Date("Jan 1, 2020 GMT").getTime());
try {
  Date.UTC(2020, 0);
} catch (e) {
  print("caught", e.name, e.number);
}
new Date(0);
