// expected: by hand
// In the Korrath flavour escape keeps no punctuation.
print(escape("a@b*c-d_e+f.g/h"), unescape(escape("a@b")), escape(unescape("%u20AC")));
