// expected: by hand
// localize fills %1 to %9 with its arguments' texts (an undefined argument
// removes its placeholder), in one pass: placeholders inside arguments stay;
// unescape also reads "%U" escapes; _c is error 1.
print(localize("Hello %1!", "World"));
print(localize("%1 and %2, %1 again", "one", 2));
print(localize("missing: [%1] [%2] [%3]", undefined, "b"));
print(localize("%9 %8 %7 %6 %5 %4 %3 %2 %1", 1, 2, 3, 4, 5, 6, 7, 8, 9));
print(localize("%0 %10 %% %a %", "x"));
print(localize("%1", "%2", "second"));
print(localize(12), localize(), localize("no placeholders", "extra"));
print(unescape("%U0041%U20ac") === "A\u20AC");
try { _c(); print("no error"); } catch (e) { print(e.name, e.number, e.message); }
try { _c("anything"); print("no error"); } catch (e) { print(e.number); }
