// The lexer: token words of every token class, line words and End-of-line
// words, what a "/" starts, literals in the constant pool, the flavour rules
// and the first lexical error with its line and position.
#include <gtest/gtest.h>

#include "LexerSupport.h"
#include "script/core/Errors.h"

namespace {

class Lexer : public ValueSteps {};

struct TokenCase {
  const char16_t* source;
  // The words as renderTokens writes them, separated by single blanks. Line numbers count from 0.
  const char* expected;
};

// Every token class, the line rules, the number forms and the escapes.
const TokenCase kTokenCases[] = {
    // Line words and End-of-line words.
    {u"", ""},
    {u"   ", "L0 EOL"},
    {u"a\nb", "L0 a L1 b EOL"},
    {u"a \nb", "L0 a EOL L1 b EOL"},
    {u"a \n \n b", "L0 a EOL L2 b EOL"},
    {u"a\r\nb\rc", "L0 a L1 b L2 c EOL"},
    {u"a\u2028b", "L0 a L1 b EOL"},
    {u"a;\n", "L0 a ; EOL"},
    {u"\n\nx", "EOL L2 x EOL"},
    // Operators and punctuation.
    {u"a *= b /= c %= d += e -= f <<= g >>= h >>>= i = j &= k |= l ^= m",
     "L0 a *= b /= c %= d += e -= f <<= g >>= h >>>= i = j &= k |= l ^= m EOL"},
    {u"a*b/c%d+e-f<<g>>h>>>i<j<=k>l>=m==n!=o===p!==q&r|s^t&&u||v",
     "L0 a * b / c % d + e - f << g >> h >>> i < j <= k > l >= m == n != o === p !== q & r | s ^ t && u || v EOL"},
    {u"~a !b ++c --d a&&=b", "L0 ~ a ! b PREINC c PREDEC d a && = b EOL"},
    {u", ? : { } [ ] ( ) ;", "L0 , ? : { } [ ] ( ) ; EOL"},
    // Identifiers, property words and reserved words.
    {u"a.b . c .if", "L0 a .b .c R:if EOL"},
    {u"a.\nb", "L0 a .b EOL"},
    {u"break case var while with true false null this typeof delete void in instanceof",
     "L0 R:break R:case R:var R:while R:with R:true R:false R:null R:this R:typeof R:delete R:void R:in "
     "R:instanceof EOL"},
    {u"\\u0069f", "L0 if EOL"},
    {u"a\\u0062c", "L0 abc EOL"},
    {u"\u00e9t\u00e9 \u03c0 $x _y x1", "L0 \\u00E9t\\u00E9 \\u03C0 $x _y x1 EOL"},
    {u"a\uFEFFb c\uFEFF", "L0 ab c EOL"},
    // What a slash starts.
    {u"x = y / 2", "L0 x = y / I:2 EOL"},
    {u"x = /ab+c/g", "L0 x = /ab+c\\u000Ag/ EOL"},
    {u"/x/", "L0 /x\\u000A/ EOL"},
    {u"return /x/.test(h)", "L0 R:return /x\\u000A/ .test ( h ) EOL"},
    {u"if (!/x/.test(h))", "L0 R:if ( ! /x\\u000A/ .test ( h ) ) EOL"},
    {u"c ? /a/ : /b/i", "L0 c ? /a\\u000A/ : /b\\u000Ai/ EOL"},
    {u"typeof /x/", "L0 R:typeof /x\\u000A/ EOL"},
    {u"a) / 2 / b", "L0 a ) / I:2 / b EOL"},
    {u"this / 2", "L0 R:this / I:2 EOL"},
    {u"a++ / 2", "L0 a PREINC / I:2 EOL"},
    {u"a /= 2", "L0 a /= I:2 EOL"},
    {u"x = /=a/", "L0 x = /=a\\u000A/ EOL"},
    {u"/* c */ /x/", "L0 // /x\\u000A/ EOL"},
    {u"a /* c */ / 2", "L0 a // / I:2 EOL"},
    {u"/a\\/b/gi2", "L0 /a\\/b\\u000Agi2/ EOL"},
    // Comments.
    {u"a // c\nb", "L0 a // L1 b EOL"},
    {u"a /* x\ny */ b", "L0 a // L1 b EOL"},
    {u"a // c\u2028b", "L0 a // L1 b EOL"},
    {u"a /**/ b /*/ x */", "L0 a // b // EOL"},
    // Numbers.
    {u"8388607 8388608 1.5", "L0 I:8388607 N:8388608 N:1.5 EOL"},
    {u"-1", "L0 - I:1 EOL"},
    {u"010 08 09 0x1F 0X1f 07 0", "L0 I:8 I:8 I:9 I:31 I:31 I:7 I:0 EOL"},
    {u".5 0.25 1e3 1E+2 2e-1 0.5e1 08.5", "L0 N:0.5 N:0.25 I:1000 I:100 N:0.2 I:5 N:8.5 EOL"},
    {u"0xFFFFFFFF 1e400", "L0 N:4294967295 N:Infinity EOL"},
    {u"1.e5 1.ex 1.e", "L0 I:100000 I:1 .ex I:1 .e EOL"},
    {u"1.toString() 1.5.toString 1..toString 1.", "L0 I:1 .toString ( ) N:1.5 .toString I:1 .toString I:1 EOL"},
    {u"1.e+5 1.E-1", "L0 I:100000 N:0.1 EOL"},
    // Strings and their escapes.
    {u"'a\\+b' \"a\\.b\"", "L0 'a+b' 'a.b' EOL"},
    {u"'\\u0041' '\\u00G1' '\\101' '\\400'", "L0 'A' 'u00G1' 'A' ' 0' EOL"},
    {u"'\\b\\f\\n\\r\\t\\v'", "L0 '\\u0008\\u000C\\u000A\\u000D\\u0009\\u000B' EOL"},
    {u"'\\\\' \"a\\\"b\" '\\''", "L0 '\\' 'a\"b' ''' EOL"},
    {u"'\\x41\\x4' '\\xZ' '\\X4a' '\\U0041'", "L0 'Ax4' 'xZ' 'J' 'A' EOL"},
    {u"'\\377' '\\0' '\\08' '\\1234'", "L0 '\\u00FF' '\\u0000' '\\u00008' 'S4' EOL"},
    {u"'a\uFEFFb'", "L0 'ab' EOL"},
    {u"'a\u2028b' x", "L0 'a\\u000Ab' L1 x EOL"},
    {u"'\\u0101'", "L0 '\\u0101' EOL"},
};

// The table also fixes how literals are stored. Whole numbers up to 8388607 (2^23 - 1) go inline
// into the operand however they are written, so 1e3 is I:1000, while 8388608 needs a pool entry.
// Octal escapes stop before passing 255: '\400' is the blank \40 followed by "0", and '\1234' is
// "S" followed by "4".
TEST_F(Lexer, TokenWordsOfEveryClass) {
  // A line word is written only when a token follows on a new line, so two leading line feeds give
  // EOL L2. A blank before the line feed adds an EOL of its own: "a\nb" has none between the
  // names, "a \nb" has one. The lexer does not tell prefix from postfix, so "a++" also yields
  // PREINC.
  for (const TokenCase& c : kTokenCases) {
    BagPtr bag = lexText(sUniString(c.source));
    EXPECT_EQ(renderTokens(*bag), c.expected) << "source: " << show(c.source);
    // A source can give the right words and still record an error, so the code is checked
    // separately.
    EXPECT_EQ(bag->errorRecord.code, 0) << "source: " << show(c.source);
  }
}

// One faulty source and the record it must leave. The position counts units from the start of the
// whole text, not of the line: in "a\nb\n@" the bad unit is at 4. For an unfinished literal it is
// where the literal starts.
struct ErrorCase {
  const char16_t* source;
  uint32_t flavour;
  int16_t code;
  int32_t line;
  int32_t position;  // -1: not checked
};

// Several rows are close neighbours of valid sources in the token table. "09" is accepted but
// "019" is not, "1..toString" is accepted but "1..2" is not, and U+2028 may stand inside a string
// while a line feed ends it with an error. The last rows show flavour rules: a bad hex escape is
// an error under kFlavourMicr, whereas kFlavourMozi keeps its letters.
const ErrorCase kErrorCases[] = {
    {u"'abc", kFlavourMozi, kErrUnterminatedString, 0, 0},
    {u"'ab\ncd'", kFlavourMozi, kErrUnterminatedString, 0, 0},
    {u"a\n  'x", kFlavourMozi, kErrUnterminatedString, 1, 4},
    {u"'a\\", kFlavourMozi, kErrUnterminatedString, 0, 0},
    {u"'\\x4", kFlavourMozi, kErrUnterminatedString, 0, 0},
    {u"/* abc", kFlavourMozi, kErrUnterminatedComment, 0, 0},
    {u"a\n/* x\n y", kFlavourMozi, kErrUnterminatedComment, 2, 2},
    {u"019", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"x 1..2", kFlavourMozi, kErrBadNumber, 0, 2},
    {u"1e", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"1e+", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"1ex", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"07A", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"0x", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"1.5.2", kFlavourMozi, kErrBadNumber, 0, 0},
    {u"#", kFlavourMozi, kErrBadToken, 0, 0},
    {u"ab @", kFlavourMozi, kErrBadToken, 0, 3},
    {u"a\nb\n@", kFlavourMozi, kErrBadToken, 2, 4},
    {u"a */ b", kFlavourMozi, kErrBadToken, 0, 2},
    {u"a . 1", kFlavourMozi, kErrBadToken, 0, 2},
    {u"a\\x", kFlavourMozi, kErrBadToken, 0, 0},
    {u"x = /abc", kFlavourMozi, kErrBadToken, 0, 4},
    {u"x = /a\nb/", kFlavourMozi, kErrBadToken, 0, 4},
    {u"x = /a\\", kFlavourMozi, kErrBadToken, 0, 4},
    {u"\\u002E", kFlavourMozi, kErrReservedWord, 0, 0},
    {u"x = /a/", kFlavourKrth, kErrBadToken, 0, 4},
    {u"'\\xZ'", kFlavourMicr, kErrBadNumber, 0, 0},
    {u"'\\u12'", kFlavourMicr, kErrBadNumber, 0, 0},
};

TEST_F(Lexer, FirstErrorWithLineAndPosition) {
  for (const ErrorCase& c : kErrorCases) {
    // The flavour is state outside the lexer, so it has to be set before the text is lexed.
    setCurrentFlavour(c.flavour);
    BagPtr bag = lexText(sUniString(c.source));
    EXPECT_EQ(bag->errorRecord.code, c.code) << "source: " << show(c.source);
    EXPECT_EQ(bag->errorRecord.line, c.line) << "source: " << show(c.source);
    if (c.position >= 0) {
      EXPECT_EQ(bag->errorRecord.position, c.position) << "source: " << show(c.source);
    }
    EXPECT_TRUE(bag->errorRecord.message.isEmpty());
    ASSERT_NE(bag->getStream(0), nullptr) << "the words so far are still stored";
  }
  // The other tests expect this flavour, and the table ends with a different one.
  setCurrentFlavour(kFlavourMozi);
}

TEST_F(Lexer, ZeroUnitsReadAsBlanks) {
  // The length of 9 is passed below because the zeros are part of the text. Outside a string a
  // zero separates tokens like a blank; inside one it becomes a blank in the value.
  const sUniChar text[] = {'a', 0, 'b', ' ', '\'', 'c', 0, 'd', '\''};
  BagPtr bag = lexText(sUniString(text, 9));
  EXPECT_EQ(renderTokens(*bag), "L0 a b 'c d' EOL");
}

TEST_F(Lexer, ErrorStopsTheScanAndKeepsTheWordsBeforeIt) {
  BagPtr bag = lexText(sUniString(u"a = 1\nb @ c 'd'"));
  // There is no closing EOL, because the scan stops at the bad unit and does not run its normal
  // end.
  EXPECT_EQ(renderTokens(*bag), "L0 a = I:1 L1 b");
  EXPECT_EQ(bag->errorRecord.code, kErrBadToken);
  EXPECT_EQ(bag->errorRecord.line, 1);
  // The integer 1 is stored inline, so only the string 'd' after the error could have put
  // something into the pool.
  EXPECT_EQ(bag->constantPool.count(), 0) << "nothing after the error reaches the pool";
}

TEST_F(Lexer, TokenizeAnswersWhetherTheTextWasClean) {
  // The lexer is driven by hand here because lexText discards the answer of tokenize.
  BagPtr good(new jsTokenStreamBag(nullptr, sUniString(), sUniString(u"a + b")));
  EXPECT_TRUE(jsLexer(good.get(), 0, -1).tokenize());
  BagPtr bad(new jsTokenStreamBag(nullptr, sUniString(), sUniString(u"a + 'b")));
  EXPECT_FALSE(jsLexer(bad.get(), 0, -1).tokenize());
}

TEST_F(Lexer, ErrorLineIsCappedAt65535) {
  sUniString text;
  for (int32_t i = 0; i < 70000; i++) text.appendChar('\n');
  text.appendChar('#');
  BagPtr bag = lexText(text);
  EXPECT_EQ(bag->errorRecord.code, kErrBadToken);
  EXPECT_EQ(bag->errorRecord.line, 65535);
}

TEST_F(Lexer, LiteralsGoToTheConstantPoolWithoutSharing) {
  BagPtr bag = lexText(sUniString(u"'s' 's' 1.5 1.5 (/p/g) 7"));
  // Two strings, two numbers and the regular expression make five entries. Equal literals are not
  // merged, and the 7 is kept inline in its word.
  ASSERT_EQ(bag->constantPool.count(), 5);
  EXPECT_EQ(poolText(*bag, 0), "s");
  EXPECT_EQ(poolText(*bag, 1), "s");
  EXPECT_TRUE(bag->constantPool.at(2)->isNumber());
  EXPECT_EQ(bag->constantPool.at(3)->getNumber(), 1.5);
  // A regular expression is a single entry: pattern, line feed, flags.
  EXPECT_EQ(poolText(*bag, 4), "p\\u000Ag");
  const std::vector<int32_t>& words = tokenStream(bag)->words();
  // Word 0 is the line word and word 1 the first string, so word 2 is the second string.
  EXPECT_EQ(wordOperand(words[2]), 1) << "the second string names its own entry";
}

TEST_F(Lexer, IdentifierOperandsAreAtoms) {
  BagPtr bag = lexText(sUniString(u"length a.length"));
  const std::vector<int32_t>& words = tokenStream(bag)->words();
  ASSERT_EQ(words.size(), 5u);
  // The atom of "length" has the fixed number 121, and the plain and the dotted form share it;
  // only the kind differs. The atom of "a" has no fixed number and is looked up below.
  EXPECT_EQ(words[1], makeWord(kTokSymbol, 121));
  EXPECT_EQ(words[3], makeWord(kTokDotSymbol, 121));
  EXPECT_EQ(wordOperand(words[2]), pool().intern(sUniString(u"a")));
}

TEST_F(Lexer, ReservedWordKindsFollowTheirAtoms) {
  const char16_t* words[] = {u"abstract", u"boolean", u"if", u"while", u"with", u"true", u"this"};
  // A reserved word's kind is its atom number plus 79, which renderWord relies on to get the name
  // back: "if" is 154, hence atom 75. Atoms and kinds therefore have to keep the same order.
  const int32_t kinds[] = {128, 129, 154, 185, 186, 179, 175};
  for (size_t i = 0; i < 7; i++) {
    BagPtr bag = lexText(sUniString(words[i]));
    EXPECT_EQ(tokenStream(bag)->words()[1], makeWord(kinds[i], 0)) << show(words[i]);
  }
}

TEST_F(Lexer, KorrathStringsSplitWideUnitsAndStopAtZero) {
  setCurrentFlavour(kFlavourKrth);
  // Under this flavour a unit above 255 is split into its high and low byte: 0x0142 gives 0x01 and
  // 0x42, the latter being "B". The escaped zero ends the second string, so its "y" is lost.
  BagPtr bag = lexText(sUniString(u"'a\\u0142b' 'x\\0y'"));
  setCurrentFlavour(kFlavourMozi);
  EXPECT_EQ(renderTokens(*bag), "L0 'a\\u0001Bb' 'x' EOL");
}

TEST_F(Lexer, KorrathRegExpLiteralsNeedTheOptionBit) {
  setCurrentFlavour(kFlavourKrth);
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(), sUniString(u"x = /a/i")));
  // The bit has to be on the bag before the lexer runs, so the bag is built by hand. Without it
  // the slash is a bad token, as the error table shows.
  bag->krthOptions = 0x40;
  jsLexer(bag.get(), 0, -1).tokenize();
  setCurrentFlavour(kFlavourMozi);
  EXPECT_EQ(renderTokens(*bag), "L0 x = /a\\u000Ai/ EOL");
}

