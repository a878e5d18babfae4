// The platform loader of extension libraries beside the engine's module: the
// version gate (top bit ignored), the entry, loading a name once however often
// it is asked for, freeing refused libraries, and freeing all at stop. The
// test libraries sit beside this executable; the list is process-wide, so
// these tests have their own executable.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "script/javascript/Platform.h"

namespace {

// Loads two small test libraries through the platform loader and judges a call from several sides:
// the returned flag, the result, the loader's count and whether the process still has the library.
// The last of these shows a library that left the list without being freed. The loader's list is
// shared by the whole process, so TearDown empties it with platformInit(nullptr, 0) and the next
// test starts from a count of zero.
constexpr const char* kAccepted = "ScriptTestExtensionAccepted";  // getVersion 0x80020037
constexpr const char* kRefused = "ScriptTestExtensionRefused";    // getVersion 0x20038
constexpr const char* kEntry = "countCalls";

sUniString text(const char16_t* s) { return sUniString(s); }

std::string besideExecutable(const char* name) {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure the path is empty, rfind gives npos, npos + 1 wraps to 0 and the bare file name
  // remains.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + name + ".so";
}

// Whether the library is in the process now (without loading it).
bool isLoaded(const char* name) {
  void* handle = dlopen(besideExecutable(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  // A successful RTLD_NOLOAD open still adds a reference. Without this dlclose the check itself
  // would keep the library loaded and later checks would see it.
  dlclose(handle);
  return true;
}

class PlatformLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without these checks a library that was not built would look like one the loader refused,
    // and tests that expect false would pass for the wrong reason.
    ASSERT_EQ(access(besideExecutable(kAccepted).c_str(), R_OK), 0) << "test library missing";
    ASSERT_EQ(access(besideExecutable(kRefused).c_str(), R_OK), 0) << "test library missing";
  }
  void TearDown() override { platformInit(nullptr, 0); }
};

TEST_F(PlatformLibraryTest, TopBitOfTheVersionIsIgnored) {
  int calls = 0;
  void* result = reinterpret_cast<void*>(1);
  // 0x80020037 without its top bit is 0x20037, which passes. The refused library's 0x20038 is just
  // one higher, so the two together fix the limit.
  ASSERT_TRUE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"countCalls"), &calls, result));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(result), 1);
  EXPECT_EQ(platformLoadedLibraryCount(), 1);
  EXPECT_TRUE(isLoaded(kAccepted));
}

TEST_F(PlatformLibraryTest, AHigherVersionIsRefusedAndFreedWithoutCallingTheEntry) {
  int calls = 0;
  // Starts non-null so that the null seen afterwards must have been written by the failing call.
  void* result = reinterpret_cast<void*>(1);
  EXPECT_FALSE(platformLoadLibrary(text(u"ScriptTestExtensionRefused"), text(u"countCalls"), &calls, result));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(platformLoadedLibraryCount(), 0);
  EXPECT_FALSE(isLoaded(kRefused));
}

TEST_F(PlatformLibraryTest, TheSameNameTwiceLoadsOnceAndCallsTheEntryTwice) {
  int calls = 0;
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_TRUE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"countCalls"), &calls, first));
  ASSERT_TRUE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"countCalls"), &calls, second));
  EXPECT_EQ(calls, 2);
  // The entry's result goes up by one per call within a module; a second copy of the library would
  // not continue the first one's count.
  EXPECT_EQ(reinterpret_cast<intptr_t>(second), reinterpret_cast<intptr_t>(first) + 1)
      << "the second call reached the same module";
  EXPECT_EQ(platformLoadedLibraryCount(), 1);
}

TEST_F(PlatformLibraryTest, AMissingEntryFreesANewLibraryButKeepsAListedOne) {
  void* result = nullptr;
  EXPECT_FALSE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"noSuchEntry"), nullptr, result));
  EXPECT_EQ(platformLoadedLibraryCount(), 0);
  EXPECT_FALSE(isLoaded(kAccepted));

  // This time the library is listed by a successful call before the entry lookup fails. An earlier
  // caller may still be using it, so the failure must not free it as it did above.
  ASSERT_TRUE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"countCalls"), nullptr, result));
  EXPECT_FALSE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"noSuchEntry"), nullptr, result));
  EXPECT_EQ(platformLoadedLibraryCount(), 1);
  EXPECT_TRUE(isLoaded(kAccepted));
}

TEST_F(PlatformLibraryTest, StopFreesEveryLoadedLibrary) {
  void* result = nullptr;
  ASSERT_TRUE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u"countCalls"), nullptr, result));
  // Initialising with a null module is the stop. TearDown repeats it on an empty list.
  platformInit(nullptr, 0);
  EXPECT_EQ(platformLoadedLibraryCount(), 0);
  EXPECT_FALSE(isLoaded(kAccepted));
}

TEST_F(PlatformLibraryTest, NamesOutsideTheEngineFolderOrAbsentAreNotLoaded) {
  const char16_t* const names[] = {
      u"NoSuchLibrary",                       // absent: no failure beyond false
      u"",                                    // no name
      u"../bin/ScriptTestExtensionAccepted",  // a folder in the name
      u"/tmp/ScriptTestExtensionAccepted",
      u"scripttestextensionaccepted",  // names keep their case
  };
  for (const char16_t* name : names) {
    void* result = reinterpret_cast<void*>(1);
    EXPECT_FALSE(platformLoadLibrary(text(name), text(u"countCalls"), nullptr, result));
    EXPECT_EQ(result, nullptr);
  }
  // The explicit length 3 keeps the zero unit inside the name; read up to its first zero, the name
  // would be just S.
  const sUniChar withZero[] = {u'S', 0, u'x'};
  void* result = nullptr;
  EXPECT_FALSE(platformLoadLibrary(sUniString(withZero, 3), text(u"countCalls"), nullptr, result));
  EXPECT_FALSE(platformLoadLibrary(text(u"ScriptTestExtensionAccepted"), text(u""), nullptr, result));
  EXPECT_EQ(platformLoadedLibraryCount(), 0);
}

}  // namespace
