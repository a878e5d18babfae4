// Makes es3_cases.jsonl and es3_case_pairs.txt, the searches that
// RegExpEs3CasesTest compares with the searcher, with the answers of a
// standard ECMAScript engine: run once with node by a developer when adding
// cases (node tests/script/regexp/make_es3_cases.js); the outputs are
// committed, so tests need no node.
//
// es3_cases.jsonl: one search per line, {"p": pattern, "f": flags, "t": text,
// "i": lastIndex, "m": answer} ("f" and "i" left out when empty and 0); the
// answer is null (no match), "SyntaxError", or [start, end, group 1, group 2,
// ...] with null for a group that took no part. A line with "hand" holds this dialect's answer written by hand, the
// reason in "hand" and the standard answer in "node".
//
// es3_case_pairs.txt: for every unit whose upper or lower case is another
// single unit, "UNIT OTHER ABC": A, B and C are 1 when /UNIT/i, /[UNIT]/i and
// /[UNIT-UNIT]/i match OTHER.
"use strict";
const fs = require("fs");
const path = require("path");

const cases = [];
const seen = new Set();
function add(p, f, t, i) {
  const key = JSON.stringify([p, f, t, i || 0]);
  if (seen.has(key)) return;
  seen.add(key);
  cases.push({ p: p, f: f, t: t, i: i || 0 });
}
function addAll(patterns, flags, texts) {
  for (const p of patterns) for (const f of flags) for (const t of texts) add(p, f, t, 0);
}

// ---- Searches this engine once answered wrongly, and its own edge cases ----
add("(^a*){2}", "", "a");
add("(?:()|(a)|(ab)){2}$", "", "ab");
add("[Z-a]", "i", "z");
add("[a-z]", "i", "\u0130");
add("\u0182", "i", "\u0183");
add("\u01f8", "i", "\u01f9");
add("\u00b5", "i", "\u039c");
add("\u01c4", "i", "\u01c5");
add("\u01c5", "i", "\u01c6");
add("\\s", "", "\u2028");
add("\\s", "", "\u2029");
add("a|", "", "b");
add("\\1(a)", "", "a");
add("x*", "g", "ab", 2);
addAll(["a*"], [""], ["bbb"]);
addAll(["x[^y]"], [""], ["x"]);
addAll(["(a|ab)c"], [""], ["abc"]);
addAll(["a(b*)b"], [""], ["abbb"]);
addAll(["a+?"], [""], ["aaa"]);
addAll(["a??b"], [""], ["ab"]);
addAll(["a{2,}"], [""], ["aaaa"]);
addAll(["a{,2}"], [""], ["a{,2}", "aa"]);
addAll(["a..*b"], [""], ["axb"]);
addAll(["[a]", "[a-z]", "a"], ["i"], ["A"]);
addAll(["^b"], ["", "m"], ["a\nb"]);
addAll(["(", "[a", ")", "]"], [""], ["", ")", "]"]);
addAll(["a\\B", "a\\b", "\\B", "\\b"], [""], ["a", "", "a b"]);
addAll(["[^]x", "[]x", "[^]", "[]|b"], [""], ["ax", "x", "\n", "b"]);

// ---- Quantifier minimums over bodies that can match the empty text ----
const bodies = ["a*", "(a?)", "(?:a|)", "(a|)", "(|a)", "()", "(^a*)", "(a*?)", "(a*|b)", "(a?)(b?)", "(\\b)",
  "(?=a)", "(?:a*)*", "(a*)+"];
const quantifiers = ["{0}", "{1}", "{2}", "{3}", "{0,2}", "{2,3}", "{2,}", "*", "+", "?"];
const suffixes = ["", "$", "b"];
for (const b of bodies) {
  const group = /^\(.*\)$/.test(b) && !/\)\(/.test(b) ? b : "(?:" + b + ")";
  for (const q of quantifiers) {
    for (const lazy of ["", "?"]) {
      for (const s of suffixes) addAll([group + q + lazy + s], [""], ["", "a", "aa", "ab", "b"]);
    }
  }
}

// Runs of empty repetitions that backtracking must take apart one by one.
addAll(["(?:|a){3}$", "(|a|b){4}$", "(?:(|a)(|b)){3}$", "(?:a*?){3}b", "((?:|a)*?){2}$", "(?:(a)|){2,4}$",
  "(|a)(?:|a){2}\\1$", "(?:(|a)|b){5}$", "(?:()|a){3}b", "(?:\\b|a){3}$", "(?:(?=a)|a){2}$"], ["", "i"],
["", "a", "aa", "aaa", "ab", "abab", "ba", "aab", "bab", "A"]);

