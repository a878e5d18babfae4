// The encoders built into the engine: ASCII, binary, Windows-1252 and
// ISO-8859-1, Mac Roman, UCS-2 and UCS-4 in both byte orders, and UTF-8.
// Each converts whole characters between raw byte and UTF-16 unit buffers.
#pragma once

#include <cstdint>

#include "script/javascript/Encoder.h"
#include "script/javascript/EncoderSteps.h"

// Bytes below 128 and units below 128 pass; everything else becomes "?"
// with error 37.
class sAsciiEncoder : public sEncoder {
 public:
  sAsciiEncoder() { width = 1; }
  const char* names() const override;
  int32_t decodedLength(const uint8_t* bytes, int32_t count) override;
  int32_t encodedLength(const sUniChar* units, int32_t count) override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;
};

// Each byte is the unit of the same value; each unit gives its low byte.
class sBinaryEncoder : public sEncoder {
 public:
  sBinaryEncoder() { width = 1; }
  const char* names() const override;
  int32_t decodedLength(const uint8_t* bytes, int32_t count) override;
  int32_t encodedLength(const sUniChar* units, int32_t count) override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;
};

// Windows-1252; in ISO mode (ISO-8859-1) the positions 128-159 carry no
// Windows characters.
class sCP1252Encoder : public sEncoder {
 public:
  sCP1252Encoder() { width = 1; }
  const char* names() const override;
  int32_t decodedLength(const uint8_t* bytes, int32_t count) override;
  int32_t encodedLength(const sUniChar* units, int32_t count) override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;

 protected:
  explicit sCP1252Encoder(bool isoMode) : isoMode_(isoMode) { width = 1; }
  bool isoMode_ = false;
};

class sISO88591Encoder : public sCP1252Encoder {
 public:
  sISO88591Encoder() : sCP1252Encoder(true) {}
  const char* names() const override;
};

// Mac OS Roman (the version with the euro sign at 0xDB).
class sMacRomanEncoder : public sEncoder {
 public:
  sMacRomanEncoder() { width = 1; }
  const char* names() const override;
  int32_t decodedLength(const uint8_t* bytes, int32_t count) override;
  int32_t encodedLength(const sUniChar* units, int32_t count) override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;
};

// Two bytes per unit, no surrogate handling; lengths unknown in advance.
// The plain encoder is little-endian and does not look for a byte-order mark.
class sUCS2Encoder : public sEncoder {
 public:
  sUCS2Encoder() { width = 2; }
  const char* names() const override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;

 protected:
  explicit sUCS2Encoder(bool bigEndian) : bigEndian_(bigEndian) { width = 2; }
  bool bigEndian_ = false;
};

class sUCS2beEncoder : public sUCS2Encoder {
 public:
  sUCS2beEncoder() : sUCS2Encoder(true) {}
  const char* names() const override;
};

class sUCS2leEncoder : public sUCS2Encoder {
 public:
  sUCS2leEncoder() : sUCS2Encoder(false) {}
  const char* names() const override;
};

// Four bytes per character; characters beyond the BMP become surrogate
// pairs. The plain encoder is little-endian.
class sUCS4Encoder : public sEncoder {
 public:
  sUCS4Encoder() { width = 4; }
  const char* names() const override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;

 protected:
  explicit sUCS4Encoder(bool bigEndian) : bigEndian_(bigEndian) { width = 4; }
  bool bigEndian_ = false;
};

class sUCS4beEncoder : public sUCS4Encoder {
 public:
  sUCS4beEncoder() : sUCS4Encoder(true) {}
  const char* names() const override;
};

class sUCS4leEncoder : public sUCS4Encoder {
 public:
  sUCS4leEncoder() : sUCS4Encoder(false) {}
  const char* names() const override;
};

// UTF-8; both lengths are unknown in advance (-1).
class sUTF8Encoder : public sEncoder {
 public:
  sUTF8Encoder() { width = 0; }
  const char* names() const override;
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;
};
