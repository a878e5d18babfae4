// Token streams and their bag: stream slots and release, iteration values,
// the listing and word texts of token and code words, and source text
// regenerated from the lexer's token words.
#include <gtest/gtest.h>

#include <cstdio>

#include "LexerSupport.h"
#include "script/core/Allocator.h"

namespace {

// Builds bags of token streams in two ways and checks what comes back out. lexText fills stream 0
// from source text, while hand-made word vectors added with a new jsCodeUnit give full control
// over kinds and operands. The slot tests use the bag's add, get and release calls; the text tests
// turn words into listing lines, single word texts or regenerated source. Operands of string and
// regular expression words are indexes into the bag's constant pool and those of names are atoms,
// so a stream is read only while its bag lives.
class TokenStreams : public ValueSteps {};

// Atom numbers are given out while the program runs, so the listing test cannot spell them and
// formats them here as a listing does, in six upper-case hex digits: 200 gives 0000C8. The value
// must not be negative, as -3 would take eight digits.
std::string hex6(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(v));
  return buf;
}

TEST_F(TokenStreams, StreamIndexOutsideTheListGivesNull) {
  BagPtr bag = lexText(sUniString(u"a"));
  EXPECT_NE(bag->getStream(0), nullptr);
  EXPECT_EQ(bag->getStream(-1), nullptr);
  EXPECT_EQ(bag->getStream(1), nullptr);
}

TEST_F(TokenStreams, AddTokenStreamAppendsOrInserts) {
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(), sUniString()));
  std::vector<int32_t> words{makeWord(kTokInteger, 1)};
  EXPECT_EQ(bag->addTokenStream(new jsCodeUnit, words, -1), 0);
  // Index 9 lies past the one stream present, so this appends just as -1 does and answers the real
  // slot, 1.
  EXPECT_EQ(bag->addTokenStream(new jsCodeUnit, words, 9), 1);
  sTokenStream* second = bag->getStream(1);
  // Slot 1 is taken, so the new stream goes in front of the one there, which moves to slot 2. The
  // pointer fetched before proves that it is still the same stream.
  EXPECT_EQ(bag->addTokenStream(new jsCodeUnit, words, 1), 1);
  EXPECT_EQ(bag->getStream(2), second) << "later streams move up";
  EXPECT_EQ(bag->streams.count(), 3);
}

TEST_F(TokenStreams, ReleasingAStreamTheBagDoesNotHoldChangesNothing) {
  BagPtr bag = lexText(sUniString(u"a"));
  BagPtr other = lexText(sUniString(u"b"));
  // Both bags have a stream in slot 0, so a release that went by slot and not by pointer would
  // empty the wrong one.
  EXPECT_FALSE(bag->releaseStream(other->getStream(0)));
  EXPECT_FALSE(bag->releaseStream(nullptr));
  EXPECT_EQ(bag->streams.count(), 1);
  EXPECT_NE(bag->getStream(0), nullptr);
}

TEST_F(TokenStreams, BagDeletesItselfWithItsLastCodeStream) {
  int64_t before = liveObjectCount();
  // A plain pointer, because releasing the last code stream deletes the bag and a BagPtr would
  // delete it a second time. The text brings a string and a fraction into the constant pool, so
  // the final count covers pool values too.
  jsTokenStreamBag* bag = new jsTokenStreamBag(nullptr, sUniString(u"n"), sUniString(u"'s' + 1.5"));
  jsLexer(bag, 0, -1).tokenize();
  std::vector<int32_t> code{makeWord(205, 0)};
  // The lexer's stream holds slot 0, so the two code streams get slots 1 and 2.
  bag->addTokenStream(new jsCodeUnit, code, 1);
  bag->addTokenStream(new jsCodeUnit, code, -1);
  sTokenStream* first = bag->getStream(1);
  sTokenStream* second = bag->getStream(2);
  // The emptied slot stays as null and nothing moves down, or slot 1 would now give the second
  // stream. The answer is false because one code stream is left.
  EXPECT_FALSE(bag->releaseStream(first));
  EXPECT_EQ(bag->getStream(1), nullptr);
  EXPECT_NE(bag->getStream(0), nullptr);
  // True tells the caller that the bag is gone, although the lexer's stream was never released by
  // hand. None of the pointers into the bag may be used from here on.
  EXPECT_TRUE(bag->releaseStream(second));
  EXPECT_EQ(liveObjectCount(), before) << "streams, units, pool values and the bag are gone";
}

