// base64 (RFC 2045 section 6.8, RFC 4648 section 10 vectors): encoding with
// padding, decoding that stops at "=", and refusal of what is not base64.
#include <gtest/gtest.h>

#include <string>

#include "auth/Base64.h"

namespace {

using vantrel::Vexlink::base64Decode;
using vantrel::Vexlink::base64Encode;

// Inputs and outputs are std::string because the decoded side may hold NUL and high bytes, which a
// C string could not carry.
struct Pair {
  std::string bytes;
  std::string text;
};

class Base64Vectors : public ::testing::TestWithParam<Pair> {};

// One table serves both directions, so a row must be the canonical padded form: the encoder has to
// produce exactly the text that the decoder is then given.
TEST_P(Base64Vectors, EncodesAndDecodesBothWays) {
  EXPECT_EQ(base64Encode(GetParam().bytes), GetParam().text);
  std::optional<std::string> back = base64Decode(GetParam().text);
  // The assertion has to stop the test before the dereference below, since reading an empty
  // optional is undefined.
  ASSERT_TRUE(back.has_value()) << GetParam().text;
  EXPECT_EQ(*back, GetParam().bytes);
}

// Byte strings holding NUL pass an explicit length, because the literal alone would end at its
// first NUL and the row would test an empty string. The bytes fb ff bf split into the six-bit
// values 62, 63, 62, 63, which covers both non-alphanumeric characters as "+/+/".
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Pair{"", ""}, Pair{"f", "Zg=="}, Pair{"fo", "Zm8="}, Pair{"foo", "Zm9v"},
                                           Pair{"foob", "Zm9vYg=="}, Pair{"fooba", "Zm9vYmE="},
                                           Pair{"foobar", "Zm9vYmFy"}, Pair{"abc", "YWJj"}, Pair{"ab", "YWI="},
                                           Pair{"a", "YQ=="}, Pair{std::string("\xfb\xff\xbf", 3), "+/+/"},
                                           Pair{std::string("\0\0\0", 3), "AAAA"}));

// The name becomes the suffix of the test's name, so it must be unique in its table and hold just
// letters, digits or underscores.
struct Lenient {
  const char* name;
  std::string text;
  std::string bytes;
};

class Base64Lenient : public ::testing::TestWithParam<Lenient> {};

// These texts are not what the encoder writes, so they are checked in the decoding direction
// alone: "YQ" has to give "a" just as "YQ==" does.
TEST_P(Base64Lenient, DecodesWithoutPadding) {
  std::optional<std::string> out = base64Decode(GetParam().text);
  ASSERT_TRUE(out.has_value()) << GetParam().name;
  EXPECT_EQ(*out, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Lenient,
                         ::testing::Values(Lenient{"TwoCharactersNoPadding", "YQ", "a"},
                                           Lenient{"ThreeCharactersNoPadding", "YWI", "ab"},
                                           Lenient{"LastGroupOfThreeWithPadding", "Zm9vYmE=", "fooba"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Bad {
  const char* name;
  std::string text;
};

class Base64Refused : public ::testing::TestWithParam<Bad> {};

// A refusal is an empty optional, which differs from the empty text in the first table: that one
// succeeds with zero bytes.
TEST_P(Base64Refused, GivesNothing) { EXPECT_FALSE(base64Decode(GetParam().text).has_value()) << GetParam().text; }

// Padding may be missing altogether, but what is there has to fit the group: "YWI" and "YWI=" are
// fine, "YWI==" is not. One leftover character carries six bits, less than a byte, so "YWJjY" is
// refused. The NUL row gives its length as 4 so that the NUL and the "j" after it reach the
// decoder.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Refused,
                         ::testing::Values(Bad{"CharacterOutsideAlphabet", "YW*j"}, Bad{"UrlSafeAlphabet", "YW-j"},
                                           Bad{"SpaceInside", "YW Jj"}, Bad{"TrailingNewline", "YWJj\n"},
                                           Bad{"NulByte", std::string("YW\0j", 4)}, Bad{"HighByte", "YW\xc3\xa9"},
                                           Bad{"DataAfterPadding", "YQ==YWJj"}, Bad{"PaddingThenLetter", "YQ=a"},
                                           Bad{"ThreePaddingCharacters", "YQ==="},
                                           Bad{"PaddingAfterFullGroup", "YWJj="}, Bad{"OnlyPadding", "=="},
                                           Bad{"SingleCharacterGroup", "YWJjY"},
                                           Bad{"ThreeCharactersTwoPads", "YWI=="}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  // A step of 17 leaves remainders 0, 2, 1 when divided by 3 in turn, so the prefixes end in full
  // groups as well as in both padded forms.
  for (size_t n = 0; n <= all.size(); n += 17) {
    std::string part = all.substr(0, n);
    // value_or turns a refusal into a plain mismatch, so the loop goes on and reports the length
    // that failed.
    EXPECT_EQ(base64Decode(base64Encode(part)).value_or("<refused>"), part) << "length " << n;
  }
}

TEST(Base64, EncodedLengthIsFourPerStartedGroupOfThree) {
  // Integer division rounds up to whole groups: n = 4 gives 6 / 3 * 4 = 8 and n = 0 gives 0.
  for (size_t n = 0; n < 20; ++n) EXPECT_EQ(base64Encode(std::string(n, 'x')).size(), (n + 2) / 3 * 4) << n;
}

}  // namespace
