// Small text helpers of the authentication code: the white-space test of the
// header tokenizer and prefix and suffix tests, beside the ASCII case folding
// it uses (scheme words, parameter names and server keys ignore case, RFC 7235
// section 2.1). The C locale is never read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

// What isspace() accepts in the "C" locale; bytes of 0x80 and above are never space.
inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// True when the text holds a byte that may never stand in a header line.
inline bool hasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace Vexlink
}  // namespace vantrel