// ---- Case-insensitive ranges across the letter and non-letter boundaries ----
const ends = ["@", "A", "Z", "_", "a", "z", "{", "\u00c0", "\u00de", "\u00df", "\u00e0", "\u00ff", "\u0131"];
const probes = ["@", "A", "M", "Z", "[", "`", "a", "m", "z", "{", "\u00c0", "\u00d7", "\u00e0", "\u00f7",
  "\u00ff", "\u0178", "\u0130", "\u0131", "\u017f", "\u212a", "k", "s", "I"];
function unitPattern(c) {
  return "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0");
}
for (const low of ends) {
  for (const high of ends) {
    if (low > high) continue;
    const range = "[" + unitPattern(low) + "-" + unitPattern(high) + "]";
    addAll([range, "[^" + range.slice(1)], ["i"], probes);
  }
}
addAll(["[\\u0000-\\uffff]", "[^\\u0000-\\uffff]", "[\\u0100-\\u017f]", "[\\u0391-\\u03a9]", "[\\u0400-\\u042f]",
  "[\\u1f00-\\u1fff]", "[\\u2160-\\u216f]", "[\\u24b6-\\u24cf]", "[\\uff21-\\uff3a]"], ["i"],
  ["\u0101", "\u0100", "\u03c2", "\u03c3", "\u03b1", "\u0430", "\u0450", "\u1f80", "\u1f88", "\u2170", "\u24d0",
    "\uff41", "\u00b5", "\u03bc", "\u0345", "\u1fbe"]);

// ---- \s, \S and classes holding them over every white-space unit ----
const spaces = [];
for (let c = 0; c <= 0x20; c++) spaces.push(c);
spaces.push(0x85, 0xa0, 0x1680, 0x180e);
for (let c = 0x2000; c <= 0x200b; c++) spaces.push(c);
spaces.push(0x2028, 0x2029, 0x202f, 0x205f, 0x3000, 0xfeff, 0x61);
for (const c of spaces) addAll(["\\s", "\\S", "[\\s]", "[^\\s]", "[\\S]", "a\\s*b"], [""], [String.fromCharCode(c),
  "a" + String.fromCharCode(c) + "b"]);

// ---- Empty alternatives at each position ----
addAll(["a|", "|a", "a||b", "|", "(|a)", "(a|)", "(?:a|)b", "a|b|", "|a|b", "x(?:|y)", "(|)", "^(|a)$", "(a||b)c",
  "(?:|a)*", "(?:a|)+b", "(|a)+", "(a|)\\1", "^|a", "a|$"], ["", "g"], ["", "a", "b", "ab", "xa", "xy", "c", "bc"]);

