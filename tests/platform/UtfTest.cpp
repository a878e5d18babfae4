// UTF-16 <-> UTF-8 conversion of the wide-character stand-ins.
#include <gtest/gtest.h>

#include "platform/Utf.h"

namespace {

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

struct RoundTrip {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Utf, ConvertsBothWays) {
  EXPECT_EQ(utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf,
                         ::testing::Values(RoundTrip{"Empty", "", u""},
                                           RoundTrip{"Ascii", "/tmp/a b.txt", u"/tmp/a b.txt"},
                                           RoundTrip{"TwoByte", "caf\xC3\xA9", u"caf\u00E9"},
                                           RoundTrip{"ThreeByte", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
                                           RoundTrip{"SurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                                           // Bytes that are not UTF-8 travel as unpaired low surrogates.
                                           RoundTrip{"InvalidByte",
                                                     "a\xFF"
                                                     "b",
                                                     u"a\xDCFF"
                                                     "b"},
                                           RoundTrip{"TruncatedSequence", "\xE6\x97", u"\xDCE6\xDC97"},
                                           RoundTrip{"OverlongSlash", "\xC0\xAF", u"\xDCC0\xDCAF"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UtfReplacement, UnpairedSurrogatesOutsideTheEscapesBecomeReplacementCharacters) {
  EXPECT_EQ(utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xDC10))), "\xEF\xBF\xBD");
}

TEST(UtfReplacement, EncodedSurrogatesAreNotDecoded) {
  // ED A0 80 would be U+D800: not a scalar value, so each byte is escaped.
  EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xDCED, 0xDCA0, 0xDC80}));
}

TEST(UtfWide, NullTextIsEmpty) {
  EXPECT_EQ(platform::wideLength(nullptr), 0u);
  EXPECT_EQ(utf16ToUtf8(static_cast<const platform::WChar*>(nullptr)), "");
}

}  // namespace
