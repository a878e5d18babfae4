// The entity-header generator (Content-Length, Content-Type, ...) with the
// pause after the header block of a request that carries a body.
#pragma once

#include "engine/HTUtils.h"

// ("HTMIMERequest_new").
HTStream* HTMIMERequest_new(HTRequest* request, HTStream* target, int endHeader);
// Re-arms a MIMERequest stream and the HTTPGen and HTTPRequest streams behind it.
int HTMIMERequest_rewind(HTStream* me);
