// Removes the user information from a URL's authority (RFC 3986 section
// 3.2.1): the text before the last '@' of the part between "//" (or the
// start, for a URL given without a scheme) and the first '/', '?' or '#'.
#include "tools/vexlink/UrlDisplay.h"

namespace vexlink_cli {

std::string withoutUserInformation(const std::string& url) {
  const std::size_t schemeEnd = url.find("://");
  const std::size_t authority = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  std::size_t authorityEnd = url.find_first_of("/?#", authority);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at == std::string::npos || at < authority || at >= authorityEnd) return url;
  return url.substr(0, authority) + url.substr(at + 1);
}

}  // namespace vexlink_cli
