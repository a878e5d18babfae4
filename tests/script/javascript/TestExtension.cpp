// A small extension library for the platform loader's tests: it answers the
// version it was built with and counts the calls of its entry.
#include <cstdint>

namespace {
int gCalls = 0;
}

extern "C" {

__attribute__((visibility("default"))) uint32_t getVersion() { return TEST_EXTENSION_VERSION; }

// Answers the number of calls so far; an argument, when given, is an int
// that is raised too.
__attribute__((visibility("default"))) void* countCalls(void* argument) {
  ++gCalls;
  if (argument) ++*static_cast<int*>(argument);
  return reinterpret_cast<void*>(static_cast<intptr_t>(gCalls));
}
}
