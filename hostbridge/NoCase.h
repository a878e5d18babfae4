// Comparison of standard strings without regard to letter case: the ordering
// of the component's string-keyed maps and its scheme, host and header tests.
#pragma once

#include <string>

// Negative, 0 or positive as std::string::compare of the upper-cased texts.
// Only ASCII letters are folded, the same in every locale; the C library's
// locale is never read or changed.
int compareNoCase(const std::string& a, const std::string& b);

inline bool equalsNoCase(const std::string& a, const std::string& b) { return compareNoCase(a, b) == 0; }

// The comparator of maps keyed by strings that ignore letter case.
struct LessNoCase {
  bool operator()(const std::string& a, const std::string& b) const { return compareNoCase(a, b) < 0; }
};
