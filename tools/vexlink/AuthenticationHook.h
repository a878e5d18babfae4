// Hooks the -u and --proxy-user credentials into an Http object: the
// component's default authentication callback answers 401 and 407
// challenges and asks vexlink's interview callback for the user.
#pragma once

#include "client/VexlinkHttp.h"
#include "tools/vexlink/Credentials.h"

namespace vexlink_cli {

// Uses the default callback that remembers the answers, so that later URLs of
// the same server send them at once.
void installAuthentication(vantrel::Vexlink::Http& http, Credentials& credentials);

}  // namespace vexlink_cli
