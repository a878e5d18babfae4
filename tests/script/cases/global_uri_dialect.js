// expected: by hand
// URI decoding in this dialect: decodeURI decodes every escape, reserved
// characters included, and UTF-8 of a surrogate code unit is accepted;
// malformed input and lone surrogates are URIError 31.
print(decodeURI("%2F%3F%23%26%3D%2B%24%2C%3B%3A%40"), decodeURI("a%20b%2Fc"));
print(escape(decodeURI("%ED%A0%80")), escape(decodeURIComponent("%ED%B0%80")));
var bad = ["%", "%4", "%zz", "%41%4", "%E2%82", "%FF"];
for (var i = 0; i < bad.length; i++) {
  try { decodeURI(bad[i]); print("no error"); } catch (e) { print(e.name, e.number); }
}
try { encodeURIComponent("\uD800"); print("no error"); } catch (e) { print(e.name, e.number); }
