// The auto-config step of a proxy lookup: the script named by the Internet
// settings' AutoConfigURL, downloaded with a private transaction object and
// held process-wide, and the list its FindProxyForURL answer gives for a URL.
#pragma once

#include <string>
#include <vector>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

// The auto-config list for the URL ("" entries are direct); empty when there
// is no script or it names nothing.
std::vector<std::string> evaluateProxyScript(HttpImpl* object, const char* url);

}  // namespace Vexlink
}  // namespace vantrel