TEST_F(Lexer, MicrosoftFlavourKeepsGoodHexEscapes) {
  setCurrentFlavour(kFlavourMicr);
  // Under this flavour malformed hex escapes are errors, so this checks that well-formed ones
  // still decode: 0x41 is "A" and 0x0042 is "B".
  BagPtr bag = lexText(sUniString(u"'\\x41\\u0042'"));
  setCurrentFlavour(kFlavourMozi);
  EXPECT_EQ(renderTokens(*bag), "L0 'AB' EOL");
}

// Start and count are in units of the text; a count of -1 means up to its end.
struct RangeCase {
  int32_t start;
  int32_t count;
  const char* expected;
};

TEST_F(Lexer, ScanRangeIsLimitedToTheText) {
  // The text has 11 units. A count that is too large is cut at the end, but a start outside the
  // text or a count of 0 yields no words at all, not even an EOL.
  const RangeCase cases[] = {
      {4, 3, "L0 def EOL"}, {4, -1, "L0 def ghi EOL"}, {8, 100, "L0 ghi EOL"}, {-1, 5, ""}, {20, 1, ""}, {0, 0, ""},
  };
  for (const RangeCase& c : cases) {
    BagPtr bag = lexText(sUniString(u"abc def ghi"), c.start, c.count);
    EXPECT_EQ(renderTokens(*bag), c.expected) << "start " << c.start << " count " << c.count;
  }
}

TEST_F(Lexer, EveryWordOfALongScriptIsStoredOnce) {
  // The blank after the inner semicolon gives an EOL before L3, while the brace directly before
  // its line feed gives none. The last line feed opens no L5, as no token follows it.
  BagPtr bag = lexText(sUniString(u"function f(a, b) {\n  // sum\n  return a + b; \n}\nf(1, 2);\n"));
  EXPECT_EQ(renderTokens(*bag),
            "L0 R:function f ( a , b ) { L1 // L2 R:return a + b ; EOL L3 } L4 f ( I:1 , I:2 ) ; EOL");
}

}  // namespace