TEST_F(TokenStreams, NextGivesAtomValuesPoolEntriesAndOperands) {
  // Gives five words: LINE, the symbol a, the string, the integer 7 and End-of-line.
  BagPtr bag = lexText(sUniString(u"a 's' 7"));
  jsTokenStream* stream = tokenStream(bag);
  sTokenCursor cursor;
  ASSERT_TRUE(stream->next(cursor));
  EXPECT_EQ(cursor.kind, kTokLine);
  ASSERT_TRUE(stream->next(cursor));
  EXPECT_EQ(cursor.kind, kTokSymbol);
  EXPECT_EQ(show(cursor.value->getText()), "a");
  ASSERT_TRUE(stream->next(cursor));
  // A string word yields the pool entry itself and not a copy, so the addresses are equal.
  EXPECT_EQ(cursor.value, bag->constantPool.at(0));
  ASSERT_TRUE(stream->next(cursor));
  EXPECT_EQ(cursor.value->getNumber(), 7);
  ASSERT_TRUE(stream->next(cursor));
  EXPECT_EQ(cursor.kind, kTokEndOfLine);
  EXPECT_FALSE(stream->next(cursor));
  // The index counts the failed step as well: five words read and one attempt past the end make 6.
  EXPECT_EQ(cursor.index, 6);
  EXPECT_EQ(cursor.word, kTokEndOfStream);
  EXPECT_EQ(cursor.kind, kTokEndOfStream);
  EXPECT_EQ(cursor.value->getNumber(), 0);
}

TEST_F(TokenStreams, ParameterNamesSkipClearedDuplicates) {
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(), sUniString()));
  jsCodeUnit* unit = new jsCodeUnit;
  unit->name = 121;
  // Atom 0 stands for a cleared parameter. It is passed over without leaving a gap, so b becomes
  // the second of two names.
  unit->parameters = {pool().intern(sUniString(u"a")), 0, pool().intern(sUniString(u"b"))};
  bag->addTokenStream(unit, {}, -1);
  jsTokenStream* stream = static_cast<jsTokenStream*>(bag->getStream(0));
  EXPECT_EQ(show(stream->name), "length");
  const std::vector<sUniString>& names = stream->getParameterNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(show(names[0]), "a");
  EXPECT_EQ(show(names[1]), "b");
  // A second call hands out the same vector, so a reference taken earlier still holds.
  EXPECT_EQ(&stream->getParameterNames(), &names);
}

TEST_F(TokenStreams, ListingOfTokenWords) {
  BagPtr bag = lexText(sUniString(u"a = 'q' + 1.5 + \"x'\" + 'y\"';\n"));
  int32_t atom = pool().intern(sUniString(u"a"));
  // A line holds the position, the kind in hex, the operand in six hex digits and the word's text.
  // Strings are written in double quotes unless they contain one, so only the last gets single
  // quotes. The pool operands run from 0 to 3 in the order of the literals, with 1.5 in between as
  // number 1.
  std::string expected =
      "0000: C0 000000 LINE     0\n"
      "0001: 6C " +
      hex6(atom) +
      " SYMBOL   a\n"
      "0002: 20 000000 =\n"
      "0003: 72 000000 STRING   \"q\"\n"
      "0004: 34 000000 +\n"
      "0005: 74 000001 NUMBER   1.5\n"
      "0006: 34 000000 +\n"
      "0007: 72 000002 STRING   \"x'\"\n"
      "0008: 34 000000 +\n"
      "0009: 72 000003 STRING   'y\"'\n"
      "0010: 69 000000 ;\n"
      "0011: 6A 000000 End-of-line\n";
  EXPECT_EQ(plain(tokenStream(bag)->listing()), expected);
}

