// The built-in encoders' conversions on raw buffers: the stated cases of
// every encoder, conversions split at every output size and at every input
// position with the continue flag, lengths, round trips and bad buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "EncoderTestSupport.h"
#include "script/javascript/BuiltinEncoders.h"

namespace encoder_test {
namespace {

// Each encoder exists once and is shared by all tests, together with the consumed, produced and
// error values of its last call. A test therefore has to begin with a call that does not continue.
// An id that is not in the map makes at() throw.
sEncoder& encoder(const std::string& id) {
  static sAsciiEncoder ascii;
  static sBinaryEncoder binary;
  static sCP1252Encoder cp1252;
  static sISO88591Encoder latin1;
  static sMacRomanEncoder mac;
  static sUCS2Encoder ucs2;
  static sUCS2beEncoder ucs2be;
  static sUCS2leEncoder ucs2le;
  static sUCS4Encoder ucs4;
  static sUCS4beEncoder ucs4be;
  static sUCS4leEncoder ucs4le;
  static sUTF8Encoder utf8;
  static const std::map<std::string, sEncoder*> all = {{"ascii", &ascii},   {"binary", &binary}, {"cp1252", &cp1252},
                                                       {"latin1", &latin1}, {"mac", &mac},       {"ucs2", &ucs2},
                                                       {"ucs2be", &ucs2be}, {"ucs2le", &ucs2le}, {"ucs4", &ucs4},
                                                       {"ucs4be", &ucs4be}, {"ucs4le", &ucs4le}, {"utf8", &utf8}};
  return *all.at(id);
}

// These have to stay in step with the keys of the map above: a new encoder missing here would
// escape the test of bad buffers.
const char* const kAllIds[] = {"ascii",  "binary", "cp1252", "latin1", "mac",    "ucs2",
                               "ucs2be", "ucs2le", "ucs4",   "ucs4be", "ucs4le", "utf8"};

// More than any stated case or sample produces, so output space has no influence where this is
// used.
constexpr int32_t kLargeRoom = 64;

// The count consumed is in bytes and includes an unfinished character at the end of the input.
// Error 0 means none, 37 input that has no valid conversion, and 38 input that ends inside a
// character.
struct DecodeCase {
  const char* id;
  Bytes in;
  Units out;
  int32_t consumed;
  int16_t error;
};

TEST(EncoderDecodeTest, StatedCases) {
  // For a pair from ucs4, 0x1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its
  // low ten bits 0x200 give 0xDE00. The latin1 row replaces 0x80 and 0x9F without an error, unlike
  // ascii. In utf8 a lead of 0xF8 or 0xFC takes its whole five or six bytes for one question mark,
  // while 0xFE and 0xFF get one each.
  const DecodeCase cases[] = {
      {"ascii", {0x41, 0xE9, 0x42}, {0x41, '?', 0x42}, 3, 37},
      {"binary", {0x00, 0xFF, 0x80}, {0x00, 0xFF, 0x80}, 3, 0},
      {"cp1252", {0xE9}, {0xE9}, 1, 0},
      {"cp1252",
       {0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F},
       {0x20AC, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x178},
       7,
       0},
      {"latin1", {0x80, 0x9F, 0xA0, 0xFF}, {'?', '?', 0xA0, 0xFF}, 4, 0},
      {"latin1", {0xE9}, {0xE9}, 1, 0},
      {"mac", {0xDB, 0xF0, 0x80, 0x41, 0xFF}, {0x20AC, 0xF8FF, 0xC4, 0x41, 0x2C7}, 5, 0},
      {"ucs2", {0x41, 0x00, 0xAC, 0x20}, {0x41, 0x20AC}, 4, 0},
      {"ucs2le", {0xAC, 0x20}, {0x20AC}, 2, 0},
      {"ucs2be", {0x20, 0xAC}, {0x20AC}, 2, 0},
      {"ucs2", {0x41, 0x00, 0x42}, {0x41}, 3, 38},
      {"ucs2", {0xFF, 0xFE, 0x41, 0x00}, {0xFEFF, 0x41}, 4, 0},  // no byte-order mark handling
      {"ucs2", {0x00, 0xD8}, {0xD800}, 2, 0},                    // no surrogate handling
      {"ucs4", {0x00, 0xF6, 0x01, 0x00}, {0xD83D, 0xDE00}, 4, 0},
      {"ucs4le", {0xAC, 0x20, 0x00, 0x00}, {0x20AC}, 4, 0},
      {"ucs4be", {0x00, 0x01, 0xF6, 0x00}, {0xD83D, 0xDE00}, 4, 0},
      {"ucs4", {0x41, 0, 0, 0, 0x42}, {0x41}, 5, 38},
      {"ucs4", {0x41, 0, 0}, {}, 3, 38},
      {"ucs4", {0xFF, 0xFF, 0xFF, 0xFF}, {0xDBBF, 0xDFFF}, 4, 0},  // no range check above U+10FFFF
      {"utf8", {0xF0, 0xA0, 0x80, 0x80}, {0xD840, 0xDC00}, 4, 0},
      {"utf8", {0xE2, 0x82, 0xAC, 0x41}, {0x20AC, 0x41}, 4, 0},
      {"utf8", {0xC0, 0x80}, {'?'}, 2, 37},
      {"utf8", {0x41, 0xE2}, {0x41, '?'}, 2, 38},
      {"utf8", {0xE2, 0x82}, {'?', '?'}, 2, 38},         // truncated, then a stray byte: 38 stays
      {"utf8", {0xC0, 0x80, 0xE2}, {'?', '?'}, 3, 37},   // the first error stays
      {"utf8", {0xED, 0xA0, 0x80}, {0xD800}, 3, 0},      // surrogate values are accepted
      {"utf8", {0xE0, 0x80, 0x80}, {'?'}, 3, 37},        // overlong
      {"utf8", {0xF0, 0x80, 0x80, 0x80}, {'?'}, 4, 37},  // overlong
      {"utf8", {0xF4, 0x90, 0x80, 0x80}, {'?'}, 4, 37},  // beyond U+10FFFF
      {"utf8", {0xF8, 0x88, 0x80, 0x80, 0x80}, {'?'}, 5, 37},
      {"utf8", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80, 0x41}, {'?', 0x41}, 7, 37},
      {"utf8", {0x80, 0x41}, {'?', 0x41}, 2, 37},
      {"utf8", {0xFE, 0xFF}, {'?', '?'}, 2, 37},
      {"utf8", {0xC3, 0x28}, {'?'}, 2, 37},  // the second byte is part of the bad sequence
  };
  for (const DecodeCase& c : cases) {
    const Result r = decodeAll(encoder(c.id), c.in, kLargeRoom);
    // Results hold 32-bit values for both directions, so the expected units are widened before the
    // two are compared as text.
    EXPECT_EQ(dump(r.out), dump(widen(c.out))) << c.id << " " << dump(widen(c.in));
    EXPECT_EQ(r.consumed, c.consumed) << c.id << " " << dump(widen(c.in));
    EXPECT_EQ(r.error, c.error) << c.id << " " << dump(widen(c.in));
  }
}

// Here consumed counts units. A high surrogate at the end of the input is not consumed, in
// contrast to unfinished bytes when decoding, so a caller can put it in front of the next piece.
struct EncodeCase {
  const char* id;
  Units in;
  Bytes out;
  int32_t consumed;
  int16_t error;
};

TEST(EncoderEncodeTest, StatedCases) {
  // Encoders treat a bad unit differently. The single-byte pages other than binary write a
  // question mark and go on, and binary just keeps the low byte, so 0x141 becomes 0x41. ucs4
  // writes the lone surrogate and reports 37, while utf8 stops in front of it with nothing
  // written. The row with 0x7FF and 0x800 covers the step from two to three bytes.
  const EncodeCase cases[] = {
      {"ascii", {0x41, 0xE9, 0x42}, {0x41, '?', 0x42}, 3, 37},
      {"binary", {0x141, 0x41, 0xFFFF}, {0x41, 0x41, 0xFF}, 3, 0},
      {"cp1252", {0x20AC}, {0x80}, 1, 0},
      {"cp1252",
       {0x2122, 0x178, 0x152, 0x192, 0x2C6, 0x2DC, 0x2013, 0x203A},
       {0x99, 0x9F, 0x8C, 0x83, 0x88, 0x98, 0x96, 0x9B},
       8,
       0},
      {"cp1252", {0x100}, {'?'}, 1, 37},
      {"cp1252", {0xFFFD}, {'?'}, 1, 37},  // the holes of the table are no characters
      {"cp1252", {0x00, 0xE9, 0x81}, {0x00, 0xE9, 0x81}, 3, 0},
      {"latin1", {0x80}, {'?'}, 1, 37},
      {"latin1", {0x20AC, 0xFF}, {'?', 0xFF}, 2, 37},
      {"mac", {0x20AC, 0xF8FF, 0x41}, {0xDB, 0xF0, 0x41}, 3, 0},
      {"mac", {0xE9, 0x100}, {0x8E, '?'}, 2, 37},
      {"ucs2", {0x20AC}, {0xAC, 0x20}, 1, 0},
      {"ucs2le", {0x41, 0xD800}, {0x41, 0x00, 0x00, 0xD8}, 2, 0},
      {"ucs2be", {0x20AC}, {0x20, 0xAC}, 1, 0},
      {"ucs4", {0xD83D, 0xDE00}, {0x00, 0xF6, 0x01, 0x00}, 2, 0},
      {"ucs4be", {0xD83D, 0xDE00, 0x41}, {0x00, 0x01, 0xF6, 0x00, 0, 0, 0, 0x41}, 3, 0},
      {"ucs4le", {0x20AC}, {0xAC, 0x20, 0, 0}, 1, 0},
      // An unpaired high surrogate is written as it is and the unit after
      // it still converted.
      {"ucs4", {0xD83D, 0x41}, {0x3D, 0xD8, 0, 0, 0x41, 0, 0, 0}, 2, 37},
      {"ucs4", {0xDC00}, {0x00, 0xDC, 0, 0}, 1, 37},
      {"ucs4", {0x41, 0xD83D}, {0x41, 0, 0, 0}, 1, 38},
      {"utf8", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}, 2, 0},
      {"utf8",
       {0x41, 0x80, 0x7FF, 0x800, 0xFFFF},
       {0x41, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF},
       5,
       0},
      {"utf8", {0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}, 2, 0},
      {"utf8", {0xDC00}, {}, 0, 37},
      {"utf8", {0x41, 0xDC00, 0x42}, {0x41}, 1, 37},
      {"utf8", {0x41, 0xD800}, {0x41}, 1, 38},
      {"utf8", {0xD800, 0x41}, {}, 0, 37},
  };
  for (const EncodeCase& c : cases) {
    const Result r = encodeAll(encoder(c.id), c.in, kLargeRoom);
    EXPECT_EQ(dump(r.out), dump(widen(c.out))) << c.id << " " << dump(widen(c.in));
    EXPECT_EQ(r.consumed, c.consumed) << c.id << " " << dump(widen(c.in));
    EXPECT_EQ(r.error, c.error) << c.id << " " << dump(widen(c.in));
  }
}

