// The one-byte-per-character encoders: ASCII, binary, Windows-1252 with its
// ISO-8859-1 mode, and Mac OS Roman. Their lengths equal the input count, so
// callers convert in one call.
#include <algorithm>

#include "script/javascript/BuiltinEncoders.h"

namespace {

// Stands in for whatever a map cannot convert, in both directions: decoders store it as a unit,
// encoders narrow it to the byte 0x3F.
constexpr sUniChar kReplacement = u'?';
// Marks the holes in kCP1252High. Decoding a hole hands this unit to the caller, while findHigh
// refuses to look it up.
constexpr sUniChar kUnassigned = 0xFFFD;

// Windows-1252 positions 0x80-0x9F; the five unassigned bytes give U+FFFD.
constexpr sUniChar kCP1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98
};

// Mac OS Roman positions 0x80-0xFF.
constexpr sUniChar kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// The position of `unit` in a table of high positions starting at byte
// `first`, or -1. U+FFFD marks holes and is never found.
int32_t findHigh(const sUniChar* table, int32_t size, int32_t first, sUniChar unit) {
  // Without this test U+FFFD would match the first hole of kCP1252High, at index 1, and encode as
  // byte 0x81.
  if (unit == kUnassigned) return -1;
  const sUniChar* end = table + size;
  const sUniChar* hit = std::find(table, end, unit);
  // The index in the table plus `first` is the byte: U+03C0 stands at index 57 of kMacRomanHigh,
  // so it gives 0x80 + 57 = 0xB9.
  return hit == end ? -1 : first + static_cast<int32_t>(hit - table);
}

// Measures the input with the same encoderRoom call as convertOneToOne, so an output buffer of
// this length never cuts the conversion short.
int32_t countOrZero(const void* buffer, int32_t count) { return encoderRoom(buffer, count); }

// The common loop of the one-byte encoders: `map` turns one item into one
// output item and reports an error code (0 for none).
template <typename In, typename Out, typename Map>
void convertOneToOne(sEncoder& encoder, const In* in, int32_t count, Out* out, int32_t capacity, bool continued,
                     Map map) {
  encoderBegin(encoder, continued);
  // The smaller room bounds both reads and writes. With room for 10 items in and 4 out, the loop
  // converts 4 and leaves the other 6 unconsumed.
  const int32_t n = std::min(encoderRoom(in, count), encoderRoom(out, capacity));
  for (int32_t i = 0; i < n; ++i) {
    // Starts afresh for each item, so a map that leaves it alone reports nothing and an earlier
    // failure is not reported again.
    int16_t problem = sEncoder::kNoError;
    out[i] = map(in[i], problem);
    // A failure does not end the loop: the replacement is already stored and the following items
    // are still converted, which keeps output positions equal to input positions.
    if (problem != sEncoder::kNoError) encoderFail(encoder, problem);
  }
  // Both counts are always equal. When they are below `count`, the output was too small, and the
  // rest of the input starts at `consumed`.
  encoder.consumed = n;
  encoder.produced = n;
}

}  // namespace

// ---- ASCII ----

const char* sAsciiEncoder::names() const {
  return "US-ASCII,ASCII,ISO646-US,ISO_646.IRV:1991,ISO-IR-6,ANSI_X3.4-1968,CP367,IBM367,US,ISO646.1991-IRV";
}
int32_t sAsciiEncoder::decodedLength(const uint8_t* bytes, int32_t count) { return countOrZero(bytes, count); }
int32_t sAsciiEncoder::encodedLength(const sUniChar* units, int32_t count) { return countOrZero(units, count); }

void sAsciiEncoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  convertOneToOne(*this, bytes, count, out, capacity, continued, [](uint8_t b, int16_t& problem) -> sUniChar {
    if (b < 0x80) return b;
    problem = kUnconvertible;
    return kReplacement;
  });
}

void sAsciiEncoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  // Each unit is judged alone, so a character written as a surrogate pair becomes two question
  // marks.
  convertOneToOne(*this, units, count, out, capacity, continued, [](sUniChar u, int16_t& problem) -> uint8_t {
    if (u < 0x80) return static_cast<uint8_t>(u);
    problem = kUnconvertible;
    return static_cast<uint8_t>(kReplacement);
  });
}

// ---- Binary ----

