// The request-line generator (RFC 9112 section 3): method, request target and
// version, then the request headers selected by the request-header mask.
#pragma once

#include "engine/HTUtils.h"

// Makes the HTTPRequest stream on target and returns HTTPGen_new over it
// ("HTTPRequest_new").
HTStream* HTTPRequest_new(HTRequest* request, HTStream* target, int endHeader, int version);
// Re-arms an HTTPRequest stream for a re-send (state and URI reset).
int HTTPRequest_rewind(HTStream* me);