// Samples with every kind of character each encoder knows.
struct Sample {
  const char* id;
  Bytes bytes;
  Units units;
  int32_t minDecodeRoom;  // a surrogate pair needs two units at once
  int32_t minEncodeRoom;  // the widest character
};

// Both forms of a sample are the same text and convert without error in either direction. The ucs2
// sample ends in a lone high surrogate, which is allowed because that encoder treats each unit by
// itself.
const Sample kSamples[] = {
    {"ascii", {0x41, 0x42, 0x7F, 0x00, 0x43}, {0x41, 0x42, 0x7F, 0x00, 0x43}, 1, 1},
    {"binary", {0x00, 0x80, 0xFF, 0x41}, {0x00, 0x80, 0xFF, 0x41}, 1, 1},
    {"cp1252", {0x80, 0x41, 0xE9, 0x9F, 0xFF}, {0x20AC, 0x41, 0xE9, 0x178, 0xFF}, 1, 1},
    {"latin1", {0xA0, 0x41, 0xE9, 0xFF}, {0xA0, 0x41, 0xE9, 0xFF}, 1, 1},
    {"mac", {0xDB, 0x41, 0x8E, 0xF0}, {0x20AC, 0x41, 0xE9, 0xF8FF}, 1, 1},
    {"ucs2", {0x41, 0x00, 0xAC, 0x20, 0x3D, 0xD8}, {0x41, 0x20AC, 0xD83D}, 1, 2},
    {"ucs2be", {0x00, 0x41, 0x20, 0xAC}, {0x41, 0x20AC}, 1, 2},
    {"ucs4", {0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 0xAC, 0x20, 0, 0}, {0x41, 0xD83D, 0xDE00, 0x20AC}, 2, 4},
    {"ucs4be", {0, 0, 0, 0x41, 0x00, 0x01, 0xF6, 0x00}, {0x41, 0xD83D, 0xDE00}, 2, 4},
    {"utf8",
     {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x42},
     {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x42},
     2,
     4},
};

