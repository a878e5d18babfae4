// A stand-in for the IDE library that the engine loads beside itself at
// library start: it answers its version (set by the build) and makes one
// debugger interface per call of its entry, counting the calls in the
// environment.
#include <cstdio>
#include <cstdlib>

#include "TestIde.h"

extern "C" {

__attribute__((visibility("default"))) uint32_t getVersion() { return TEST_IDE_VERSION; }

__attribute__((visibility("default"))) void* getDebugger(void*) {
  const char* before = std::getenv(kTestIdeEntryCalls);
  const int calls = (before ? std::atoi(before) : 0) + 1;
  // No std::to_string: its unique symbol would keep the library loaded.
  char text[16];
  std::snprintf(text, sizeof text, "%d", calls);
  setenv(kTestIdeEntryCalls, text, 1);
  TestIde* ide = new TestIde();
  ide->version = TEST_IDE_VERSION;
  return static_cast<sDebuggerInterface*>(ide);
}
}