// ---- Back references before, inside and after their groups ----
addAll(["\\1(a)", "(a)\\1", "(a\\1)", "(a)\\2", "\\2(a)(b)", "(a)(b)\\2\\1", "\\1(a)*", "(a)|\\1", "(?:(a)|b)\\1",
  "(a)\\10", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", "\\10(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "[\\1]", "(a)[\\1]",
  "(?=(a))\\1", "(?!(a))\\1", "(a*)\\1b", "(a)\\1{2}", "(?:\\1(a))+", "(a|\\1b)+", "(\\1a|b)+", "\\1", "(\\1)",
  "(a)\\3(b)", "\\2(a)", "(a)\\1\\2(b)", "(?:a|(b))\\1c", "((a)\\2)", "(a)(?:\\1)*b", "\\1(?:(a)|b)"], ["", "i"],
["a", "aa", "aaa", "ab", "aab", "abab", "ba", "bb", "b", "\u0001a", "a\u0001", "a\u0002", "ab\u0002", "abba",
  "aA", "abcdefghijj", "abcdefghij\u0008", "aba", "bc", "bbc", "aa\u0003b"]);

// ---- Searches starting at every position up to the length and past it ----
const starts = ["x*", "a", "b*", "^", "$", "\\b", "\\B", "^a", "a$", "b$", "(?:)", "^$", "a*?", "(a)|", "\\n"];
for (const p of starts) {
  for (const f of ["", "g", "m", "gm"]) {
    for (const t of ["", "ab", "a\nb", "ba\n", "aba"]) {
      // Without "g" a search starts at 0 whatever lastIndex holds.
      for (let i = 0; i <= (f.includes("g") ? t.length + 1 : 0); i++) add(p, f, t, i);
    }
  }
}

// ---- Groups across repetitions and backtracking ----
addAll(["(a*)*", "(a*)+", "(a*)*b", "(a*)+b", "(a+|b+)*c", "(a|b)*?c", "((a)|(b))*", "((a)|(b))+c", "(?:(a)|(b)|c)*",
  "(a)*(b)*", "(?:(a)b|(a)c)*", "(a*?)+$", "(a*)*?$", "(?:a(b)?)+", "(?:(a)|b)*\\1", "(?:(?=(a))a)*", "(a\\1?){2}",
  "(?:a|b\\1)(c)?"], [""], ["", "b", "ab", "aab", "abac", "abc", "aabbc", "bac", "aba", "abaab", "aaa", "aac"]);

// ---- Classes, escapes and folding elsewhere ----
addAll(["[\\u00e9]", "\u00e9", "[\u00c9-\u00c9]", "(\u00e9)\\1", "\u017f", "s", "\u0131", "i", "\u0130", "k",
  "\u212a", "\u00df", "\u1f80", "\u1f88", "\u03c2", "\u03a3", "\u01c5", "\u00b5", "\u03bc", "\u1fbe", "\u0345"],
["i"], ["\u00c9", "\u00e9", "S", "\u017f", "I", "i", "\u0130", "\u0131", "K", "\u212a", "\u00df", "\u1e9e", "\u1f80",
  "\u1f88", "\u03a3", "\u03c3", "\u03c2", "\u01c4", "\u01c6", "\u039c", "\u00b5", "\u0399", "\u0345"]);
addAll(["\u00e9", "[\u00c9-\u00c9]", "\u01c5", "\u03c2"], [""], ["\u00c9", "\u00e9", "\u01c4", "\u01c5", "\u03a3"]);
addAll(["(a)|b", "(a)|(b)", "(?:x|(y))+z", "(a)?b", "(?:(a)|b)+", "(?:(a)|b)*c", "(a|b)*c", "(a*)*b", "(a*)+b",
  "(a+)+b", "(a|ab)*c", "(a*?)*?b", "(?=(a+))a*b\\1", "(?!(a))b", "(?=(a))", "(?=a)*b", "(a)?(b)?c", "((a)|b)+",
  "(z)((a+)?(b+)?(c))*", "(.*?)a(?!(a+)b\\2c)\\2(.*)", "^(?:(a)|b)*$", "(a)|\\1x", "(x)?\\1y"], [""],
["b", "ab", "yxz", "ac", "abac", "aab", "aaab", "baaabac", "ba", "c", "bc", "abc", "zaacbbbcac",
  "baaabaac", "aba", "x", "y", "xxy"]);
addAll(["\\w", "\\W", "\\d", "\\D", ".", "[.]", "[^a]", "\\x41", "\\u0041", "\\x4g", "\\cA", "\\cz", "\\0", "\\8",
  "\\101", "\\400", "\\o101", "\\q", "[\\b]", "\\b", "a{3,1}", "*a", "a**", "x{2,3", "{", "}", "a{1}{2}"], [""],
["a", "A", "_", "$", "5", "\u00e9", "\u0660", "\r", "\n", "\u2028", "\u2029", "\b", "\u0001", "\u001a", "\u0000",
  "8", "\u00008", "\u0100", " 0", "o101", "q", "{", "}", "aaa", "x{2,3"]);

// Node's answer for one case (with the "d" flag, groups are taken from
// `original` at the places the match gives them).
function run(c, original) {
  let re;
  try {
    re = new RegExp(c.p, c.f + (original === undefined ? "" : "d"));
  } catch (e) {
    return "SyntaxError";
  }
  re.lastIndex = c.i;
  const m = re.exec(c.t);
  if (!m) return null;
  const out = [m.index, m.index + m[0].length];
  for (let k = 1; k < m.length; k++) {
    if (m[k] === undefined) {
      out.push(null);
    } else {
      out.push(original === undefined ? m[k] : original.substring(m.indices[k][0], m.indices[k][1]));
    }
  }
  return out;
}

// The standard answer for the case with the units of its text mapped by `read`
// onto units that the standard engine reads as this dialect reads them.
function asIfText(c, read) {
  let t = "";
  for (const u of c.t) t += read(u);
  return run({ p: c.p, f: c.f, t: t, i: c.i }, c.t);
}

// The standard answer for a pattern that means what this dialect reads.
function asPattern(c, p) {
  return run({ p: p, f: c.f, t: c.t, i: c.i });
}

// A pattern without its classes, for the rules that look for atoms outside them.
function outsideClasses(p) {
  return p.replace(/\\./g, "").replace(/\[[^\]]*\]/g, "");
}

