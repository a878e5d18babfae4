// The code-page encoders over iconv: which page and names a name selects,
// the alias table's shape, and the all-or-nothing conversions with their
// lengths, error 37 and cleared output on failure.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "EncoderTestSupport.h"
#include "script/javascript/CodePageEncoder.h"

namespace encoder_test {
namespace {

// Every encoder under test comes from the name-based factory, and this helper puts the raw pointer
// it returns into an owner that deletes it. A name that selects nothing gives null, so tests
// assert the encoder before they use it. The conversion tests ask for the length first and then
// convert into room of that size. A conversion reports through the encoder's own consumed,
// produced and error fields, so its outcome has to be read before the next call on the same
// encoder.
std::unique_ptr<sUniversalEncoder> make(const char* name) {
  return std::unique_ptr<sUniversalEncoder>(sUniversalEncoder::make(name));
}

TEST(CodePageChoiceTest, NamesSelectPagesAndNames) {
  const struct {
    const char* name;
    uint32_t page;
    // Compared as one exact string, so order and repeats count: ISO-8859-3 is expected twice in
    // its own list.
    const char* names;
    // 1 for pages 437, 850 and 10000 and 0 for the others, even for 1250, whose characters take
    // one byte each. A 0 therefore does not mark a multi-byte page.
    int32_t width;
  } cases[] = {
      {"CP1250", 1250, "CP1250,WINDOWS-1250", 0},
      {"WINDOWS-1250", 1250, "CP1250,WINDOWS-1250", 0},
      {"CP1250XYZ", 1250, "CP1250,WINDOWS-1250", 0},  // the number runs up to the first non-digit
      {"WINDOWS-437", 437, "CP437,IBM437,WINDOWS-437", 1},
      {"CP437", 437, "CP437,IBM437,WINDOWS-437", 1},
      {"IBM850", 850, "CP850,WINDOWS-850,IBM850", 1},
      {"ISO-8859-3", 28593, "ISO-8859-3,ISO-8859-3,ISO-8859-3:1988,ISO-IR-109,LATIN3", 0},
      {"LATIN3", 28593, "ISO-8859-3,ISO-8859-3,ISO-8859-3:1988,ISO-IR-109,LATIN3", 0},
      {"SHIFT-JIS", 932, "CP932,WINDOWS-932,SJIS,SHIFT-JIS,X-SJIS,X-MS-SJIS,MS-SJIS,MS-KANJI", 0},
      {"EUC-JP", 51932, "EUC-JP,EUCJP,X-EUC-JP", 0},
      {"UTF-7", 65000, "UTF-7,UTF7,UNICODE-1-1-UTF-7,X-UNICODE-2-0-UTF-7", 0},
      {"CP10000", 10000, "MACINTOSH,X-MAC-ROMAN", 1},
      {"KOI-8U", 21886, "KOI-8U", 0},
      {"EBCDIC", 1026, "EBCDIC", 0},
      {"LATIN10", 28606, "ISO-8859-16,ISO-8859-16:2001,ISO-IR-226,LATIN10", 0},
      {"CP28606", 28606, "ISO-8859-16,ISO-8859-16:2001,ISO-IR-226,LATIN10", 0},
      {"CP874", 874, "CP874,WINDOWS-874", 0},
  };
  for (const auto& c : cases) {
    auto e = make(c.name);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->page(), c.page) << c.name;
    EXPECT_STREQ(e->names(), c.names) << c.name;
    EXPECT_EQ(e->width, c.width) << c.name;
  }
}

TEST(CodePageChoiceTest, NamesWithoutAPageTheSystemKnowsMakeNothing) {
  // The long numbers guard the digit reading: 4294967296 is 2 to the 32nd and would wrap to 0 in
  // 32 bits, and the thirty-digit one overflows 64 bits too. Neither may land on a real page by
  // wrapping.
  const char* const names[] = {
      "NO-SUCH-PAGE",
      "",
      "CP",
      "C",
      "CPX",
      "WINDOWS-5",  // a number needs more than nine characters
      "WINDOWS-",
      "CP99999",
      "CP4294967296",
      "CP123456789012345678901234567890",
      "HZ",              // this C library lacks HZ-GB-2312
      "X-MAC-JAPANESE",  // and the Mac Japanese page
      "MS-EE",           // given to no page
      "ISO-885",         // the shortened entries are not names
      "IBM437,CP437",    // a list is not a name
  };
  for (const char* name : names) EXPECT_FALSE(make(name)) << name;
  EXPECT_FALSE(sUniversalEncoder::make(nullptr));
}

TEST(CodePageAliasTableTest, FortySixRowsOfNormalizedNamesEachListedOnce) {
  int rows = 0;
  std::set<std::string> seen;
  // The table carries no count; a row whose page is 0 ends it and is not itself counted.
  for (const sCodePageAlias* row = codePageAliasTable(); row->page != 0; ++row, ++rows) {
    // Starts empty for each row, so a name repeated within its row is skipped, while one already
    // seen on another row fails the insert into seen.
    std::set<std::string> ownNames;
    std::string list = row->aliases;
    size_t start = 0;
    for (;;) {
      // Splits at commas: in "CP1250,WINDOWS-1250" the comma is at 6, so the first name is
      // characters 0 to 5 and the next search starts at 7. With no comma left, the rest is the
      // last name.
      const size_t comma = list.find(',', start);
      const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      EXPECT_FALSE(name.empty()) << row->page;
      for (char ch : name) EXPECT_TRUE(!(ch >= 'a' && ch <= 'z') && ch != '_' && ch != ' ') << name;
      if (ownNames.insert(name).second) {
        EXPECT_TRUE(seen.insert(name).second) << name << " is listed on two rows";
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  EXPECT_EQ(rows, 46);
}

// Both sides of one text. The test converts in both directions, so a row must hold a pair that
// survives the round trip exactly.
struct Conversion {
  const char* name;
  Bytes bytes;
  Units units;
};

TEST(CodePageConversionTest, DecodesAndEncodesThroughTheSystem) {
  const Conversion cases[] = {
      {"CP1250", {0x8A, 0x41, 0xB9}, {0x160, 0x41, 0x105}},
      {"CP437", {0x82, 0xDB}, {0xE9, 0x2588}},
      {"ISO-8859-3", {0xA1, 0xFD}, {0x126, 0x16D}},
      {"SJIS", {0x82, 0xA0, 0x41}, {0x3042, 0x41}},
      {"EUC-JP", {0xA4, 0xA2}, {0x3042}},
      {"KOI-8U", {0xA4}, {0x454}},
      {"UTF-7", {'+', 'A', 'K', 'M', '-'}, {0xA3}},
      // A stateful page ends in its initial shift state.
      {"ISO-2022-JP", {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}, {0x3042}},
  };
  for (const Conversion& c : cases) {
    auto e = make(c.name);
    ASSERT_TRUE(e) << c.name;
    const int32_t nb = static_cast<int32_t>(c.bytes.size());
    const int32_t nu = static_cast<int32_t>(c.units.size());
    EXPECT_EQ(e->decodedLength(c.bytes.data(), nb), nu) << c.name;
    // The count must include closing bytes: the ISO-2022-JP row needs 3 for the escape, 2 for the
    // character and 3 for the escape back, 8 bytes for one unit.
    EXPECT_EQ(e->encodedLength(c.units.data(), nu), nb) << c.name;
    const Result decoded = decodeAll(*e, c.bytes, nu);
    EXPECT_EQ(dump(decoded.out), dump(widen(c.units))) << c.name;
    EXPECT_EQ(decoded.consumed, nb) << c.name;
    EXPECT_EQ(decoded.error, 0) << c.name;
    const Result encoded = encodeAll(*e, c.units, nb);
    EXPECT_EQ(dump(encoded.out), dump(widen(c.bytes))) << c.name;
    EXPECT_EQ(encoded.consumed, nu) << c.name;
    EXPECT_EQ(encoded.error, 0) << c.name;
  }
}

// Three of the rows begin with a valid 0x41, and even that character is not delivered once a later
// byte fails.
TEST(CodePageConversionTest, TextThePageCannotTakeProducesNothing) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"SJIS", {0x41, 0x82}},        // ends inside a character
      {"SJIS", {0x41, 0x82, 0x20}},  // an invalid second byte
      {"EUC-JP", {0x41, 0xA4}},
      {"UTF-7", {'+', 0xFF}},
  };
  for (const auto& c : cases) {
    auto e = make(c.name);
    ASSERT_TRUE(e) << c.name;
    const int32_t n = static_cast<int32_t>(c.bytes.size());
    // The length falls back to the byte count, as callers then size their
    // buffer by it.
    EXPECT_EQ(e->decodedLength(c.bytes.data(), n), n) << c.name;
    // Filled with a value that is not zero, so the zeros found afterwards must have been written
    // by decode.
    Units out(static_cast<size_t>(n), 0x7777);
    e->decode(c.bytes.data(), n, out.data(), n, false);
    // The whole input counts as consumed even though nothing came out; only error and produced
    // tell a failure from a success.
    EXPECT_EQ(e->consumed, n) << c.name;
    EXPECT_EQ(e->produced, 0) << c.name;
    EXPECT_EQ(e->error, 37) << c.name;
    for (sUniChar u : out) EXPECT_EQ(u, 0) << c.name << ": no half-converted text is left";
  }
}

TEST(CodePageConversionTest, CharactersThePageLacksBecomeQuestionMarks) {
  const struct {
    const char* name;
    Units units;
    Bytes bytes;
  } cases[] = {
      {"CP1250", {0x41, 0x3042, 0x42}, {0x41, '?', 0x42}},
      {"CP1250", {0xD83D, 0xDE00, 0x41}, {'?', 0x41}},  // a pair is one character
      {"CP1250", {0xDC00, 0x41}, {'?', 0x41}},          // a lone surrogate
      {"CP1250", {0x41, 0xD83D}, {0x41, '?'}},          // a high surrogate at the end
      {"ISO-2022-JP", {0x3042, 0x20AC}, {0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, '?'}},
  };
  for (const auto& c : cases) {
    auto e = make(c.name);
    ASSERT_TRUE(e) << c.name;
    const int32_t n = static_cast<int32_t>(c.units.size());
    // Replacements are part of the count: in the last row the escape, character and escape back
    // take 8 bytes and the question mark one more, 9 in all.
    const int32_t length = e->encodedLength(c.units.data(), n);
    EXPECT_EQ(length, static_cast<int32_t>(c.bytes.size())) << c.name;
    const Result r = encodeAll(*e, c.units, length);
    EXPECT_EQ(dump(r.out), dump(widen(c.bytes))) << c.name;
    // A replaced character is not a failure when encoding, unlike bad bytes when decoding, which
    // give 37.
    EXPECT_EQ(r.error, 0) << c.name;
  }
}

TEST(CodePageConversionTest, TooLittleRoomProducesNothingAndSetsError37) {
  auto e = make("CP1250");
  ASSERT_TRUE(e);
  const uint8_t bytes[] = {0x41, 0x42, 0x43, 0x44};
  const sUniChar units[] = {0x41, 0x42, 0x43, 0x44};
  sUniChar uout[4] = {9, 9, 9, 9};
  uint8_t bout[4] = {9, 9, 9, 9};
  for (int32_t room = 0; room < 4; ++room) {
    e->decode(bytes, 4, uout, room, false);
    EXPECT_EQ(e->produced, 0) << room;
    EXPECT_EQ(e->consumed, 4) << room;
    EXPECT_EQ(e->error, 37) << room;
    e->encode(units, 4, bout, room, false);
    EXPECT_EQ(e->produced, 0) << room;
    EXPECT_EQ(e->error, 37) << room;
  }
  // Index 3 lies outside every room tried so far, 0 to 3. This has to be checked before the decode
  // below, which has room for four and overwrites it.
  EXPECT_EQ(uout[3], 9) << "nothing beyond the room is touched";
  EXPECT_EQ(bout[3], 9) << "nothing beyond the room is touched";
  // The same encoder has just failed eight times; success here shows that no error or partial
  // state carries over.
  e->decode(bytes, 4, uout, 4, false);
  EXPECT_EQ(e->produced, 4);
  EXPECT_EQ(e->error, 0);
}

TEST(CodePageConversionTest, EmptyInputConvertsToNothingWithoutError) {
  auto e = make("EUC-JP");
  ASSERT_TRUE(e);
  sUniChar uout[2];
  uint8_t bout[2];
  // A null pointer is accepted as input when the length is 0, both for counting and for
  // converting.
  EXPECT_EQ(e->decodedLength(nullptr, 0), 0);
  EXPECT_EQ(e->encodedLength(nullptr, 0), 0);
  e->decode(nullptr, 0, uout, 2, false);
  EXPECT_EQ(e->produced + e->consumed + e->error, 0);
  e->encode(nullptr, 0, bout, 2, false);
  EXPECT_EQ(e->produced + e->consumed + e->error, 0);
}

TEST(CodePageConversionTest, LongTextsCountBeyondTheScratchArea) {
  auto e = make("CP932");
  ASSERT_TRUE(e);
  // Each of these characters takes two bytes in this page, so 5000 units make 10000 bytes.
  Units text(5000, 0x3042);
  const int32_t length = e->encodedLength(text.data(), 5000);
  EXPECT_EQ(length, 10000);
  const Result encoded = encodeAll(*e, text, length);
  // Must stop the test on a mismatch, because the count below reads 10000 bytes from the copy.
  ASSERT_EQ(encoded.out.size(), 10000u);
  const Bytes bytes(encoded.out.begin(), encoded.out.end());
  EXPECT_EQ(e->decodedLength(bytes.data(), 10000), 5000);
}

}  // namespace
}  // namespace encoder_test