TEST(EncoderPiecesTest, EveryOutputRoomGivesTheWholeConversion) {
  for (const Sample& s : kSamples) {
    // The two lengths together exceed what either direction needs, so the loops run from the
    // tightest room to more than enough. For utf8 that is 11 + 6 = 17, with decoding tried from 2
    // and encoding from 4. Running out of room must not count as an error.
    const int32_t full = static_cast<int32_t>(s.bytes.size() + s.units.size());
    for (int32_t room = s.minDecodeRoom; room <= full; ++room) {
      const Result r = decodeAll(encoder(s.id), s.bytes, room);
      EXPECT_EQ(dump(r.out), dump(widen(s.units))) << s.id << " decoding with room " << room;
      EXPECT_EQ(r.error, 0) << s.id << " decoding with room " << room;
    }
    for (int32_t room = s.minEncodeRoom; room <= full; ++room) {
      const Result r = encodeAll(encoder(s.id), s.units, room);
      EXPECT_EQ(dump(r.out), dump(widen(s.bytes))) << s.id << " encoding with room " << room;
      EXPECT_EQ(r.error, 0) << s.id << " encoding with room " << room;
    }
  }
}

// A character is written whole or not at all: a four-byte sequence needs two units, so room for
// one yields nothing. The error stays 0 because the input is good, and a caller has to recognise
// the lack of progress by the zero counts and offer more room.
TEST(EncoderPiecesTest, TooLittleRoomForOneCharacterTakesNothing) {
  struct Case {
    const char* id;
    bool decoding;
    Bytes bytes;
    Units units;
    int32_t room;
  };
  // One table serves both directions, and the vector that a direction does not use stays empty.
  const Case cases[] = {
      {"utf8", true, {0xF0, 0x9F, 0x98, 0x80}, {}, 1},
      {"ucs4", true, {0x00, 0xF6, 0x01, 0x00}, {}, 1},
      {"utf8", false, {}, {0x20AC}, 2},
      {"utf8", false, {}, {0xD83D, 0xDE00}, 3},
      {"ucs2", false, {}, {0x41}, 1},
      {"ucs4", false, {}, {0x41}, 3},
  };
  for (const Case& c : cases) {
    sEncoder& e = encoder(c.id);
    sUniChar units[8];
    uint8_t bytes[8];
    if (c.decoding)
      e.decode(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), units, c.room, false);
    else
      e.encode(c.units.data(), static_cast<int32_t>(c.units.size()), bytes, c.room, false);
    EXPECT_EQ(e.consumed, 0) << c.id << " room " << c.room;
    EXPECT_EQ(e.produced, 0) << c.id << " room " << c.room;
    EXPECT_EQ(e.error, 0) << c.id << " room " << c.room;
  }
}

