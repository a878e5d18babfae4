// ASCII case folding and comparison without regard to letter case, for the
// whole tree: the component's string-keyed maps, its scheme, host, header and
// authentication words, the registry stand-in's keys, the host framework
// stand-in and the command-line host. Header-only, so that the host side can
// share it without linking the component.
// Only the letters A-Z and a-z are folded, the same in every locale; bytes
// above 0x7F compare as they stand. The C library's locale is never read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in lower case.
inline std::string asciiLowerCopy(std::string text) {
  for (char& c : text) c = asciiLower(c);
  return text;
}

// The text with its ASCII letters in upper case.
inline std::string asciiUpperCopy(std::string text) {
  for (char& c : text) c = asciiUpper(c);
  return text;
}

// Negative, 0 or positive as std::string::compare of the upper-cased texts.
constexpr int compareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(asciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(asciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareNoCase(a, b) == 0;
}

// Where needle first stands in text at or after from, ignoring case; npos when
// nowhere. An empty needle is found at from.
constexpr std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (equalsNoCase(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// The comparator of maps keyed by strings that ignore letter case.
struct LessNoCase {
  bool operator()(const std::string& a, const std::string& b) const { return compareNoCase(a, b) < 0; }
};
