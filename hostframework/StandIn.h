// The host framework stand-in (libKroCommonSymbols.so): plays the host's
// framework for the component. A host passes standinLookup to
// VexlinkHttpInitialize; the procedure types are those of hostbridge/HostAbi.h.
#pragma once

#include "hostbridge/HostAbi.h"

#define STANDIN_EXPORT __attribute__((visibility("default")))

// The host's lookup function: the procedure of (suite, selector) when
// procType is exactly its procedure type and it is not hidden, else null (a
// wrong or unknown procedure type is recorded as a mismatch).
extern "C" STANDIN_EXPORT void* standinLookup(const char* suite, const char* selector, const char* procType);
