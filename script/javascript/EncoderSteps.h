// The steps every conversion call of an encoder shares: resetting the counts,
// keeping the first error of a conversion, and reading buffer sizes safely.
#pragma once

#include <cstdint>

#include "script/javascript/Encoder.h"

// Shared steps of every conversion call: the counts start at zero and, unless
// the call continues a conversion, so does the error code; the first problem
// of a conversion is the one it keeps. A negative count or a missing buffer
// counts as empty.
inline void encoderBegin(sEncoder& encoder, bool continued) {
  encoder.consumed = 0;
  encoder.produced = 0;
  if (!continued) encoder.error = sEncoder::kNoError;
}
inline void encoderFail(sEncoder& encoder, int16_t code) {
  if (encoder.error == sEncoder::kNoError) encoder.error = code;
}
inline int32_t encoderRoom(const void* buffer, int32_t count) { return buffer && count > 0 ? count : 0; }
