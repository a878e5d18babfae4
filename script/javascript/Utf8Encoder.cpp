// UTF-8 (RFC 3629) to and from UTF-16. Decoding refuses overlong forms and
// values beyond U+10FFFF with "?", accepts encoded surrogates, and turns a
// truncated sequence into "?" with error 38; encoding joins surrogate pairs
// and stops at the first surrogate that has no partner.
#include "script/javascript/BuiltinEncoders.h"

namespace {

constexpr sUniChar kReplacement = u'?';
constexpr uint32_t kFirstSupplementary = 0x10000;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The length a lead byte announces, or 0 for a byte that cannot lead.
int32_t announcedLength(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  if ((b & 0xFC) == 0xF8) return 5;
  if ((b & 0xFE) == 0xFC) return 6;
  return 0;
}

struct Sequence {
  uint32_t value;   // the code point, or "?" on an error
  int32_t length;   // bytes taken
  int16_t problem;  // 0, 37 or 38
};

// One sequence at p with `left` bytes available (at least one).
Sequence readSequence(const uint8_t* p, int32_t left) {
  const int32_t length = announcedLength(p[0]);
  if (length == 0) return {kReplacement, 1, sEncoder::kUnconvertible};
  if (length == 1) return {p[0], 1, sEncoder::kNoError};
  if (left < length) return {kReplacement, 1, sEncoder::kIncomplete};
  if (length > 4) return {kReplacement, length, sEncoder::kUnconvertible};
  uint32_t value = p[0] & (0x7F >> length);
  for (int32_t i = 1; i < length; ++i) {
    if (!isContinuation(p[i])) return {kReplacement, length, sEncoder::kUnconvertible};
    value = (value << 6) | (p[i] & 0x3F);
  }
  static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, kFirstSupplementary};
  if (value < kLeast[length] || value > kLastCodePoint) return {kReplacement, length, sEncoder::kUnconvertible};
  return {value, length, sEncoder::kNoError};
}

}  // namespace

const char* sUTF8Encoder::names() const { return "UTF-8,UTF8,UNICODE-1-1-UTF-8,UNICODE-2-0-UTF-8,X-UNICODE-2-0-UTF-8"; }

void sUTF8Encoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(bytes, count);
  const int32_t room = encoderRoom(out, capacity);
  int32_t in = 0;
  while (in < n && produced < room) {
    const Sequence s = readSequence(bytes + in, n - in);
    if (s.value < kFirstSupplementary) {
      out[produced++] = static_cast<sUniChar>(s.value);
    } else {
      if (room - produced < 2) break;  // a pair needs two units of room
      out[produced++] = static_cast<sUniChar>(0xD800 + ((s.value - kFirstSupplementary) >> 10));
      out[produced++] = static_cast<sUniChar>(0xDC00 + (s.value & 0x3FF));
    }
    if (s.problem != kNoError) encoderFail(*this, s.problem);
    in += s.length;
  }
  consumed = in;
}

void sUTF8Encoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(units, count);
  const int32_t room = encoderRoom(out, capacity);
  while (consumed < n && error == kNoError) {
    uint32_t value = units[consumed];
    int32_t taken = 1;
    if (value >= 0xDC00 && value <= 0xDFFF) {
      error = kUnconvertible;
      break;
    }
    if (value >= 0xD800 && value <= 0xDBFF) {
      if (consumed + 1 >= n) {
        error = kIncomplete;
        break;
      }
      const uint32_t next = units[consumed + 1];
      if (next < 0xDC00 || next > 0xDFFF) {
        error = kUnconvertible;
        break;
      }
      value = kFirstSupplementary + ((value - 0xD800) << 10) + (next - 0xDC00);
      taken = 2;
    }
    const int32_t length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < kFirstSupplementary ? 3 : 4;
    if (room - produced < length) break;
    uint8_t* p = out + produced;
    if (length == 1) {
      p[0] = static_cast<uint8_t>(value);
    } else {
      static constexpr uint8_t kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
      for (int32_t i = length - 1; i > 0; --i) {
        p[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
        value >>= 6;
      }
      p[0] = static_cast<uint8_t>(kLeadMark[length] | value);
    }
    produced += length;
    consumed += taken;
  }
}
