// The library start with an IDE library built for a newer engine beside
// this executable (VeltoraIDE.so answering 0x20038): it is refused and
// freed without its entry being called, and the engine runs without a
// debugger, as it does without the library.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "DebuggerTestSupport.h"
#include "TestIde.h"

namespace {

std::string besideExecutable(const char* name) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + name;
}

class IdeRefused : public DebuggerEngineTest {};

TEST_F(IdeRefused, ANewerLibraryIsFreedWithoutItsEntryAndNothingHalts) {
  const std::string library = besideExecutable("VeltoraIDE.so");
  ASSERT_EQ(access(library.c_str(), R_OK), 0) << "the refused test library is missing";
  EXPECT_EQ(sProcessDebugger(), nullptr);
  EXPECT_EQ(std::getenv(kTestIdeEntryCalls), nullptr) << "the entry was called";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(handle, nullptr) << "the refused library stayed loaded";
  if (handle) dlclose(handle);

  sRunEngine* e = makeEngine();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getDebugger(), nullptr);
  e->setDebugLevel(2);
  debugApi()->setBreakpoint(sUniString(u"main"), 0, sUniString(), 1);
  EXPECT_EQ(runNamed(u"main", u"var n = 1;\ndebugger;\n$.bp();\n$.writeln('x');\nn++;"), 0);
  EXPECT_EQ(value(u"n"), "2");
}

}  // namespace
