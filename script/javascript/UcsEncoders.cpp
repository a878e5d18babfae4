// The fixed-width Unicode encoders: UCS-2 (two bytes per UTF-16 unit, no
// surrogate handling) and UCS-4 (four bytes per code point, surrogate pairs
// joined and split), each in little- and big-endian byte order.
#include "script/javascript/BuiltinEncoders.h"

namespace {

constexpr uint32_t kFirstSupplementary = 0x10000;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

uint32_t readBytes(const uint8_t* p, int width, bool bigEndian) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const uint32_t byte = p[bigEndian ? i : width - 1 - i];
    value = (value << 8) | byte;
  }
  return value;
}

void writeBytes(uint8_t* p, int width, bool bigEndian, uint32_t value) {
  for (int i = 0; i < width; ++i) {
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    p[bigEndian ? width - 1 - i : i] = byte;
  }
}

}  // namespace

// ---- UCS-2 ----

const char* sUCS2Encoder::names() const { return "UCS2,UCS-2,ISO-10646-UCS-2,UTF16,UTF-16,ISO-10646-UTF-16"; }
const char* sUCS2beEncoder::names() const {
  return "UCS2BE,UCS-2BE,ISO-10646-UCS-2BE,UTF16BE,UTF-16BE,ISO-10646-UTF16BE";
}
const char* sUCS2leEncoder::names() const {
  return "UCS2LE,UCS-2LE,ISO-10646-UCS-2LE,UTF16LE,UTF-16LE,ISO-10646-UTF16LE";
}

void sUCS2Encoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(bytes, count);
  const int32_t room = encoderRoom(out, capacity);
  int32_t in = 0;
  while (in < n && produced < room) {
    if (n - in < 2) {
      ++in;  // the lone last byte is taken and reported
      encoderFail(*this, kIncomplete);
      break;
    }
    out[produced++] = static_cast<sUniChar>(readBytes(bytes + in, 2, bigEndian_));
    in += 2;
  }
  consumed = in;
}

void sUCS2Encoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(units, count);
  const int32_t room = encoderRoom(out, capacity);
  while (consumed < n && room - produced >= 2) {
    writeBytes(out + produced, 2, bigEndian_, units[consumed++]);
    produced += 2;
  }
}

// ---- UCS-4 ----

const char* sUCS4Encoder::names() const { return "UCS4,UCS-4,ISO-10646-UCS-4"; }
const char* sUCS4beEncoder::names() const { return "UCS4BE,UCS-4BE,ISO-10646-UCS-4BE"; }
const char* sUCS4leEncoder::names() const { return "UCS4LE,UCS-4LE,ISO-10646-UCS-4LE"; }

void sUCS4Encoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(bytes, count);
  const int32_t room = encoderRoom(out, capacity);
  int32_t in = 0;
  while (in < n && produced < room) {
    if (n - in < 4) {
      in = n;  // the incomplete tail is taken and reported
      encoderFail(*this, kIncomplete);
      break;
    }
    const uint32_t value = readBytes(bytes + in, 4, bigEndian_);
    if (value < kFirstSupplementary) {
      out[produced++] = static_cast<sUniChar>(value);
    } else {
      // Values above U+10FFFF are not checked; the masks keep both halves
      // surrogates.
      if (room - produced < 2) break;
      out[produced++] = static_cast<sUniChar>(0xD800 + (((value - kFirstSupplementary) >> 10) & 0x3FF));
      out[produced++] = static_cast<sUniChar>(0xDC00 + (value & 0x3FF));
    }
    in += 4;
  }
  consumed = in;
}

void sUCS4Encoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(units, count);
  const int32_t room = encoderRoom(out, capacity);
  while (consumed < n && room - produced >= 4) {
    uint32_t value = units[consumed];
    int32_t taken = 1;
    if (isHighSurrogate(value)) {
      if (consumed + 1 >= n) {
        encoderFail(*this, kIncomplete);
        break;
      }
      const uint32_t next = units[consumed + 1];
      if (isLowSurrogate(next)) {
        value = kFirstSupplementary + ((value - 0xD800) << 10) + (next - 0xDC00);
        taken = 2;
      } else {
        // The unpaired high surrogate is written as it is; the unit after it
        // is converted on its own rather than dropped.
        encoderFail(*this, kUnconvertible);
      }
    } else if (isLowSurrogate(value)) {
      encoderFail(*this, kUnconvertible);
    }
    writeBytes(out + produced, 4, bigEndian_, value);
    produced += 4;
    consumed += taken;
  }
}
