// Default folders from the XDG variables, and shortcuts as symbolic links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "TempTree.h"
#include "platform/FileApi.h"
#include "platform/Shell.h"

namespace {

using namespace platform;
using testing_support::Environment;
using testing_support::TempTree;
using testing_support::Wide;

// Checks where folder lookups land for given environment variables, and how shortcuts behave as
// symbolic links. The fixture gives each test its own temporary tree and an environment that is
// put back afterwards; folder() returns the path as UTF-8 and leaves the status in result, so a
// test calls it first and reads result next. Shortcut builds on the same fixture and adds
// resolve(), which returns the error and hands the target back through its argument.
class Shell : public ::testing::Test {
 protected:
  std::string folder(int id) {
    std::u16string path;
    result = SHGetFolderPathW(id, path);
    return utf16ToUtf8(path);
  }

  TempTree tree;
  // Destroyed before tree, so the variables are restored before the folder they point into is
  // removed.
  Environment environment;
  int32_t result = 0;
};

TEST_F(Shell, ApplicationDataIsXdgDataHome) {
  environment.set("XDG_DATA_HOME", tree.path("data").c_str());
  EXPECT_EQ(folder(kCsidlAppData), tree.path("data"));
  EXPECT_EQ(result, kShellOk);
  // Without the create flag the lookup just names the folder and leaves the disk alone.
  EXPECT_FALSE(tree.exists("data"));
}

TEST_F(Shell, CreateFlagMakesTheFolderAndItsParents) {
  // The trailing slash has to be gone from the result, and a and a/b do not exist beforehand
  // either.
  environment.set("XDG_DATA_HOME", tree.path("a/b/data/").c_str());
  EXPECT_EQ(folder(kCsidlAppData | kCsidlFlagCreate), tree.path("a/b/data"));
  EXPECT_TRUE(tree.isFolder("a/b/data"));
}

TEST_F(Shell, RelativeXdgDataHomeFallsBackToHome) {
  // A relative value is ignored as if unset, so the answer is HOME plus .local/share.
  environment.set("XDG_DATA_HOME", "relative/data");
  environment.set("HOME", tree.path().c_str());
  EXPECT_EQ(folder(kCsidlAppData), tree.path(".local/share"));
}

TEST_F(Shell, DesktopIsInHome) {
  environment.set("HOME", tree.path().c_str());
  EXPECT_EQ(folder(kCsidlCommonDesktopDirectory | kCsidlFlagCreate), tree.path("Desktop"));
  EXPECT_TRUE(tree.isFolder("Desktop"));
}

TEST_F(Shell, WithoutHomeThereIsNoUserFolder) {
  // Has to be unset, or an absolute value from the caller's environment would answer without HOME.
  environment.set("XDG_DATA_HOME", nullptr);
  // Unset, empty and relative HOME are equally unusable. The cast gives the list one element type,
  // which a bare nullptr beside string literals would not.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
    environment.set("HOME", home);
    EXPECT_EQ(folder(kCsidlAppData), "");
    EXPECT_EQ(result, kShellFail);
    EXPECT_EQ(folder(kCsidlCommonDesktopDirectory), "");
    EXPECT_EQ(result, kShellFail);
  }
}

TEST_F(Shell, CommonFilesIsTheFirstAbsoluteXdgDataDir) {
  // The list starts with a relative and an empty entry, and both are passed over. Neither first
  // nor second exists on disk, so the choice rests on the text alone.
  environment.set("XDG_DATA_DIRS", ("relative::" + tree.path("first") + ":" + tree.path("second")).c_str());
  EXPECT_EQ(folder(kCsidlProgramFilesCommon), tree.path("first"));
  environment.set("XDG_DATA_DIRS", nullptr);
  EXPECT_EQ(folder(kCsidlProgramFilesCommon), "/usr/local/share");
}