const char* sBinaryEncoder::names() const { return "BINARY"; }
int32_t sBinaryEncoder::decodedLength(const uint8_t* bytes, int32_t count) { return countOrZero(bytes, count); }
int32_t sBinaryEncoder::encodedLength(const sUniChar* units, int32_t count) { return countOrZero(units, count); }

void sBinaryEncoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  // Widens each byte to the unit of the same value, so encoding the result gives back the same
  // bytes.
  convertOneToOne(*this, bytes, count, out, capacity, continued, [](uint8_t b, int16_t&) -> sUniChar { return b; });
}

// Keeps only the low eight bits and reports no problem for what is lost: U+20AC becomes 0xAC.
void sBinaryEncoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  convertOneToOne(*this, units, count, out, capacity, continued,
                  [](sUniChar u, int16_t&) -> uint8_t { return static_cast<uint8_t>(u & 0xFF); });
}

// ---- Windows-1252 and ISO-8859-1 ----

const char* sCP1252Encoder::names() const { return "CP1252,WINDOWS-1252,MS-ANSI"; }
const char* sISO88591Encoder::names() const { return "ISO-8859-1,ISO-8859-1,ISO-8859-1:1987,ISO-IR-100,LATIN1"; }
int32_t sCP1252Encoder::decodedLength(const uint8_t* bytes, int32_t count) { return countOrZero(bytes, count); }
int32_t sCP1252Encoder::encodedLength(const sUniChar* units, int32_t count) { return countOrZero(units, count); }

void sCP1252Encoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  const bool iso = isoMode_;
  convertOneToOne(*this, bytes, count, out, capacity, continued, [iso](uint8_t b, int16_t&) -> sUniChar {
    if (b < 0x80 || b >= 0xA0) return b;
    // Only 0x80 to 0x9F gets here, so the index stays within the table's 32 entries. Byte 0x80
    // gives U+20AC, or a question mark in ISO mode; neither case reports a problem.
    return iso ? kReplacement : kCP1252High[b - 0x80];
  });
}

void sCP1252Encoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  const bool iso = isoMode_;
  convertOneToOne(*this, units, count, out, capacity, continued, [iso](sUniChar u, int16_t& problem) -> uint8_t {
    // Held as int32_t because findHigh answers -1 for a unit it cannot find, which a byte could
    // not express.
    int32_t byte = u < 0x100 ? u : findHigh(kCP1252High, 32, 0x80, u);
    // ISO mode refuses 0x80 to 0x9F however the byte was reached. U+20AC is found as 0x80 and
    // stored in Windows-1252 mode, but becomes a question mark with kUnconvertible in ISO mode.
    if (byte < 0 || (iso && byte >= 0x80 && byte < 0xA0)) {
      problem = kUnconvertible;
      return static_cast<uint8_t>(kReplacement);
    }
    return static_cast<uint8_t>(byte);
  });
}

// ---- Mac OS Roman ----

const char* sMacRomanEncoder::names() const { return "MACINTOSH,X-MAC-ROMAN"; }
int32_t sMacRomanEncoder::decodedLength(const uint8_t* bytes, int32_t count) { return countOrZero(bytes, count); }
int32_t sMacRomanEncoder::encodedLength(const sUniChar* units, int32_t count) { return countOrZero(units, count); }

// The table covers all 128 high bytes, so every byte decodes and no problem is ever reported.
void sMacRomanEncoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  convertOneToOne(*this, bytes, count, out, capacity, continued,
                  [](uint8_t b, int16_t&) -> sUniChar { return b < 0x80 ? sUniChar(b) : kMacRomanHigh[b - 0x80]; });
}

void sMacRomanEncoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  convertOneToOne(*this, units, count, out, capacity, continued, [](sUniChar u, int16_t& problem) -> uint8_t {
    // Only ASCII passes straight through here, unlike in Windows-1252, because this table places
    // the Latin-1 letters elsewhere: U+00E9 is found at index 14 and becomes 0x8E.
    int32_t byte = u < 0x80 ? u : findHigh(kMacRomanHigh, 128, 0x80, u);
    if (byte < 0) {
      problem = kUnconvertible;
      return static_cast<uint8_t>(kReplacement);
    }
    return static_cast<uint8_t>(byte);
  });
}
