// Script text from fuzz input bytes: each byte one UTF-16 unit, or pairs of
// bytes little-endian as units when the target asks for wide text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/core/UniString.h"

inline sUniString unitsOf(const uint8_t* data, size_t size, bool wide) {
  std::u16string units;
  if (wide) {
    for (size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    for (size_t i = 0; i < size; ++i) units += static_cast<char16_t>(data[i]);
  }
  return sUniString(units.data(), static_cast<int32_t>(units.size()));
}
