// CFilePath on a real temporary tree with Linux paths: joining, cutting,
// folders, deleting (read-only files, links), copying, read-only, shortcuts,
// default folders, relative paths, UTF-16 names, and the error codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "../../platform/TempTree.h"
#include "client/Entry.h"
#include "hostbridge/FilePath.h"
#include "hostbridge/FileStatistics.h"
#include "hostframework/Control.h"
#include "hostframework/StandIn.h"
#include "platform/FileApi.h"
#include "platform/Registry.h"

namespace {

using testing_support::Environment;
using testing_support::TempTree;
using testing_support::Wide;
using vantrel::kro::gen::CError;
using vantrel::kro::gen::CFilePath;
using vantrel::kro::gen::DefaultPaths;
using vantrel::kro::gen::FileSpecPlus;
using vantrel::kro::gen::String;

// codeOf returns this when the operation ends without a CError, so a CError carrying code 0 would
// look like success.
constexpr int32_t kNoError = 0;

// One host serves the whole test program: gtest runs SetUp before the first test and TearDown
// after the last. The initializer of kHost registers the object before main starts, and gtest then
// owns it and deletes it.
class HostEnvironment : public ::testing::Environment {
 public:
  // The fatal assertion matters: when global set-up fails this way, gtest does not run the tests,
  // so none of them works on a host that did not start.
  void SetUp() override { ASSERT_TRUE(VexlinkHttpInitialize(standinLookup)); }
  void TearDown() override { VexlinkHttpTerminate(); }
};

::testing::Environment* const kHost = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Test texts are written as UTF-8 and go in through the constructor for 16-bit units, so nearly
// every test here also exercises that conversion; text() converts back for the comparison. The
// Wide temporary lives only until the end of this expression.
CFilePath path(const std::string& utf8) { return CFilePath(Wide(utf8).c_str()); }
std::string text(const CFilePath& p) { return p.GetUTF8String(); }

// The CError code an operation throws, or kNoError.
int32_t codeOf(const std::function<void()>& operation) {
  // Only CError becomes a number. An exception of another type passes through and gtest reports it
  // as a failure of the test.
  try {
    operation();
  } catch (const CError& error) {
    // Codes come in two kinds in these tests: CError constants such as kNotAFolder, and system
    // errors, which most operations negate but Exists passes on with their own sign.
    return error.GetCode();
  }
  return kNoError;
}

// Gives each test its own temporary tree and checks afterwards that no host object is left over.
class FilePath : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are destroyed, so paths held there no longer count. A
  // CFilePath kept as a fixture member would still exist at this point and could be counted as a
  // leftover.
  void TearDown() override {
    EXPECT_EQ(standin::liveObjectsTotal(), 0) << "host objects left: " << standin::liveObjectsReport();
  }
  // Puts the relative name below the root of this test's tree; at("") gives the root itself.
  CFilePath at(const std::string& relative) const { return path(tree.path(relative)); }

  TempTree tree;
};

// The name becomes the suffix of the generated test, so it must be unique within the table and
// hold only characters gtest accepts in test names.
struct AppendCase {
  const char* name;
  const char* base;
  const char* child;
  const char* joined;
};

// Deriving from FilePath as well gives the table cases the check for leftover host objects.
class FilePathAppend : public FilePath, public ::testing::WithParamInterface<AppendCase> {};

