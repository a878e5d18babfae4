// Helpers of the regular-expression tests: UTF-16 texts from literals and a
// readable summary of one search (match span and every capture slot).
#pragma once

#include <string>

#include "script/core/RegExp.h"
#include "script/core/UniString.h"

inline sUniString U(const std::u16string& s) { return sUniString(s.data(), static_cast<int32_t>(s.size())); }

inline std::string narrow(const sUniString* s) {
  if (!s) return "-";
  std::string out;
  for (int32_t i = 0; i < s->length(); ++i) {
    const sUniChar c = s->charAt(i);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + std::to_string(static_cast<int>(c));
    }
  }
  return out;
}

// "start,end" followed by "|capture" for slots 1 .. capacity-1 ("-" unset),
// or "none" when the search failed.
inline std::string summary(sRegExp& re, bool matched) {
  if (!matched) return "none";
  std::string out = std::to_string(re.lastMatchStart()) + "," + std::to_string(re.currentIndex());
  for (int32_t i = 1; i < re.captureCapacity(); ++i) out += "|" + narrow(re.capture(i));
  return out;
}

// Flags: 'i' ignore case, 'm' multiline.
inline std::string search(const std::u16string& pattern, const char* flags, const std::u16string& text) {
  sRegExp re(U(pattern));
  if (re.errorPosition() >= 0) return "error " + std::to_string(re.errorPosition());
  const std::string f = flags;
  const bool matched = re.exec(U(text), f.find('i') != std::string::npos, f.find('m') != std::string::npos);
  return summary(re, matched);
}