// Input split at every position: a split between characters changes
// nothing; a split inside one leaves the first piece incomplete (error 38).
TEST(EncoderPiecesTest, InputSplitAtEveryPosition) {
  for (const Sample& s : kSamples) {
    sEncoder& e = encoder(s.id);
    // Character boundaries of the byte form, from a decode one character at
    // a time.
    std::vector<bool> byteBoundary(s.bytes.size() + 1, false);
    // The extra entry stands for the position after the last unit, which is a boundary too.
    std::vector<bool> unitBoundary(s.units.size() + 1, false);
    byteBoundary[0] = unitBoundary[0] = true;
    for (size_t b = 0, u = 0; b < s.bytes.size();) {
      sUniChar out[2];
      // This first decode only looks ahead. Room for two units shows whether the next character is
      // a surrogate pair or two single characters.
      e.decode(s.bytes.data() + b, static_cast<int32_t>(s.bytes.size() - b), out, 2, false);
      // With the bytes 0x41 0xC3 0xA9 the look ahead gives two units, but the first is no high
      // surrogate, so the second decode gets room for one and takes one byte only.
      const int32_t chars = e.produced == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF ? 2 : 1;
      e.decode(s.bytes.data() + b, static_cast<int32_t>(s.bytes.size() - b), out, chars, false);
      // The loop advances by what was consumed, so a decode that takes nothing would repeat
      // forever; the assertion ends the test instead.
      ASSERT_GT(e.consumed, 0);
      b += static_cast<size_t>(e.consumed);
      u += static_cast<size_t>(e.produced);
      byteBoundary[b] = true;
      unitBoundary[u] = true;
    }
    // Both ends are included, so the first piece is empty once and so is the second. An empty tail
    // may hand over a null pointer with a count of 0, and that must not raise an error.
    for (size_t k = 0; k <= s.bytes.size(); ++k) {
      const Bytes head(s.bytes.begin(), s.bytes.begin() + static_cast<long>(k));
      const Result first = decodeAll(e, head, kLargeRoom);
      const Bytes tail(s.bytes.begin() + first.consumed, s.bytes.end());
      sUniChar out[kLargeRoom];
      // The continue flag makes this call carry on from the error state that the first piece left
      // in the same encoder, so no other use of the encoder may come between the two.
      e.decode(tail.data(), static_cast<int32_t>(tail.size()), out, kLargeRoom, true);
      std::vector<uint32_t> all = first.out;
      all.insert(all.end(), out, out + e.produced);
      if (byteBoundary[k]) {
        EXPECT_EQ(dump(all), dump(widen(s.units))) << s.id << " decoding split at " << k;
        EXPECT_EQ(e.error, 0) << s.id << " decoding split at " << k;
      } else {
        // Splitting utf8 after 0xC3 leaves 0xA9 to the second piece, which alone would be a stray
        // byte with error 37. The earlier 38 has to win. The output is not compared, as the torn
        // character is lost.
        EXPECT_EQ(e.error, 38) << s.id << " decoding split at " << k << " keeps the first piece's error";
      }
    }
    for (size_t k = 0; k <= s.units.size(); ++k) {
      const Units head(s.units.begin(), s.units.begin() + static_cast<long>(k));
      const Result first = encodeAll(e, head, kLargeRoom);
      const Units tail(s.units.begin() + first.consumed, s.units.end());
      uint8_t out[kLargeRoom];
      e.encode(tail.data(), static_cast<int32_t>(tail.size()), out, kLargeRoom, true);
      std::vector<uint32_t> all = first.out;
      all.insert(all.end(), out, out + e.produced);
      if (unitBoundary[k]) {
        EXPECT_EQ(dump(all), dump(widen(s.bytes))) << s.id << " encoding split at " << k;
        EXPECT_EQ(e.error, 0) << s.id << " encoding split at " << k;
      } else if (std::string(s.id) != "ucs2" && std::string(s.id) != "ucs2be") {
        // The first piece ends in a high surrogate that is not consumed, so the second begins with
        // the whole pair again. The error is still 38, since a continued call does not clear it.
        EXPECT_EQ(e.error, 38) << s.id << " encoding split inside a pair at " << k;
      }
    }
  }
}