// At most one delimiter of the child is dropped and nothing else is normalised: "/x/a/" with "//b"
// gives "/x/a//b". An empty child still leaves the base ending in a delimiter.
TEST_P(FilePathAppend, JoinsWithExactlyOneDelimiter) {
  CFilePath p = path(GetParam().base);
  CFilePath& result = p.Append(Wide(GetParam().child).c_str());
  // Append changes the path in place and returns that same object, not a copy.
  EXPECT_EQ(&result, &p);
  EXPECT_EQ(text(p), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilePathAppend,
                         ::testing::Values(AppendCase{"BaseHasDelimiter", "/x/a/", "b", "/x/a/b"},
                                           AppendCase{"BothHaveDelimiter", "/x/a/", "/b", "/x/a/b"},
                                           AppendCase{"NeitherHasDelimiter", "/x/a", "b", "/x/a/b"},
                                           AppendCase{"ChildHasDelimiter", "/x/a", "/b", "/x/a/b"},
                                           AppendCase{"OnlyOneDelimiterDropped", "/x/a/", "//b", "/x/a//b"},
                                           AppendCase{"EmptyChildAddsDelimiter", "/x/a", "", "/x/a/"},
                                           AppendCase{"EmptyChildKeepsDelimiter", "/x/a/", "", "/x/a/"},
                                           AppendCase{"ChildWithFolders", "/x", "b/c/", "/x/b/c/"},
                                           AppendCase{"NonAscii", "/x/\xC3\x9C", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                                      "/x/\xC3\x9C/\xE6\x97\xA5\xE6\x9C\xAC.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With true as second argument, Append adds "~" until the name is free. Here x is a file and x~ a
// folder, so both kinds count as taken and the search goes x, x~, x~~.
TEST_F(FilePath, AppendUniqueAddsTildesWhileTheNameIsTaken) {
  tree.writeFile("x", "");
  tree.makeFolder("x~");
  CFilePath p = at("");
  p.Append("x", true);
  EXPECT_EQ(text(p), tree.path("x~~"));
  // Nothing is called y, so the name stays as given, without a tilde.
  CFilePath free = at("");
  free.Append("y", true);
  EXPECT_EQ(text(free), tree.path("y"));
}

// This failure is a std::out_of_range and not a CError, so codeOf would not turn it into a number.
TEST_F(FilePath, AppendToAnEmptyPathIsOutOfRange) {
  CFilePath empty;
  EXPECT_THROW(empty.Append("b"), std::out_of_range);
}

// In each row parent followed by leaf gives the original path again; a new row should keep to
// that.
struct CutCase {
  const char* name;
  const char* path;
  const char* parent;
  const char* leaf;
};

class FilePathCut : public FilePath, public ::testing::WithParamInterface<CutCase> {};

// A delimiter at the very end is no place to cut, so "/x/a/b/" splits into "/x/a/" and "b/". For
// "/" the only delimiter is that last one, which leaves the parent empty and the whole path as
// leaf.
TEST_P(FilePathCut, ParentAndLeafSplitAtTheLastInnerDelimiter) {
  const CFilePath p = path(GetParam().path);
  EXPECT_EQ(text(p.Parent()), GetParam().parent);
  EXPECT_EQ(text(p.GetLeafName()), GetParam().leaf);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilePathCut,
                         ::testing::Values(CutCase{"TrailingDelimiterPassedOver", "/x/a/b/", "/x/a/", "b/"},
                                           CutCase{"File", "/x/a/b", "/x/a/", "b"}, CutCase{"TopLevel", "/a", "/", "a"},
                                           CutCase{"Root", "/", "", "/"}, CutCase{"NoDelimiter", "name", "", "name"},
                                           CutCase{"Relative", "dir/name", "dir/", "name"},
                                           CutCase{"Empty", "", "", ""},
                                           CutCase{"NonAscii", "/x/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80/",
                                                   "/x/\xC3\xA9t\xC3\xA9/", "\xF0\x9F\x98\x80/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilePath, ExistsAndIsFolder) {
  tree.writeFile("file", "x");
  tree.makeFolder("folder");
  EXPECT_TRUE(at("file").Exists());
  EXPECT_FALSE(at("file").IsFolder());
  EXPECT_TRUE(at("folder").Exists());
  EXPECT_TRUE(at("folder/").IsFolder());
  EXPECT_FALSE(at("none").Exists());
  // A missing parent, or a file standing where a parent folder should be, is an ordinary "no" and
  // must not throw.
  EXPECT_FALSE(at("none/deeper").Exists());
  EXPECT_FALSE(at("file/under").Exists());
  EXPECT_FALSE(at("none").IsFolder());
}

TEST_F(FilePath, ExistsThrowsUnexpectedFailuresAsTheSystemError) {
  // The first argument is the target and the second the link, so the two links point at each other
  // and resolving either one has no end.
  tree.makeLink(tree.path("loopB"), "loopA");
  tree.makeLink(tree.path("loopA"), "loopB");
  // The name behind loopA forces the system to resolve the link. The system error arrives here
  // with its own sign, unlike the negated codes of Delete or CopyFile.
  EXPECT_EQ(codeOf([&] { at("loopA/x").Exists(); }), static_cast<int32_t>(platform::kErrorCantResolveFilename));
  // 300 bytes exceed the 255 that common Linux file systems allow for one name.
  EXPECT_EQ(codeOf([&] { at(std::string(300, 'n')).Exists(); }), static_cast<int32_t>(platform::kErrorFilenameTooLong));
}

TEST_F(FilePath, CreateFolderMakesMissingParents) {
  // Neither new1 nor new2 exists yet, so a single call has to create both levels.
  CFilePath p = at("new1/new2");
  EXPECT_TRUE(p.CreateFolder());
  EXPECT_TRUE(tree.isFolder("new1"));
  EXPECT_TRUE(tree.isFolder("new1/new2"));
  // CreateFolder also changes the path it is called on, which now ends in a delimiter.
  EXPECT_EQ(text(p), tree.path("new1/new2/"));
  // A folder that is already there counts as success, so the call can be repeated.
  EXPECT_TRUE(p.CreateFolder());
}

// The current folder belongs to the whole process. It is therefore set back before the results are
// checked, and the answer of CreateFolder is kept in a local until then.
TEST_F(FilePath, CreateFolderOfARelativePathStartsAtTheCurrentFolder) {
  const std::string previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(tree.path().c_str()), 0);
  CFilePath p = path("rel1/rel2");
  const bool created = p.CreateFolder();
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_TRUE(created);
  EXPECT_TRUE(tree.isFolder("rel1/rel2"));
}

TEST_F(FilePath, CreateFolderErrors) {
  tree.writeFile("file", "x");
  EXPECT_EQ(codeOf([&] { at("file").CreateFolder(); }), CError::kNotAFolder);
  // A file in the middle of the path gives the same code as a file at its end.
  EXPECT_EQ(codeOf([&] { at("file/sub").CreateFolder(); }), CError::kNotAFolder);
  EXPECT_EQ(codeOf([] { CFilePath().CreateFolder(); }), CError::kInvalidArgument);
}

TEST_F(FilePath, CreateFolderReturnsAFailedCreateWithoutThrowing) {
  // /proc exists but takes no new folders.
  CFilePath p = path("/proc/vexlink-test-folder");
  // Starts as true, so the false checked below must have come from CreateFolder and not from a
  // call that threw before assigning.
  bool created = true;
  EXPECT_EQ(codeOf([&] { created = p.CreateFolder(); }), kNoError);
  EXPECT_FALSE(created);
}

// The expected list comes from directory_iterator, since the order is whatever the system gives
// and cannot be written down in the test.
TEST_F(FilePath, FolderContentsListFilesAndFoldersInSystemOrder) {
  tree.makeFolder("folder");
  tree.writeFile("folder/file.txt", "x");
  tree.makeFolder("folder/sub");
  CFilePath folder = at("folder");
  const std::vector<CFilePath> items = folder.GetFolderContents();
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(tree.path("folder"))) {
    const std::string name = entry.path().filename();
    // Folders are listed with a delimiter at the end and files without one, so a caller can tell
    // them apart by text.
    expected.push_back(tree.path("folder/" + name) + (name == "sub" ? "/" : ""));
  }
  std::vector<std::string> got;
  for (const CFilePath& item : items) got.push_back(text(item));
  EXPECT_EQ(got, expected);
  // Comparing two lists would also succeed if both were empty; the count rules that out.
  EXPECT_EQ(got.size(), 2u);
  // Listing adds the missing delimiter to the folder path itself.
  EXPECT_EQ(text(folder), tree.path("folder/"));
}

TEST_F(FilePath, FolderContentsKeepUtf16Names) {
  const std::string umlaut =
      "\xC3\x9C"
      "ber";
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
  tree.makeFolder(umlaut);
  tree.writeFile(japanese, "x");
  std::vector<std::string> got;
  for (const CFilePath& item : at("").GetFolderContents()) got.push_back(text(item));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{tree.path(umlaut) + "/", tree.path(japanese)}));
}

TEST_F(FilePath, FolderContentsErrors) {
  tree.writeFile("file", "x");
  EXPECT_EQ(codeOf([&] { at("none").GetFolderContents(); }), CError::kDoesNotExist);
  EXPECT_EQ(codeOf([&] { at("file").GetFolderContents(); }), CError::kNotAFolder);
  // Existence is checked first, and the empty path does not exist.
  EXPECT_EQ(codeOf([] { CFilePath().GetFolderContents(); }), CError::kDoesNotExist);
}

TEST_F(FilePath, DeleteRemovesAFileAndAnswersFalseWhenNothingIsThere) {
  tree.writeFile("file", "x");
  EXPECT_TRUE(at("file").Delete());
  EXPECT_FALSE(tree.exists("file"));
  // Deleting something that is not there answers false and does not throw.
  EXPECT_FALSE(at("file").Delete());
}

TEST_F(FilePath, DeleteRemovesAWholeTreeClearingReadOnly) {
  tree.makeFolder("top/mid/low");
  tree.writeFile("top/a", "1");
  tree.writeFile("top/mid/b", "2");
  tree.writeFile("top/mid/low/c", "3");
  // The read-only file lies below the top level, so the clearing asked for by Delete(true) has to
  // reach into subfolders.
  tree.makeReadOnly("top/mid/b");
  EXPECT_TRUE(at("top").Delete(true));
  EXPECT_FALSE(tree.exists("top"));
}

TEST_F(FilePath, DeleteWithoutClearingStopsAtAReadOnlyFile) {
  tree.makeFolder("top");
  tree.writeFile("top/locked", "1");
  tree.makeReadOnly("top/locked");
  // The refusal for the inner file ends the deletion of the folder with an exception carrying the
  // negated system error, not with false.
  EXPECT_EQ(codeOf([&] { at("top").Delete(false); }), -static_cast<int32_t>(platform::kErrorAccessDenied));
  EXPECT_EQ(tree.read("top/locked"), "1");
  EXPECT_EQ(codeOf([&] { at("top/locked").Delete(false); }), -static_cast<int32_t>(platform::kErrorAccessDenied));
}

// Covers a link as the deleted path itself and links met inside a deleted folder. In both cases
// the link goes and its target stays.
TEST_F(FilePath, DeleteNeverFollowsALinkOutOfTheTree) {
  // A second tree, so that following a link would destroy something the test can still look at
  // afterwards.
  TempTree outside;
  outside.writeFile("precious", "keep");
  tree.makeFolder("top");
  tree.makeLink(outside.path(), "top/link-to-folder");
  tree.makeLink(outside.path("precious"), "top/link-to-file");
  tree.makeLink(outside.path(), "direct-link");
  // The path names a link to a folder. Treating it as a folder would empty the outside tree.
  EXPECT_TRUE(at("direct-link").Delete(true));
  EXPECT_TRUE(at("top").Delete(true));
  EXPECT_FALSE(tree.exists("top"));
  EXPECT_FALSE(tree.exists("direct-link"));
  EXPECT_EQ(outside.read("precious"), "keep");
}

TEST_F(FilePath, DeleteRemovesNamesThatAreNotUtf8) {
  tree.makeFolder("top");
  // The byte FF occurs in no valid UTF-8 text, so this name has no regular UTF-16 form, yet the
  // folder can only go once this file is gone.
  tree.writeFile("top/raw\xFF", "x");
  EXPECT_TRUE(at("top").Delete());
  EXPECT_FALSE(tree.exists("top"));
}

TEST_F(FilePath, SetFileReadOnlySetsAndClears) {
  tree.writeFile("file", "x");
  CFilePath p = at("file");
  p.SetFileReadOnly(true);
  // Compares the whole attribute value rather than one bit, so read-only must be the sole
  // attribute reported.
  EXPECT_EQ(platform::GetFileAttributesW(Wide(tree.path("file")).c_str()), platform::kFileAttributeReadOnly);
  EXPECT_EQ(codeOf([&] { p.Delete(false); }), -static_cast<int32_t>(platform::kErrorAccessDenied));
  p.SetFileReadOnly(false);
  // Delete(false) succeeds only because the attribute was really cleared; the same call failed two
  // steps earlier.
  EXPECT_TRUE(p.Delete(false));
}

TEST_F(FilePath, SetFileReadOnlyErrors) {
  tree.makeFolder("folder");
  tree.writeFile("target", "x");
  // The link leads to an existing file, so neither the missing-file nor the folder answer applies
  // and the attribute change itself is what fails.
  tree.makeLink(tree.path("target"), "link");
  EXPECT_EQ(codeOf([&] { at("none").SetFileReadOnly(true); }), CError::kDoesNotExist);
  EXPECT_EQ(codeOf([&] { at("folder").SetFileReadOnly(true); }), CError::kFolderInvolved);
  // A failing attribute change is reported, not passed over.
  EXPECT_EQ(codeOf([&] { at("link").SetFileReadOnly(true); }), -static_cast<int32_t>(platform::kErrorNotSupported));
}

// An existing destination loses its old contents entirely: "old" becomes "new contents", with
// nothing of the former text kept.
TEST_F(FilePath, CopyFileCreatesOrReplacesTheDestination) {
  tree.writeFile("source", "new contents");
  tree.writeFile("existing", "old");
  at("source").CopyFile(at("existing"));
  at("source").CopyFile(at("fresh"));
  EXPECT_EQ(tree.read("existing"), "new contents");
  EXPECT_EQ(tree.read("fresh"), "new contents");
  // Comparing all names also shows that copying leaves no helper file behind.
  EXPECT_EQ(tree.names(), (std::vector<std::string>{"existing", "fresh", "source"}));
}

// A missing source has its own CError code, while a missing folder of the destination comes
// through as a negated system error.
struct CopyErrorCase {
  const char* name;
  const char* source;
  const char* destination;
  int32_t code;
};

class FilePathCopyError : public FilePath, public ::testing::WithParamInterface<CopyErrorCase> {};

// All rows start from the same tree. The unchanged list of names shows that a failed copy leaves
// no partial "copy" behind.
TEST_P(FilePathCopyError, ThrowsAndKeepsTheDestination) {
  tree.writeFile("source", "new");
  tree.writeFile("locked", "old");
  tree.makeReadOnly("locked");
  tree.makeFolder("folder");
  EXPECT_EQ(codeOf([&] { at(GetParam().source).CopyFile(at(GetParam().destination)); }), GetParam().code);
  EXPECT_EQ(tree.read("locked"), "old");
  EXPECT_EQ(tree.names(), (std::vector<std::string>{"folder", "locked", "source"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FilePathCopyError,
                         ::testing::Values(CopyErrorCase{"SourceMissing", "none", "copy", CError::kDoesNotExist},
                                           CopyErrorCase{"SourceFolder", "folder", "copy", CError::kFolderInvolved},
                                           CopyErrorCase{"DestinationFolder", "source", "folder",
                                                         CError::kFolderInvolved},
                                           CopyErrorCase{"DestinationReadOnly", "source", "locked",
                                                         -static_cast<int32_t>(platform::kErrorAccessDenied)},
                                           CopyErrorCase{"DestinationFolderMissing", "source", "none/copy",
                                                         -static_cast<int32_t>(platform::kErrorPathNotFound)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The values 3 and -1 lie just outside the accepted range at its two ends, so both the upper and
// the lower limit are tested.
TEST_F(FilePath, DefaultPathValueOutsideTheThreeThrows1521) {
  EXPECT_EQ(codeOf([] { CFilePath(static_cast<DefaultPaths>(3)); }), CError::kInvalidArgument);
  EXPECT_EQ(codeOf([] { CFilePath(static_cast<DefaultPaths>(-1)); }), CError::kInvalidArgument);
}

// These tests change environment variables and the registry, both of which are shared by the whole
// process.
class FilePathDefaults : public FilePath {
 protected:
  // Registry values would otherwise stay for later tests. The base TearDown is hidden by this
  // override and must be called by name, or the check for leftover host objects would be lost.
  void TearDown() override {
    platform::registry::clear();
    FilePath::TearDown();
  }
  Environment environment;
};

TEST_F(FilePathDefaults, ApplicationDataIsXdgDataHomeWithTheMakersFolder) {
  environment.set("XDG_DATA_HOME", tree.path("data").c_str());
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kUserApplicationData)), tree.path("data/Vantrel/"));
  // Constructing the default path creates the folder as a side effect; not even "data" existed
  // before.
  EXPECT_TRUE(tree.isFolder("data/Vantrel"));
}

TEST_F(FilePathDefaults, CommonFilesIsTheFirstXdgDataDirWithTheMakersFolder) {
  // The variable holds a list separated by colons, and only the part before the first colon is
  // used.
  environment.set("XDG_DATA_DIRS", (tree.path("common") + ":/usr/share").c_str());
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kCommonProgramFiles)), tree.path("common/Vantrel/"));
  EXPECT_TRUE(tree.isFolder("common/Vantrel"));
}

TEST_F(FilePathDefaults, WithoutAShellFolderTheRegistryCommonFilesFolderIsUsed) {
  // By the XDG rules the data folder falls back to a place below HOME, so both variables must be
  // absent before the registry is asked.
  environment.set("HOME", nullptr);
  environment.set("XDG_DATA_HOME", nullptr);
  // Clearing first makes sure that the value set next is the only one that can answer.
  platform::registry::clear();
  platform::registry::setString(platform::registry::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                "CommonFilesDir", tree.path("cf"));
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kUserApplicationData)), tree.path("cf/Vantrel/"));
  EXPECT_TRUE(tree.isFolder("cf/Vantrel"));
}

