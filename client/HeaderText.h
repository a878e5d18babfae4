// Small helpers for header text: the blanks that may surround a field value
// or a list member (RFC 9110 section 5.6.3: space and horizontal tab).
#pragma once

#include <cstddef>
#include <string>

namespace vantrel {
namespace Vexlink {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text without its leading and trailing blanks.
inline std::string trimBlanks(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace Vexlink
}  // namespace vantrel