// The utf8 rows have a different error in each piece, which separates the first error from the
// latest: continued gives 38 from the torn 0xE2, and a fresh call gives 37 from the overlong pair.
TEST(EncoderErrorTest, ContinuedCallsKeepTheFirstError) {
  struct Case {
    const char* id;
    Bytes first;
    Bytes second;
    bool continued;
    int16_t error;
  };
  const Case cases[] = {
      {"ascii", {0xE9}, {0x41}, true, 37},
      {"ascii", {0xE9}, {0x41}, false, 0},
      {"utf8", {0x41, 0xE2}, {0xC0, 0x80}, true, 38},
      {"utf8", {0x41, 0xE2}, {0xC0, 0x80}, false, 37},
      {"ucs2", {0x41}, {0x41, 0x00}, true, 38},
  };
  for (const Case& c : cases) {
    sEncoder& e = encoder(c.id);
    sUniChar out[8];
    e.decode(c.first.data(), static_cast<int32_t>(c.first.size()), out, 8, false);
    e.decode(c.second.data(), static_cast<int32_t>(c.second.size()), out, 8, c.continued);
    EXPECT_EQ(e.error, c.error) << c.id << (c.continued ? " continued" : " fresh");
  }
}

// For this encoder a continued call after an error converts nothing, even if its own input is
// good. Only a call without the continue flag clears the state.
TEST(EncoderErrorTest, Utf8EncodingStaysStoppedAfterAnError) {
  sEncoder& e = encoder("utf8");
  const sUniChar bad[] = {0xDC00};
  const sUniChar good[] = {0x41};
  uint8_t out[8];
  e.encode(bad, 1, out, 8, false);
  e.encode(good, 1, out, 8, true);
  EXPECT_EQ(e.consumed, 0);
  EXPECT_EQ(e.error, 37);
  e.encode(good, 1, out, 8, false);
  EXPECT_EQ(e.consumed, 1);
  EXPECT_EQ(e.error, 0);
}

