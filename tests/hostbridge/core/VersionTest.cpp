// The version through the shared library, and the exported entry functions
// found by their plain names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "client/Entry.h"

namespace {

TEST(Version, PackedVersionIs3_0_0_278) {
  EXPECT_EQ(VexlinkHttpVersion(), 402653462u);
  EXPECT_EQ(vantrel::Vexlink::versionMajor(VexlinkHttpVersion()), 3u);
  EXPECT_EQ(vantrel::Vexlink::versionBuild(VexlinkHttpVersion()), 278u);
}

TEST(Version, EntryFunctionsAreFoundByTheirPlainNames) {
  for (const char* name : {"VexlinkHttpInitialize", "VexlinkHttpTerminate", "VexlinkHttpVersion"}) {
    EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  }
  auto version = reinterpret_cast<unsigned int (*)()>(dlsym(RTLD_DEFAULT, "VexlinkHttpVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x18000116u);
}

}  // namespace
