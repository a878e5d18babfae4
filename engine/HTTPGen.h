// The general-header generator (Cache-Control, Connection, Date, ..., the
// extra headers) selected by the general-header mask.
#pragma once

#include "engine/HTUtils.h"

// A header generator registered on a request (its generator list): writes
// whole header lines for the request into the target.
typedef int HTHeaderGenerator(HTRequest* request, HTStream* target);

// ("HTTPGen_new").
HTStream* HTTPGen_new(HTRequest* request, HTStream* target, int endHeader, int version);
// Re-arms an HTTPGen stream and the HTTPRequest stream behind it.
int HTTPGen_rewind(HTStream* me);
