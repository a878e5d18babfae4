// Installs the component's default authentication callback with vexlink's
// interview callback on an Http object.
#include "tools/vexlink/AuthenticationHook.h"

#include "client/Authentication.h"

namespace vexlink_cli {

void installAuthentication(vantrel::Vexlink::Http& http, Credentials& credentials) {
  http.setAuthenticationCallback(&VexlinkDefaultAuthenticationCallback, &Credentials::interview, &credentials);
}

}  // namespace vexlink_cli