// Single-byte encoders map one byte to one unit, so the length equals the count in both
// directions. The others answer -1, even ucs2 with its fixed width, so the result has to be
// checked before it is used as a size.
TEST(EncoderLengthTest, SingleByteEncodersTellTheirLengthsOthersDoNot) {
  const struct {
    const char* id;
    int32_t length;
  } cases[] = {{"ascii", 5},   {"binary", 5},  {"cp1252", 5}, {"latin1", 5},  {"mac", 5},     {"ucs2", -1},
               {"ucs2be", -1}, {"ucs2le", -1}, {"ucs4", -1},  {"ucs4be", -1}, {"ucs4le", -1}, {"utf8", -1}};
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  const sUniChar units[5] = {1, 2, 3, 4, 5};
  for (const auto& c : cases) {
    EXPECT_EQ(encoder(c.id).decodedLength(bytes, 5), c.length) << c.id;
    EXPECT_EQ(encoder(c.id).encodedLength(units, 5), c.length) << c.id;
  }
}

// The width is in bytes per character, not per unit: ucs4 uses four bytes for a surrogate pair as
// well. utf8 has no fixed width and reports 0, which must not be used as a divisor.
TEST(EncoderWidthTest, WidthsFollowTheCharacterSize) {
  const struct {
    const char* id;
    int32_t width;
  } cases[] = {{"ascii", 1},  {"binary", 1}, {"cp1252", 1}, {"latin1", 1}, {"mac", 1},    {"ucs2", 2},
               {"ucs2be", 2}, {"ucs2le", 2}, {"ucs4", 4},   {"ucs4be", 4}, {"ucs4le", 4}, {"utf8", 0}};
  for (const auto& c : cases) EXPECT_EQ(encoder(c.id).width, c.width) << c.id;
}

