// expected: by hand
const c = 5;
print(c);
c = 6;
print(c);
