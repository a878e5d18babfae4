// ASCII case folding for the case-insensitive comparisons; bytes above 0x7F
// compare as they stand, as the C library's toupper leaves them in UTF-8.
#include "hostbridge/NoCase.h"

namespace {

unsigned char upperAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

int compareNoCase(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = upperAscii(a[i]);
    const unsigned char y = upperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