// The encoders are shared and still hold counts from earlier calls, so even a refused call has to
// set them back to 0. With a missing output buffer only produced is checked, which leaves open how
// much input is reported as consumed.
TEST(EncoderBadBufferTest, NegativeCountsAndMissingBuffersConvertNothing) {
  for (const char* id : kAllIds) {
    sEncoder& e = encoder(id);
    const uint8_t bytes[4] = {0x41, 0x42, 0x43, 0x44};
    const sUniChar units[4] = {0x41, 0x42, 0x43, 0x44};
    sUniChar uout[4];
    uint8_t bout[4];
    e.decode(bytes, -4, uout, 4, false);
    EXPECT_EQ(e.consumed + e.produced, 0) << id;
    e.decode(nullptr, 4, uout, 4, false);
    EXPECT_EQ(e.consumed + e.produced, 0) << id;
    e.decode(bytes, 4, nullptr, 4, false);
    EXPECT_EQ(e.produced, 0) << id;
    e.encode(units, 4, bout, -1, false);
    EXPECT_EQ(e.consumed + e.produced, 0) << id;
    e.encode(nullptr, 4, bout, 4, false);
    EXPECT_EQ(e.consumed + e.produced, 0) << id;
  }
}

TEST(EncoderRoundTripTest, SingleBytePagesRoundTripEveryAssignedByte) {
  const struct {
    const char* id;
    Bytes skipped;  // bytes that decode to no character of the page
  } cases[] = {{"binary", {}}, {"cp1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}}, {"mac", {}}};
  // The skipped cp1252 bytes decode to 0xFFFD, which encodes as a question mark, so they could not
  // come back as themselves.
  for (const auto& c : cases) {
    Bytes all;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
      if (std::find(c.skipped.begin(), c.skipped.end(), b) == c.skipped.end()) all.push_back(static_cast<uint8_t>(b));
    const Result decoded = decodeAll(encoder(c.id), all, 256);
    Units units(decoded.out.begin(), decoded.out.end());
    const Result encoded = encodeAll(encoder(c.id), units, 256);
    EXPECT_EQ(dump(encoded.out), dump(widen(all))) << c.id;
    EXPECT_EQ(encoded.error, 0) << c.id;
  }
}

TEST(EncoderRoundTripTest, UnicodeEncodersRoundTripTheWholeBmpAndAstralPairs) {
  Units text;
  // The counter needs more than 16 bits to reach the end value. Surrogates are left out because a
  // lone one is an error for utf8 and ucs4.
  for (uint32_t u = 0; u < 0x10000; ++u)
    if (u < 0xD800 || u > 0xDFFF) text.push_back(static_cast<sUniChar>(u));
  for (uint32_t cp : {0x10000u, 0x1F600u, 0x10FFFFu, 0x20000u}) {
    // The offset from 0x10000 is split into its upper and lower ten bits: 0x1F600 gives 0xD83D and
    // 0xDE00. The low half needs no subtraction, since the low ten bits of 0x10000 are zero. The
    // first and last code points of the list give the outermost pairs.
    text.push_back(static_cast<sUniChar>(0xD800 + ((cp - 0x10000) >> 10)));
    text.push_back(static_cast<sUniChar>(0xDC00 + (cp & 0x3FF)));
  }
  for (const char* id : {"utf8", "ucs2", "ucs2be", "ucs4", "ucs4be"}) {
    // The text has over sixty thousand units, far more than this room, so the output arrives in
    // many pieces. Three-byte characters do not divide 2048 evenly, so pieces also end short of a
    // character that no longer fits.
    const Result encoded = encodeAll(encoder(id), text, 2048);
    // Decoding a faulty result would say nothing, so the test ends here, and the encoders later in
    // the list are then not tried.
    ASSERT_EQ(encoded.error, 0) << id;
    const Bytes bytes(encoded.out.begin(), encoded.out.end());
    const Result decoded = decodeAll(encoder(id), bytes, 2048);
    EXPECT_EQ(decoded.error, 0) << id;
    EXPECT_TRUE(decoded.out == widen(text)) << id << " does not round-trip";
  }
}

}  // namespace
}  // namespace encoder_test
