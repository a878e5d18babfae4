// The bypass patterns of the Internet settings. Host names ignore case (RFC
// 4343), so patterns do too, and a pattern names whole hosts: "*.corp" is
// every host under "corp", not every host whose name contains ".corp".
#include "proxy/Bypass.h"

#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

namespace {

constexpr const char* kLocalPattern = "<local>";

}  // namespace

std::vector<std::string> splitLabels(const std::string& text) {
  std::vector<std::string> labels;
  std::string label;
  for (char c : text) {
    if (c == '.') {
      labels.push_back(label);
      label.clear();
    } else {
      label += c;
    }
  }
  labels.push_back(label);
  return labels;
}

// Greedy with a return to the last '*': linear in the text for each star,
// never exponential.
bool wildcardMatchesNoCase(const std::string& pattern, const std::string& text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && asciiLower(pattern[p]) == asciiLower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string::npos && text[starText] != '\n') {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool patternMatchesHost(const std::string& pattern, const std::string& host) {
  const std::vector<std::string> patternLabels = splitLabels(pattern);
  if (equalsNoCase(patternLabels.front(), kLocalPattern)) {
    const std::string first = splitLabels(host).front();
    return first == "127" || equalsNoCase(first, "localhost");
  }
  return wildcardMatchesNoCase(pattern, host);
}

}  // namespace Vexlink
}  // namespace vantrel
