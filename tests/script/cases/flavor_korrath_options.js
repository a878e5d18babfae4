// expected: by hand
// In flavour Korrath the options word (none set) excludes switch.
switch (1) { default: print(1); }