TEST_F(Shell, FolderThatCannotBeMadeFails) {
  // A regular file stands where a parent folder is needed, so creation fails whatever rights the
  // test runs with.
  tree.writeFile("file", "x");
  environment.set("XDG_DATA_HOME", tree.path("file/data").c_str());
  EXPECT_EQ(folder(kCsidlAppData | kCsidlFlagCreate), "");
  EXPECT_EQ(result, kShellFail);
}

TEST_F(Shell, UnknownFolderIsAnInvalidArgument) {
  EXPECT_EQ(folder(5), "");
  // An id the lookup does not know has its own code, distinct from the kShellFail of a folder that
  // cannot be found or made.
  EXPECT_EQ(result, kShellInvalidArgument);
}

class Shortcut : public Shell {
 protected:
  uint32_t resolve(const std::string& link, std::string& target) {
    std::u16string found;
    const uint32_t error = ResolveShortCutW(Wide(link).c_str(), found);
    // Overwrites target on failure too, so callers judge by the returned error.
    target = utf16ToUtf8(found);
    return error;
  }
};

TEST_F(Shortcut, CreatedShortcutResolvesToItsTarget) {
  tree.writeFile("target \xC3\xA9", "x");
  ASSERT_EQ(CreateShortcut(Wide(tree.path("target \xC3\xA9")).c_str(), Wide(tree.path("link.lnk")).c_str()),
            kErrorSuccess);
  std::string target;
  EXPECT_EQ(resolve(tree.path("link.lnk"), target), kErrorSuccess);
  EXPECT_EQ(target, tree.path("target \xC3\xA9"));
}

TEST_F(Shortcut, CreateReplacesAnExistingShortcut) {
  tree.writeFile("first", "");
  tree.writeFile("second", "");
  ASSERT_EQ(CreateShortcut(Wide(tree.path("first")).c_str(), Wide(tree.path("l.lnk")).c_str()), kErrorSuccess);
  // The link name is taken now, and a plain symlink call would fail on it.
  ASSERT_EQ(CreateShortcut(Wide(tree.path("second")).c_str(), Wide(tree.path("l.lnk")).c_str()), kErrorSuccess);
  std::string target;
  EXPECT_EQ(resolve(tree.path("l.lnk"), target), kErrorSuccess);
  EXPECT_EQ(target, tree.path("second"));
  // Both targets are still there and no helper file is left beside the link.
  EXPECT_EQ(tree.names(), (std::vector<std::string>{"first", "l.lnk", "second"}));
}

TEST_F(Shortcut, RelativeTargetIsTakenFromTheLinksFolder) {
  tree.writeFile("target", "");
  // The link text is the bare name, which must be joined to the link's folder and not to the
  // current directory.
  tree.makeLink("target", "rel.lnk");
  std::string target;
  EXPECT_EQ(resolve(tree.path("rel.lnk"), target), kErrorSuccess);
  EXPECT_EQ(target, tree.path("target"));
}

TEST_F(Shortcut, FailuresGiveWindowsErrors) {
  tree.writeFile("plain.lnk", "not a link");
  tree.makeLink(tree.path("gone"), "dangling.lnk");
  std::string target = "unchanged";
  EXPECT_EQ(resolve(tree.path("none.lnk"), target), kErrorFileNotFound);
  EXPECT_EQ(resolve(tree.path("none/x.lnk"), target), kErrorPathNotFound);
  // The link itself exists; the error is about its target, so resolving includes a check that the
  // target is there.
  EXPECT_EQ(resolve(tree.path("dangling.lnk"), target), kErrorFileNotFound);
  EXPECT_EQ(resolve(tree.path("plain.lnk"), target), kErrorInvalidParameter);
  // The target t does not exist either, but the error reported is that of the link's missing
  // folder.
  EXPECT_EQ(CreateShortcut(Wide(tree.path("t")).c_str(), Wide(tree.path("none/x.lnk")).c_str()), kErrorPathNotFound);
}

}  // namespace
