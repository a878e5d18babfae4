// Test controls of the host framework stand-in: hide procedures, change the
// unregister counter, inject host errors, count live host objects and lookups,
// and steer CommonSymbolsInitialize. Only tests include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostframework/StandIn.h"

namespace standin {

// Kinds of host objects, for the live-object counts.
enum class Kind {
  NarrowString,
  WideString,
  FileSpec,
  MultiString,
  ParsedUrl,
  Mutex,
  Error,
  Atom,
  ErrorContainer,
  Count
};

// Host objects made and not yet deleted (errors: not yet released to zero
// references; atoms: still referenced). The core errors are not counted.
STANDIN_EXPORT long liveObjects(Kind kind);
STANDIN_EXPORT long liveObjectsTotal();
// "none", or the kinds left alive with their counts, e.g. "1 wide string, 2 atoms".
STANDIN_EXPORT std::string liveObjectsReport();

// Every (suite, selector, procType) the stand-in answers, bootstrap included.
struct ProcedureName {
  std::string suite;
  std::string selector;
  std::string procType;
};
STANDIN_EXPORT std::vector<ProcedureName> procedures();

// A hidden procedure is answered with null (not recorded as a mismatch).
STANDIN_EXPORT void hideProcedure(const char* suite, const char* selector);
STANDIN_EXPORT void hideSuite(const char* suite);
// Unhides everything and undoes replacements made with QORRegisterProcAddress.
STANDIN_EXPORT void restoreProcedures();

// The host's unregister counter (the one QORGetUnregisterCountAddr points to).
STANDIN_EXPORT void bumpUnregisterCounter();
STANDIN_EXPORT int32_t unregisterCounter();

// Calls of the lookup function since the last reset.
STANDIN_EXPORT long lookupCount();
STANDIN_EXPORT void resetLookupCount();

// Lookups whose (suite, selector) is unknown or whose procType differs, as
// "suite/selector/procType" texts.
STANDIN_EXPORT std::vector<std::string> procTypeMismatches();
STANDIN_EXPORT void clearProcTypeMismatches();

// After afterSuccesses more atoms are made, the next count calls of
// NewStringAtom answer null (out of memory).
STANDIN_EXPORT void failNextAtoms(int count, int afterSuccesses = 0);

// A new host error object with one reference for the caller.
STANDIN_EXPORT void* makeHostError(const char* message, const char* component, int32_t id);
// The next GetMethod call answers a new error object like makeHostError's.
STANDIN_EXPORT void injectGetMethodError(const char* message, const char* component, int32_t id);
// What GetMethod answers for (instance, selector, procType); unknown: null.
STANDIN_EXPORT void registerInstanceMethod(void* instance, const char* selector, const char* procType, void* method);
STANDIN_EXPORT void clearInstanceMethods();

// References the component holds on core error index (0 or 1).
STANDIN_EXPORT long coreErrorReferences(int index);
// An unavailable core error is answered with null by GetCoreError.
STANDIN_EXPORT void setCoreErrorAvailable(int index, bool available);

// Purge callbacks registered through the cache suite and not removed.
STANDIN_EXPORT int purgeCallbacksRegistered();

// CommonSymbolsInitialize answers result (default true) and counts its calls.
STANDIN_EXPORT void setCommonSymbolsInitializeResult(bool result);
STANDIN_EXPORT int commonSymbolsInitializeCalls();
STANDIN_EXPORT int commonSymbolsTerminateCalls();
// The lookup function CommonSymbolsInitialize last received.
STANDIN_EXPORT QORLookupFunction commonSymbolsLookup();

}  // namespace standin