TEST_F(FilePathDefaults, DesktopIsTheShellDesktop) {
  environment.set("HOME", tree.path().c_str());
  // The desktop path gets no maker's folder added, unlike the two defaults above.
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kAllUsersDesktop)), tree.path("Desktop/"));
}

TEST_F(FilePathDefaults, WithoutHomeTheDesktopIsInTheRegistryAllUsersFolder) {
  environment.set("HOME", nullptr);
  tree.makeFolder("all users");
  platform::registry::clear();
  platform::registry::setString(platform::registry::Root::CurrentUser, "SOFTWARE\\Vantrel\\CommonFiles", "VantrelHome",
                                tree.path("all users"));
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kAllUsersDesktop)), tree.path("all users/Desktop/"));
  platform::registry::setString(platform::registry::Root::CurrentUser, "SOFTWARE\\Vantrel\\CommonFiles", "VantrelHome",
                                tree.path("missing folder"));
  EXPECT_EQ(text(CFilePath(vantrel::kro::gen::kAllUsersDesktop)), "/usr/share/Desktop/");
}

// The last field matters only where inside is true; other rows leave it empty.
struct RelativeCase {
  const char* name;
  const char* folder;
  const char* other;
  bool inside;
  const char* relative;
};

class FilePathRelative : public FilePath, public ::testing::WithParamInterface<RelativeCase> {};

