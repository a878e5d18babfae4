// Matching one entry of the Internet settings' bypass list (ProxyOverride)
// against a host: "<local>" names the loopback host, any other entry is a
// wildcard pattern matched against the whole host name, ignoring case.
#pragma once

#include <string>
#include <vector>

namespace vantrel {
namespace Vexlink {

// The text cut at every '.'; empty labels are kept and there is always at
// least one ("" gives {""}, "a." gives {"a", ""}).
std::vector<std::string> splitLabels(const std::string& text);

// Whether pattern matches the whole of text, ASCII letters compared ignoring
// case; '*' matches any run of characters other than a line feed, every
// other character only itself.
bool wildcardMatchesNoCase(const std::string& pattern, const std::string& text);

// One bypass pattern against one host: a pattern whose first label is
// "<local>" (any case) matches a host whose first label is "127" or
// "localhost" (any case); any other pattern as wildcardMatchesNoCase.
bool patternMatchesHost(const std::string& pattern, const std::string& host);

}  // namespace Vexlink
}  // namespace vantrel
