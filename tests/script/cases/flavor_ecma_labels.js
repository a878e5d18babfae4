// expected: by hand
outer: for (;;) break outer;
