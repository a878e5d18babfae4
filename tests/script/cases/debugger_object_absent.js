// expected: by hand
// Without --debugger the engine is set up as the auto-config engine: no $.
print(typeof $);