TEST_F(TokenStreams, BackwardJumpListsNegativeOperandAndAbsoluteTarget) {
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(), sUniString()));
  // The jump stands at position 3 and its operand counts from the word after it, so the listing
  // shows the target 4 - 3 = 1. The word keeps -3 in 24 bits, hence FFFFFD.
  std::vector<int32_t> code{makeWord(kTokLine, 0), makeWord(kTokInteger, 1), makeWord(207, 0), makeWord(193, -3)};
  bag->addTokenStream(new jsCodeUnit, code, -1);
  jsTokenStream* stream = static_cast<jsTokenStream*>(bag->getStream(0));
  EXPECT_EQ(plain(stream->listing()),
            "0000: C0 000000 LINE     0\n"
            "0001: 7B 000001 NUMBER   1\n"
            "0002: CF 000000 POP\n"
            "0003: C1 FFFFFD JUMP     1\n");
  // Without a position no target can be worked out, so the bare operand is printed.
  EXPECT_EQ(show(stream->wordLine(makeWord(193, -3))), "C1 FFFFFD JUMP     -3");
  EXPECT_EQ(show(stream->wordLine(makeWord(kTokInteger, 0x123456))), "7B 123456 NUMBER   1193046");
}

// One word with its expected text. The position is where the word would stand in a stream and
// matters to words whose operand is a distance; -1 means that no position is known.
struct WordTextCase {
  int32_t word;
  int32_t position;
  const char* expected;
};

TEST_F(TokenStreams, WordTextsOfCodeWords) {
  BagPtr bag = lexText(sUniString(u"/ab/g"));
  jsTokenStream* stream = tokenStream(bag);
  int32_t a = pool().intern(sUniString(u"a"));
  // JUMPF with operand 2 at position 10 leads to 10 + 1 + 2 = 13 and EXPF with -1 at 4 to 4 + 1 -
  // 1 = 4, while CALL keeps its 2 because that is no distance. A kind without a name prints its
  // number in hex, so 208 ends in D0.
  const WordTextCase cases[] = {
      {makeWord(0, 0), -1, "NOP"},
      {makeWord(1, 0), -1, "ARGBGN"},
      {makeWord(kTokComment, 0), -1, ""},
      {makeWord(19, 0), -1, "??"},
      {makeWord(51, 0), -1, "?"},
      {makeWord(74, 0), -1, "in"},
      {makeWord(75, 0), -1, "instanceof"},
      {makeWord(82, 0), -1, "+"},
      {makeWord(84, 0), -1, "PREINC"},
      {makeWord(87, 0), -1, "POSTDEC"},
      {makeWord(kTokEndOfStream, 0), -1, "<EOS>"},
      {makeWord(kTokDotSymbol, a), -1, "SYMBOL   .a"},
      {makeWord(110, a), -1, "ASSIGN   a"},
      {makeWord(111, a), -1, "ASSIGN   .a"},
      {makeWord(112, a), -1, "PROPTY   a"},
      {makeWord(113, 4), -1, "FUNCTION 4"},
      {makeWord(kTokRegExp, 0), -1, "STRING   /ab\\u000Ag/"},
      {makeWord(117, a), -1, "EXCEPT   a"},
      {makeWord(119, 0), -1, "NUMBER   NaN"},
      {makeWord(120, 0), -1, "NUMBER   -0"},
      {makeWord(121, 0), -1, "NUMBER   +Infinity"},
      {makeWord(122, 0), -1, "NUMBER   -Infinity"},
      {makeWord(124, 5), -1, "NPROP    5"},
      {makeWord(154, 0), -1, "if"},
      {makeWord(194, 2), 10, "JUMPF    13"},
      {makeWord(194, 2), -1, "JUMPF    2"},
      {makeWord(217, -1), 4, "EXPF     4"},
      {makeWord(198, 2), 10, "CALL     2"},
      {makeWord(216, 3), -1, "FUNCDECL 3"},
      {makeWord(202, 0), -1, "PUSHSCOPE"},
      {makeWord(214, 0), -1, "UNDEF"},
      {makeWord(215, a), -1, "LCLSYM   a"},
      {makeWord(208, 0), -1, "???      D0"},
      {makeWord(250, 0), -1, "???      FA"},
  };
  for (const WordTextCase& c : cases)
    EXPECT_EQ(show(stream->wordText(c.word, c.position)), c.expected) << "kind " << wordKind(c.word);
}