// The folder must exist as a folder, which is why "file" and "none/" fail although their text
// matches. The other path need not exist: Dir/Sub/f.txt is not created here.
TEST_P(FilePathRelative, AnswersThePathInsideTheFolderByExactText) {
  tree.makeFolder("Dir/Sub");
  // A trap for a plain prefix test: "DirOther" starts with "Dir", but the match must end at a
  // delimiter, so it is not inside.
  tree.makeFolder("DirOther");
  tree.writeFile("file", "");
  // Filled beforehand to show that an answer of false leaves the output as it was.
  String<unsigned short> out(Wide("unchanged").c_str());
  const CFilePath other = at(GetParam().other);
  EXPECT_EQ(at(GetParam().folder).GetRelativePath(other, out), GetParam().inside);
  EXPECT_EQ(out.ConvertToUTF8().CStr(), std::string(GetParam().inside ? GetParam().relative : "unchanged"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FilePathRelative,
                         ::testing::Values(RelativeCase{"Inside", "Dir/", "Dir/Sub/f.txt", true, "Sub/f.txt"},
                                           RelativeCase{"FolderWithoutDelimiter", "Dir", "Dir/Sub/f.txt", true,
                                                        "Sub/f.txt"},
                                           RelativeCase{"TheFolderItself", "Dir/", "Dir/", true, ""},
                                           // Linux names are case-sensitive: dir is not Dir.
                                           RelativeCase{"OtherLetterCase", "Dir/", "dir/Sub/f.txt", false, ""},
                                           RelativeCase{"AnotherFolder", "Dir/", "DirOther/f.txt", false, ""},
                                           RelativeCase{"NameThatOnlyStartsAlike", "Dir", "DirOther/f.txt", false, ""},
                                           RelativeCase{"NotAFolder", "file", "file/x", false, ""},
                                           RelativeCase{"MissingFolder", "none/", "none/x", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilePath, CreateAliasAddsLnkAndResolveAliasReadsIt) {
  tree.makeFolder("x");
  tree.writeFile("target \xC3\xA9", "t");
  const CFilePath target = at("target \xC3\xA9");
  target.CreateAlias(at("x/link"));
  struct stat status;
  // lstat looks at the link itself; stat would follow it and describe the target.
  ASSERT_EQ(lstat(tree.path("x/link.lnk").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  CFilePath link = at("x/link");
  // Resolving replaces the path in place. The name works without ".lnk", as here, and with it, as
  // below.
  link.ResolveAlias();
  EXPECT_EQ(text(link), tree.path("target \xC3\xA9"));
  CFilePath named = at("x/link.lnk");
  named.ResolveAlias();
  EXPECT_EQ(text(named), tree.path("target \xC3\xA9"));
}

TEST_F(FilePath, ShortcutFailuresThrowTheNegatedSystemError) {
  tree.writeFile("plain.lnk", "not a shortcut");
  CFilePath missing = at("missing");
  EXPECT_EQ(codeOf([&] { missing.ResolveAlias(); }), -static_cast<int32_t>(platform::kErrorFileNotFound));
  EXPECT_EQ(text(missing), tree.path("missing"));
  CFilePath plain = at("plain");
  EXPECT_EQ(codeOf([&] { plain.ResolveAlias(); }), -static_cast<int32_t>(platform::kErrorInvalidParameter));
  EXPECT_EQ(codeOf([&] { at("plain.lnk").CreateAlias(at("none/link")); }),
            -static_cast<int32_t>(platform::kErrorPathNotFound));
}

TEST_F(FilePath, ConstructorsMakeTheSamePath) {
  const std::string utf8 = tree.path("\xC3\xA9t\xC3\xA9");
  const CFilePath fromUtf16 = path(utf8);
  // On Linux wchar_t has 32 bits, so U+1F600 is one character here. It needs two units in UTF-16
  // and the four bytes F0 9F 98 80 in the UTF-8 result.
  const CFilePath fromWide(std::wstring(L"/tmp/\u00E9t\u00E9 \U0001F600"));
  const FileSpecPlus<unsigned short> fileSpec(Wide(utf8).c_str());
  const CFilePath fromFileSpec(fileSpec);
  CFilePath copy(fromUtf16);
  CFilePath assigned;
  // Assigns to a path that was null until now, which is a different route from copy construction.
  assigned = fromFileSpec;
  EXPECT_EQ(text(fromUtf16), utf8);
  EXPECT_EQ(text(fromWide), "/tmp/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(text(fromFileSpec), utf8);
  EXPECT_EQ(text(copy), utf8);
  EXPECT_EQ(text(assigned), utf8);
  EXPECT_EQ(fromUtf16.GetLocalString(), utf8);
  EXPECT_TRUE(CFilePath().IsNull());
}

TEST_F(FilePath, CopiesAreIndependent) {
  CFilePath a = path("/x/a");
  CFilePath b(a);
  // Append works in place, so text shared between the two paths would show up as a change in a.
  b.Append("b");
  EXPECT_EQ(text(a), "/x/a");
  EXPECT_EQ(text(b), "/x/a/b");
}

TEST_F(FilePath, FileStatisticsOfAHostPath) {
  tree.writeFile("file", "123456");
  const plt::CFileStatistics stats(at("file"));
  EXPECT_EQ(stats.GetFileSize(), 6u);
  // The statistics report a missing file with their own exception type, also when built from a
  // CFilePath.
  EXPECT_THROW(plt::CFileStatistics(at("none")), plt::CFileStatistics::InvalidFileName);
}

}  // namespace
