// The exported authentication functions: the two default authentication
// callbacks a host installs with Http::setAuthenticationCallback, and the
// flushes of cached credentials.
#pragma once

#include <cstdint>

#include "platform/Export.h"

extern "C" {

// Answers the challenges of the transaction of http (an Http object) from the
// credential cache and the object's interview callback; userData goes to the
// interview. A challenge that cannot be answered stops the transaction, which
// then ends with its 401 or 407 response.
VEXLINK_EXPORT void VexlinkDefaultAuthenticationCallback(void* http, void* userData);
// The same, with credentials that last only as long as the transaction.
VEXLINK_EXPORT void VexlinkDefaultAuthenticationCallbackNoCache(void* http, void* userData);
// Forgets every cached credential and every stored authorization value.
VEXLINK_EXPORT void VexlinkFlushAuthHeaders(void);
// Forgets the credentials of one server key ("http://host:port", case ignored).
VEXLINK_EXPORT void VexlinkFlushAuthHeadersForServer(const char* server);
// Forgets the credentials cached under one realm extension.
VEXLINK_EXPORT void VexlinkFlushAuthHeadersForRealmExtension(const char* extension);
}

namespace vantrel {
namespace Vexlink {

class HttpImpl;

// The key under which the authenticator keeps the object's stored
// authorization values (processAuthenticator().storedHeaders(key)).
uint64_t authenticationObjectKey(const HttpImpl& object);

}  // namespace Vexlink
}  // namespace vantrel