// ---- This dialect where it differs from a standard engine, as designed ----
// Each rule: the cases it covers and this dialect's answer for them.
const dialect = [
  {
    why: "'.' excludes only LF",
    when: (c) => outsideClasses(c.p).includes(".") && /[\r\u2028\u2029]/.test(c.t),
    answer: (c) => asIfText(c, (u) => (/[\r\u2028\u2029]/.test(u) ? "\u4e00" : u)),
  },
  {
    why: "\\w follows the letters of Unicode",
    when: (c) => /\\[wWbB]/.test(c.p) && /[^\x00-\x7f]/.test(c.t),
    answer: (c) => asIfText(c, (u) => (u > "\x7f" && /[\p{L}\p{Nl}]/u.test(u) ? "h" : u)),
  },
  {
    why: "the white space of Unicode 3.0: U+200B is a blank, U+205F and U+FEFF are not",
    when: (c) => /\\[sS]/.test(c.p) && /[\u200b\u205f\ufeff]/.test(c.t),
    answer: (c) => asIfText(c, (u) => (u == "\u200b" ? " " : /[\u205f\ufeff]/.test(u) ? "x" : u)),
  },
  {
    why: "octal escapes take up to three digits, \\8 and \\9 are the character 0 and the digit, \\o is octal",
    when: (c) => /\\[89o]|\\[4-7][0-7][0-7]/.test(c.p),
    answer: (c) =>
      asPattern(c, c.p.replace(/\\([89])/g, "\\x00$1").replace(/\\o([0-7]{1,3})/g, (x, d) => octal(d))
        .replace(/\\([4-7][0-7][0-7])/g, (x, d) => octal(d))),
  },
  {
    why: "a quantifier with nothing to repeat is ignored, one after a quantifier repeats it, a maximum below " +
      "the minimum is the minimum, a ')' without its group is a character",
    when: (c) => ["*a", "a**", "a{3,1}", "a{1}{2}", ")"].includes(c.p),
    answer: (c) => asPattern(c, { "*a": "a", "a**": "(?:a*)*", "a{3,1}": "a{3}", "a{1}{2}": "(?:a{1}){2}",
      ")": "\\)" }[c.p]),
  },
];
function octal(digits) {
  return "\\u" + parseInt(digits, 8).toString(16).padStart(4, "0");
}

function same(a, b) {
  return JSON.stringify(a) == JSON.stringify(b);
}

// JSON with every unit outside printable ASCII escaped, so that the file is
// plain ASCII.
function ascii(value) {
  return JSON.stringify(value).replace(/[^\x20-\x7e]/g, (u) => "\\u" + u.charCodeAt(0).toString(16).padStart(4, "0"));
}

const lines = [];
for (const c of cases) {
  const standard = run(c);
  const rule = dialect.find((r) => r.when(c));
  const answer = rule ? rule.answer(c) : standard;
  // Flags and lastIndex are left out when empty and 0.
  const row = { p: c.p };
  if (c.f) row.f = c.f;
  row.t = c.t;
  if (c.i) row.i = c.i;
  row.m = answer;
  if (!same(answer, standard)) {
    row.hand = rule.why;
    row.node = standard;
  }
  lines.push(ascii(row));
}
fs.writeFileSync(path.join(__dirname, "es3_cases.jsonl"), lines.join("\n") + "\n");

// ---- Every case pair of the Basic Multilingual Plane ----
const pairs = [];
function matches(p, other) {
  return new RegExp(p, "i").test(other) ? "1" : "0";
}
for (let c = 0; c <= 0xffff; c++) {
  if (c >= 0xd800 && c <= 0xdfff) continue;
  const unit = String.fromCharCode(c);
  const others = new Set([unit.toUpperCase(), unit.toLowerCase()]);
  for (const other of others) {
    if (other.length != 1 || other == unit) continue;
    const p = unitPattern(unit);
    const hex = (u) => u.charCodeAt(0).toString(16).toUpperCase().padStart(4, "0");
    pairs.push(hex(unit) + " " + hex(other) + " " + matches(p, other) + matches("[" + p + "]", other) +
      matches("[" + p + "-" + p + "]", other));
  }
}
fs.writeFileSync(path.join(__dirname, "es3_case_pairs.txt"), pairs.join("\n") + "\n");
console.log(cases.length + " cases, " + pairs.length + " case pairs");
