// The header-value tokenizer: token kinds, separators, quoted strings with
// escapes, comments and angle texts, the end of input, any split of the
// input, and the limits on what one run may make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/HeaderTokenizer.h"

namespace {

using vantrel::Vexlink::HeaderToken;
using vantrel::Vexlink::HeaderTokenizer;
using vantrel::Vexlink::kMaxHeaderTokenBytes;
using vantrel::Vexlink::kMaxHeaderTokens;

// w(word) s(separator) q(quoted) c(comment) a(angle), joined by spaces.
std::string render(const std::vector<HeaderToken>& tokens) {
  // The letter is picked by using t.kind as an index, so this string must follow the order of the
  // kind enumerators, starting at zero. Another kind needs its letter here too, or the lookup
  // reads the terminator or beyond it.
  static const char kKind[] = "wsqca";
  std::string out;
  for (const HeaderToken& t : tokens) {
    if (!out.empty()) out += ' ';
    out += kKind[t.kind];
    out += '(' + t.text + ')';
  }
  return out;
}

// The name becomes the test's suffix through the lambda at the end of the suite, so it must be
// unique and hold only characters gtest accepts. The tokens string is in the form render gives.
struct Case {
  const char* name;
  std::string input;
  bool comments;
  bool angles;
  std::string tokens;
};

class Tokenizer : public ::testing::TestWithParam<Case> {};

TEST_P(Tokenizer, GivesTheExpectedTokens) {
  std::vector<HeaderToken> out;
  HeaderTokenizer t(GetParam().input, GetParam().comments, GetParam().angles);
  ASSERT_TRUE(t.tokenize(out));
  EXPECT_EQ(render(out), GetParam().tokens) << "input: " << GetParam().input;
}

TEST_P(Tokenizer, AnySplitIntoTwoPiecesGivesTheSameTokens) {
  const std::string& in = GetParam().input;
  // Both ends are included, so one of the two pieces is empty at cut 0 and at cut in.size(). For
  // "a=b;c" this makes six runs, with cuts inside tokens as well as between them.
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    std::vector<HeaderToken> out;
    HeaderTokenizer t(GetParam().comments, GetParam().angles);
    t.begin(out);
    t.feed(in.data(), cut);
    t.feed(in.data() + cut, in.size() - cut);
    // Tokens are compared only after finish, because a word at the end of the input, such as
    // Basic, could still grow while more pieces may come.
    ASSERT_TRUE(t.finish());
    ASSERT_EQ(render(out), GetParam().tokens) << "cut at " << cut;
  }
}

