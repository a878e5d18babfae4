// expected: by hand
const x = 1;
