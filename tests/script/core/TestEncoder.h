// A Latin-1 encoder for the core's tests: it can hide either length (so
// that conversions take the 2048-piece path) and counts its calls.
#pragma once

#include <string>

#include "script/core/UniString.h"
#include "script/javascript/Encoder.h"

// Copies bytes to units and back one to one, recording in consumed and produced how far a call
// got. decode and encode both start with begin, which resets those positions, counts the call and
// keeps an earlier error only when the call continues a conversion. The two flags make the length
// queries answer -1, so that a caller can't size its buffer beforehand. The helpers utf8 and uni
// turn engine strings into std::string and ASCII text into engine strings for the expectations.
class TestLatin1Encoder : public sEncoder {
 public:
  TestLatin1Encoder(bool tellsDecoded = true, bool tellsEncoded = true)
      : tellsDecoded_(tellsDecoded), tellsEncoded_(tellsEncoded) {
    width = 1;
  }
  const char* names() const override { return "TEST-LATIN-1"; }
  int32_t decodedLength(const uint8_t*, int32_t count) override { return tellsDecoded_ ? count : -1; }
  int32_t encodedLength(const sUniChar*, int32_t count) override { return tellsEncoded_ ? count : -1; }
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override {
    begin(continued, decodeCalls);
    while (consumed < count && produced < capacity) out[produced++] = bytes[consumed++];
  }
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override {
    begin(continued, encodeCalls);
    while (consumed < count && produced < capacity) {
      // A unit above 0xFF has no Latin-1 byte: it sets the error and becomes '?', but the loop
      // goes on, so U+20AC between 'a' and 'b' gives "a?b".
      if (units[consumed] > 0xFF) {
        error = kUnconvertible;
        out[produced++] = '?';
        consumed++;
        continue;
      }
      out[produced++] = static_cast<uint8_t>(units[consumed++]);
    }
  }

  int decodeCalls = 0;
  int encodeCalls = 0;
  int continuedCalls = 0;

 private:
  void begin(bool continued, int& calls) {
    consumed = produced = 0;
    // Only a first piece clears the error; one raised in an earlier piece must still be there when
    // the last piece is done.
    if (!continued)
      error = kNoError;
    else
      continuedCalls++;
    calls++;
  }
  bool tellsDecoded_;
  bool tellsEncoded_;
};

// UTF-8 of an engine string's units below 0x800 (enough for test messages).
inline std::string utf8(const sUniString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); i++) {
    unsigned c = s.charAt(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+00E9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// An engine string from ASCII text.
inline sUniString uni(const char* ascii) {
  sUniString s;
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended where char is
  // signed.
  for (const char* p = ascii; *p; p++) s.appendChar(static_cast<sUniChar>(static_cast<unsigned char>(*p)));
  return s;
}