TEST_P(Tokenizer, ByteAtATimeGivesTheSameTokensAndOffsets) {
  const std::string& in = GetParam().input;
  std::vector<HeaderToken> whole, pieces;
  // The result is not asserted here, since GivesTheExpectedTokens already does that for the same
  // case.
  HeaderTokenizer(in, GetParam().comments, GetParam().angles).tokenize(whole);
  HeaderTokenizer t(GetParam().comments, GetParam().angles);
  t.begin(pieces);
  // Offsets have to count from the start of the whole input. Counted within a piece they could
  // only be 0 or 1 here, and would differ from those of the single run.
  for (char c : in) t.feed(&c, 1);
  ASSERT_TRUE(t.finish());
  ASSERT_EQ(whole.size(), pieces.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].begin, pieces[i].begin) << i;
    EXPECT_EQ(whole[i].end, pieces[i].end) << i;
    // This matters for strings that never close: the end of x="abc must stop at 6, with no closing
    // quote counted.
    EXPECT_LE(whole[i].end, in.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tokenizer,
    ::testing::Values(Case{"Empty", "", false, false, ""}, Case{"OnlyWhiteSpace", " \t\r\n ", false, false, ""},
                      Case{"OneWord", "Basic", false, false, "w(Basic)"},
                      Case{"DigestChallenge", "Digest realm=\"r\", nonce=\"n\"", false, false,
                           "w(Digest) w(realm) s(=) q(r) s(,) w(nonce) s(=) q(n)"},
                      Case{"EverySeparatorStandsAlone", "()<>@,;:\\\"/[]?={}", false, false,
                           "s(() s()) s(<) s(>) s(@) s(,) s(;) s(:) s(\\) q(/[]?={})"},
                      Case{"SeparatorEndsAWord", "a=b;c", false, false, "w(a) s(=) w(b) s(;) w(c)"},
                      Case{"QuoteEndsAWordAndOpensAString", "ab\"cd\"ef", false, false, "w(ab) q(cd) w(ef)"},
                      Case{"EmptyQuotedString", "realm=\"\"", false, false, "w(realm) s(=) q()"},
                      Case{"EscapedQuoteStaysInTheText", "\"a\\\"b\"", false, false, "q(a\"b)"},
                      Case{"EscapedBackslash", "\"a\\\\b\"", false, false, "q(a\\b)"},
                      Case{"EscapeOfAnyCharacter", "\"\\a\\,\"", false, false, "q(a,)"},
                      Case{"SeparatorsInsideQuotesAreText", "\"a, b=c\"", false, false, "q(a, b=c)"},
                      Case{"UnterminatedQuotedStringWithText", "x=\"abc", false, false, "w(x) s(=) q(abc)"},
                      Case{"UnterminatedEmptyQuotedString", "x=\"", false, false, "w(x) s(=)"},
                      Case{"BackslashAtTheEndOfAString", "\"ab\\", false, false, "q(ab)"},
                      Case{"CommentsOffParenthesesAreSeparators", "(x)", false, false, "s(() w(x) s())"},
                      Case{"CommentsOn", "a (note, here) b", true, false, "w(a) c(note, here) w(b)"},
                      Case{"CommentAfterAWord", "a(b)", true, false, "w(a) c(b)"},
                      Case{"CommentsDoNotNest", "((a)b)", true, false, "c((a) w(b) s())"},
                      Case{"CommentEscape", "(a\\)b)", true, false, "c(a)b)"},
                      Case{"AnglesOffAreSeparators", "<u>", false, false, "s(<) w(u) s(>)"},
                      Case{"AnglesOn", "<http://x/>; rel", false, true, "a(http://x/) s(;) w(rel)"},
                      Case{"AngleEscape", "<a\\>b>", false, true, "a(a>b)"},
                      Case{"UnterminatedComment", "(abc", true, false, "c(abc)"},
                      Case{"HighBytesArePartOfWords", "caf\xc3\xa9 x", false, false, "w(caf\xc3\xa9) w(x)"},
                      Case{"AllWhiteSpaceKindsSeparate", "a\tb\nc\rd\ve\ff g", false, false,
                           "w(a) w(b) w(c) w(d) w(e) w(f) w(g)"},
                      Case{"Base64TokenSplitsAtSlashAndEquals", "NTLM TlR+/Mw==", false, false,
                           "w(NTLM) w(TlR+) s(/) w(Mw) s(=) s(=)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The range is half open and covers the source form, quotes and backslashes included. The quoted
// string spans bytes 14 to 20, six bytes, although its unescaped text r"x has only three.
TEST(TokenizerOffsets, PointAtTheTokensInTheSource) {
  std::string in = "Digest  realm=\"r\\\"x\"";
  std::vector<HeaderToken> out;
  ASSERT_TRUE(HeaderTokenizer(in, false, false).tokenize(out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(in.substr(out[0].begin, out[0].end - out[0].begin), "Digest");
  EXPECT_EQ(in.substr(out[1].begin, out[1].end - out[1].begin), "realm");
  EXPECT_EQ(in.substr(out[2].begin, out[2].end - out[2].begin), "=");
  EXPECT_EQ(in.substr(out[3].begin, out[3].end - out[3].begin), "\"r\\\"x\"");
}

TEST(TokenizerLimits, TooManyTokensFailTheRun) {
  std::string in;
  // The loop includes its bound, so it writes one comma more than the limit. The tokens made
  // before the failure stay in the output, which therefore ends exactly full.
  for (size_t i = 0; i <= kMaxHeaderTokens; ++i) in += ',';
  std::vector<HeaderToken> out;
  EXPECT_FALSE(HeaderTokenizer(in, false, false).tokenize(out));
  EXPECT_EQ(out.size(), kMaxHeaderTokens);
}

TEST(TokenizerLimits, ExactlyTheMaximumNumberOfTokensPasses) {
  std::string in(kMaxHeaderTokens, ',');
  std::vector<HeaderToken> out;
  EXPECT_TRUE(HeaderTokenizer(in, false, false).tokenize(out));
}

TEST(TokenizerLimits, OverlongWordOrQuotedStringFailsTheRun) {
  for (std::string in :
       {std::string(kMaxHeaderTokenBytes + 1, 'a'), "\"" + std::string(kMaxHeaderTokenBytes + 1, 'a') + "\""}) {
    std::vector<HeaderToken> out;
    EXPECT_FALSE(HeaderTokenizer(in, false, false).tokenize(out)) << in.size();
  }
  std::vector<HeaderToken> out;
  EXPECT_TRUE(HeaderTokenizer(std::string(kMaxHeaderTokenBytes, 'a'), false, false).tokenize(out));
}

TEST(TokenizerRuns, ARunEmptiesTheOutputFirst) {
  // Three default tokens are put in first; if the run appended to them, render would give four
  // entries instead of one.
  std::vector<HeaderToken> out(3);
  ASSERT_TRUE(HeaderTokenizer("a", false, false).tokenize(out));
  EXPECT_EQ(render(out), "w(a)");
}

// Only begin hands over an output vector when the input is fed in pieces, so without it both feed
// and finish must report failure.
TEST(TokenizerRuns, FeedingWithoutBeginFails) {
  HeaderTokenizer t(false, false);
  EXPECT_FALSE(t.feed("a", 1));
  EXPECT_FALSE(t.finish());
}

}  // namespace