struct RegenerateCase {
  const char16_t* source;
  const char* expected;
};

TEST_F(TokenStreams, RegeneratedSourceOfWholeTexts) {
  // Spacing and line breaks come from the words and not from the source: a+1 gains spaces, and the
  // semicolons in a for header break no line. Strings are quoted afresh, and comments are dropped.
  const RegenerateCase cases[] = {
      {u"function f(a) { return a+1; }", "function f (a) {\n    return a + 1;\n}"},
      {u"while (i) { i--; }", "while (i) {\n    i--;\n}"},
      {u"for (i = 0; i < 3; i++) x", "for (i = 0; i < 3; i++) x"},
      {u"if (a in b) x = typeof y; else y = new Foo", "if (a in b) x = typeof y;\nelse y = new Foo"},
      {u"s = \"a'b\" + 'c\"d' + '\\n\\\\';", "s = \"a'b\" + 'c\"d' + \"\\n\\\\\";"},
      {u"x = /a+/g; // note", "x = /a+/g;\n"},
      {u"a = c ? 1.5 : this.b", "a = c ? 1.5 : this.b"},
      {u"x = 1\ny = 2", "x = 1\ny = 2"},
  };
  for (const RegenerateCase& c : cases) {
    BagPtr bag = lexText(sUniString(c.source));
    EXPECT_EQ(plain(tokenStream(bag)->regenerate(0, -1, 0)), c.expected) << "source: " << show(c.source);
  }
}

// The body between the braces, as a function's source text takes it.
sUniString bodyOf(const BagPtr& bag) {
  jsTokenStream* stream = tokenStream(bag);
  const std::vector<int32_t>& words = stream->words();
  int32_t open = -1, close = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(words.size()); i++) {
    // The first opening brace is kept while the closing one is overwritten up to the last, so
    // inner blocks such as the if in function h stay inside the range.
    if (wordKind(words[i]) == kTokLBrace && open < 0) open = i;
    if (wordKind(words[i]) == kTokRBrace) close = i;
  }
  // Leaves out both braces: with them at words 6 and 13 the range starts at 7 and has 13 - 6 - 1 =
  // 6 words.
  return stream->regenerate(open + 1, close - open - 1, 1);
}

TEST_F(TokenStreams, RegeneratedFunctionBodies) {
  const RegenerateCase cases[] = {
      {u"function f(a) { return a+1; }", "    return a + 1;"},
      {u"function g(n) {\n  var i = 0;\n  return i;\n}", "    var i = 0;\n    return i;"},
      {u"function h() { if (x) { y(); } return /a/i.test(s); }",
       "    if (x) {\n        y ();\n    }\n    return /a/i.test (s);"},
  };
  for (const RegenerateCase& c : cases) {
    BagPtr bag = lexText(sUniString(c.source));
    EXPECT_EQ(plain(bodyOf(bag)), c.expected) << "source: " << show(c.source);
  }
}

TEST_F(TokenStreams, RegenerationStopsAtBadWordsAndLimitsIndentation) {
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(), sUniString()));
  std::vector<int32_t> words{makeWord(kTokInteger, 1), makeWord(kTokBad, 0), makeWord(kTokInteger, 2)};
  bag->addTokenStream(new jsCodeUnit, words, -1);
  jsTokenStream* stream = static_cast<jsTokenStream*>(bag->getStream(0));
  // The bad word ends the text, so the 2 behind it is not reached.
  EXPECT_EQ(show(stream->regenerate(0, -1, 0)), "1");
  // A count of 5 runs past the three words and is cut to the one that is left.
  EXPECT_EQ(show(stream->regenerate(2, 5, 1)), "    2");
  // The 1000 levels are cut to 32 of four spaces each; with the digit that makes 129 characters.
  EXPECT_EQ(stream->regenerate(0, 1, 1000).length(), 32 * 4 + 1);
}

}  // namespace
