// The registry file is read when the registry is first needed, not before:
// the one test of this executable is the process's first registry use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempTree.h"
#include "platform/Registry.h"

namespace {

namespace reg = platform::registry;

TEST(RegistryLazyLoad, FileIsReadAtFirstUse) {
  testing_support::TempTree tree;
  tree.writeFile("lazy.reg", "[HKEY_LOCAL_MACHINE\\Software\\Lazy]\n\"V\"=dword:00000007\n");
  setenv("VEXLINK_REGISTRY", tree.path("lazy.reg").c_str(), 1);
  const auto value = reg::query(reg::Root::LocalMachine, "Software\\Lazy", "V");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, reg::kTypeDword);
  EXPECT_EQ(value->data, std::string("\x07\0\0\0", 4));
}

}  // namespace
