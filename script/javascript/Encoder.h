// Text encoders: conversions between the engine's UTF-16 units and byte
// strings in named character sets, and the process-wide registry that finds
// an encoder by any of its names.
#pragma once

#include <cstdint>

#include "script/core/Base.h"

class sEncoder : public sBase {
 public:
  // The error code of a conversion.
  static constexpr int16_t kNoError = 0;
  static constexpr int16_t kUnconvertible = 37;  // a character or byte with no counterpart
  static constexpr int16_t kIncomplete = 38;     // the input ends inside a character

  ~sEncoder() override = default;

  // The encoder's comma-separated names in upper case; the first is its
  // principal name.
  virtual const char* names() const = 0;
  // The UTF-16 units decoding would give, or -1 when that cannot be told in
  // advance.
  virtual int32_t decodedLength(const uint8_t* bytes, int32_t count);
  // The bytes encoding would give, or -1.
  virtual int32_t encodedLength(const sUniChar* units, int32_t count);
  // Both zero the counts and, unless `continued`, the error code, then
  // convert until the input or the output room is used up, setting the
  // counts (and the error code at the first problem).
  virtual void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) = 0;
  virtual void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) = 0;

  int32_t consumed = 0;  // input units or bytes taken by the last call
  int32_t produced = 0;  // output units or bytes written by the last call
  int32_t width = 0;     // bytes per character: 1, 2, 4, or 0 for variable
  int16_t error = kNoError;
};

// The encoders every narrow conversion can count on. Before the registry has
// started (and after it has stopped) each answers a process-lifetime
// built-in encoder of its kind, so that conversions never meet a null.
sEncoder* asciiEncoder();
sEncoder* binaryEncoder();
// The default of every narrow conversion that names no encoder.
sEncoder* systemEncoder();
