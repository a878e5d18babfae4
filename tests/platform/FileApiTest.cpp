// The wide-character file stand-ins on a real temporary tree: attributes,
// Windows error numbers, read-only rules, links, copying and searching.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>

#include <set>

#include "TempTree.h"
#include "platform/FileApi.h"

namespace {

using namespace platform;
using testing_support::TempTree;
using testing_support::Wide;

// googletest builds a new fixture object for each test, so every test starts with its own tree and
// names can repeat between tests.
class FileApi : public ::testing::Test {
 protected:
  // The returned Wide is a temporary: its c_str() lasts until the end of the full expression, long
  // enough for the call it is passed to but not for keeping the pointer.
  Wide at(const std::string& relative) const { return Wide(tree.path(relative)); }
  uint32_t attributes(const std::string& relative) const { return GetFileAttributesW(at(relative).c_str()); }

  TempTree tree;
};

TEST_F(FileApi, AttributesTellFilesFoldersAndReadOnlyFiles) {
  tree.writeFile("file", "x");
  tree.makeFolder("folder");
  tree.writeFile("locked", "x");
  tree.makeReadOnly("locked");
  EXPECT_EQ(attributes("file"), kFileAttributeNormal);
  EXPECT_EQ(attributes("folder"), kFileAttributeDirectory);
  EXPECT_EQ(attributes("folder/"), kFileAttributeDirectory);
  // The comparison is exact: read-only replaces the normal attribute and is not combined with it.
  EXPECT_EQ(attributes("locked"), kFileAttributeReadOnly);
}

// The error tells which part of the path failed: a missing last name in an existing folder gives
// kErrorFileNotFound, a missing or unusable folder before it gives kErrorPathNotFound. The name
// field becomes part of the test's name, so it may hold only letters, digits and underscores.
struct MissingCase {
  const char* name;
  const char* relative;
  uint32_t error;
};

class FileApiMissing : public FileApi, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(FileApiMissing, MissingItemsGiveTheWindowsError) {
  tree.writeFile("file", "x");
  tree.makeFolder("folder");
  // Cleared first so that an error left by an earlier call cannot pass for the one expected here.
  SetLastError(0);
  EXPECT_EQ(attributes(GetParam().relative), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileApiMissing,
                         ::testing::Values(MissingCase{"FileInExistingFolder", "folder/none", kErrorFileNotFound},
                                           MissingCase{"FolderMissing", "none/file", kErrorPathNotFound},
                                           MissingCase{"ThroughAFile", "file/x", kErrorPathNotFound},
                                           MissingCase{"FileWithTrailingDelimiter", "file/", kErrorPathNotFound}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileApi, EmptyPathIsPathNotFound) {
  const unsigned short empty[] = {0};
  EXPECT_EQ(GetFileAttributesW(empty), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

// The directory bit comes from the target, so a dangling link has the reparse bit alone and is
// still not an error. On POSIX a trailing slash makes even lstat follow the link, so "link/" would
// look like a plain folder if the path were passed on as given.
TEST_F(FileApi, LinkIsReportedAsItselfEvenWithTrailingDelimiter) {
  tree.makeFolder("target");
  tree.makeLink(tree.path("target"), "link");
  tree.makeLink(tree.path("gone"), "dangling");
  EXPECT_EQ(attributes("link"), kFileAttributeReparsePoint | kFileAttributeDirectory);
  EXPECT_EQ(attributes("link/"), kFileAttributeReparsePoint | kFileAttributeDirectory);
  EXPECT_EQ(attributes("dangling"), kFileAttributeReparsePoint);
}

TEST_F(FileApi, CreateDirectoryReportsExistingAndMissingParent) {
  EXPECT_TRUE(CreateDirectoryW(at("new").c_str()));
  EXPECT_TRUE(tree.isFolder("new"));
  EXPECT_FALSE(CreateDirectoryW(at("new").c_str()));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  // The missing parent is reported, not created along the way.
  EXPECT_FALSE(CreateDirectoryW(at("none/new").c_str()));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST_F(FileApi, RemoveDirectoryRefusesFullFoldersAndFiles) {
  tree.makeFolder("full");
  tree.writeFile("full/file", "x");
  tree.writeFile("file", "x");
  EXPECT_FALSE(RemoveDirectoryW(at("full").c_str()));
  EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
  EXPECT_FALSE(RemoveDirectoryW(at("file").c_str()));
  EXPECT_EQ(GetLastError(), kErrorDirectory);
  tree.makeFolder("empty");
  EXPECT_TRUE(RemoveDirectoryW(at("empty/").c_str()));
  EXPECT_FALSE(tree.exists("empty"));
}

TEST_F(FileApi, RemoveDirectoryOfALinkRemovesOnlyTheLink) {
  tree.makeFolder("target");
  tree.writeFile("target/kept", "x");
  tree.makeLink(tree.path("target"), "link");
  // Linux rmdir refuses a symbolic link, so this case needs handling of its own. The file kept in
  // the target shows that the removal did not pass through the link.
  EXPECT_TRUE(RemoveDirectoryW(at("link/").c_str()));
  EXPECT_FALSE(tree.exists("link"));
  EXPECT_EQ(tree.read("target/kept"), "x");
}

// POSIX unlink checks permission on the containing folder, not on the file, and would delete a
// read-only file; the Windows rule needs a separate check. A folder gives the same access error,
// while a missing file gives kErrorFileNotFound.
TEST_F(FileApi, DeleteFileRefusesReadOnlyFilesAndFolders) {
  tree.writeFile("locked", "x");
  tree.makeReadOnly("locked");
  tree.makeFolder("folder");
  EXPECT_FALSE(DeleteFileW(at("locked").c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(tree.exists("locked"));
  EXPECT_FALSE(DeleteFileW(at("folder").c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(DeleteFileW(at("none").c_str()));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(FileApi, DeleteFileOfALinkKeepsTheTarget) {
  tree.writeFile("target", "x");
  tree.makeLink(tree.path("target"), "link");
  EXPECT_TRUE(DeleteFileW(at("link").c_str()));
  EXPECT_FALSE(tree.exists("link"));
  EXPECT_EQ(tree.read("target"), "x");
}

TEST_F(FileApi, ReadOnlyAttributeSetsAndClearsWritePermission) {
  tree.writeFile("file", "x");
  ASSERT_TRUE(SetFileAttributesW(at("file").c_str(), kFileAttributeReadOnly));
  EXPECT_EQ(attributes("file"), kFileAttributeReadOnly);
  ASSERT_TRUE(SetFileAttributesW(at("file").c_str(), kFileAttributeNormal));
  EXPECT_EQ(attributes("file"), kFileAttributeNormal);
  // Deletion succeeds only because the read-only attribute was cleared, as DeleteFileW refuses
  // locked files.
  EXPECT_TRUE(DeleteFileW(at("file").c_str()));
}

// POSIX chmod follows links and would change the target instead, so the call must fail and leave
// the target's attributes as they were.
TEST_F(FileApi, SetAttributesOfALinkIsNotSupported) {
  tree.writeFile("target", "x");
  tree.makeLink(tree.path("target"), "link");
  EXPECT_FALSE(SetFileAttributesW(at("link").c_str(), kFileAttributeReadOnly));
  EXPECT_EQ(GetLastError(), kErrorNotSupported);
  EXPECT_EQ(attributes("target"), kFileAttributeNormal);
}

TEST_F(FileApi, CopyReplacesTheDestinationAndKeepsReadOnly) {
  tree.writeFile("source", "new contents");
  tree.writeFile("copy", "old");
  ASSERT_TRUE(CopyFileW(at("source").c_str(), at("copy").c_str(), false));
  EXPECT_EQ(tree.read("copy"), "new contents");
  tree.makeReadOnly("source");
  ASSERT_TRUE(CopyFileW(at("source").c_str(), at("second").c_str(), false));
  EXPECT_EQ(attributes("second"), kFileAttributeReadOnly);
  // The whole listing is compared, so a leftover working file from either copy would fail the
  // test.
  EXPECT_EQ(tree.names(), (std::vector<std::string>{"copy", "second", "source"}));
}

struct CopyFailure {
  const char* name;
  const char* source;
  const char* destination;
  bool failIfExists;
  uint32_t error;
};

class FileApiCopyFailure : public FileApi, public ::testing::WithParamInterface<CopyFailure> {};

// Each case runs on the same four items and checks contents and names afterwards, so a failed copy
// may neither truncate an existing destination nor leave a new file behind.
TEST_P(FileApiCopyFailure, FailedCopyLeavesTheDestinationAlone) {
  tree.writeFile("source", "new");
  tree.writeFile("existing", "old");
  tree.writeFile("locked", "old");
  tree.makeReadOnly("locked");
  tree.makeFolder("folder");
  EXPECT_FALSE(CopyFileW(at(GetParam().source).c_str(), at(GetParam().destination).c_str(), GetParam().failIfExists));
  EXPECT_EQ(GetLastError(), GetParam().error);
  EXPECT_EQ(tree.read("existing"), "old");
  EXPECT_EQ(tree.read("locked"), "old");
  EXPECT_EQ(tree.names(), (std::vector<std::string>{"existing", "folder", "locked", "source"}));
}

// failIfExists decides between two refusals: when true, an existing destination gives
// kErrorFileExists; when false, replacing is allowed, but a read-only file or a folder still gives
// kErrorAccessDenied. In the first three rows the source is at fault, and "existing" must keep its
// old text although it could be replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileApiCopyFailure,
    ::testing::Values(CopyFailure{"MissingSource", "none", "existing", false, kErrorFileNotFound},
                      CopyFailure{"SourceFolderMissing", "none/x", "existing", false, kErrorPathNotFound},
                      CopyFailure{"SourceIsFolder", "folder", "existing", false, kErrorAccessDenied},
                      CopyFailure{"DestinationExists", "source", "existing", true, kErrorFileExists},
                      CopyFailure{"DestinationReadOnly", "source", "locked", false, kErrorAccessDenied},
                      CopyFailure{"DestinationIsFolder", "source", "folder", false, kErrorAccessDenied},
                      CopyFailure{"DestinationFolderMissing", "source", "none/x", false, kErrorPathNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileApi, ReadErrorDuringCopyKeepsTheOldDestination) {
  // Reading /proc/self/mem at offset 0 fails: a copy that breaks mid-way.
  tree.writeFile("existing", "old");
  // An absolute path outside the tree, so it bypasses at(). Opening it succeeds and only the read
  // fails, which puts the error at a point where a copy writing straight into the destination
  // would already have emptied it.
  const Wide source("/proc/self/mem");
  EXPECT_FALSE(CopyFileW(source.c_str(), at("existing").c_str(), false));
  EXPECT_EQ(GetLastError(), kErrorIoDevice);
  EXPECT_EQ(tree.read("existing"), "old");
  EXPECT_EQ(tree.names(), std::vector<std::string>{"existing"});
}

// Collects the matches in a set, so the folder's listing order does not matter. When nothing
// matches it returns an empty set and stores the error in firstError, which stays untouched when
// the search succeeds.
std::set<std::string> findAll(const std::string& pattern, uint32_t* firstError = nullptr) {
  std::set<std::string> names;
  FindDataW data;
  FindHandle search = FindFirstFileW(Wide(pattern).c_str(), &data);
  if (!search) {
    if (firstError) *firstError = GetLastError();
    return names;
  }
  // FindFirstFileW has already filled data with the first match, so the name is stored before
  // asking for the next; a plain while loop would lose it.
  do names.insert(utf16ToUtf8(data.fileName));
  while (FindNextFileW(search, &data));
  // FindNextFileW returns false both at the end and on failure, and only the error tells them
  // apart. It is read before FindClose, which might change it.
  EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
  EXPECT_TRUE(FindClose(search));
  return names;
}

TEST_F(FileApi, FindListsFolderWithDotEntries) {
  tree.writeFile("a.txt", "");
  tree.makeFolder("sub");
  EXPECT_EQ(findAll(tree.path("*")), (std::set<std::string>{".", "..", "a.txt", "sub"}));
}

struct PatternCase {
  const char* name;
  const char* pattern;
  std::set<std::string> found;
};

class FileApiPattern : public FileApi, public ::testing::WithParamInterface<PatternCase> {};

// Patterns cover the entire name: "*.txt" finds a.txt but not x.txt.bak, and "ab?" finds abc and
// abd but not ABC.
TEST_P(FileApiPattern, WildcardsMatchWholeNamesWithExactCase) {
  for (const char* name : {"abc", "abd", "ABC", "a.txt", "b.txt", "x.txt.bak", "star*name"}) tree.writeFile(name, "");
  EXPECT_EQ(findAll(tree.path(GetParam().pattern)), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Patterns, FileApiPattern,
                         ::testing::Values(PatternCase{"Suffix", "*.txt", {"a.txt", "b.txt"}},
                                           PatternCase{"OneCharacter", "ab?", {"abc", "abd"}},
                                           PatternCase{"ExactCase", "A*", {"ABC"}},
                                           PatternCase{"Middle", "x*bak", {"x.txt.bak"}},
                                           PatternCase{"LiteralStarMatchesItself", "star*", {"star*name"}},
                                           PatternCase{"NoWildcardNamesOneItem", "abc", {"abc"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that exists but holds no match gives kErrorFileNotFound, for a wildcard and a plain
// name alike; kErrorPathNotFound is kept for a missing folder.
TEST_F(FileApi, FindWithoutMatchReportsTheWindowsError) {
  tree.writeFile("a", "");
  uint32_t error = 0;
  EXPECT_TRUE(findAll(tree.path("*.none"), &error).empty());
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_TRUE(findAll(tree.path("none/*"), &error).empty());
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_TRUE(findAll(tree.path("none"), &error).empty());
  EXPECT_EQ(error, kErrorFileNotFound);
}

TEST_F(FileApi, FindDescribesSizeTimesAndAttributes) {
  tree.writeFile("file", "12345");
  // The first entry is the access time, the second the modification time. They differ by 500 ns,
  // so taking the wrong one would end in 0 instead of 5.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.path("file").c_str(), times, 0), 0);
  FindDataW data;
  FindHandle search = FindFirstFileW(at("file").c_str(), &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attributes, kFileAttributeNormal);
  // 2001-09-09 01:46:40 UTC and 500 ns (5 units of 100 ns).
  EXPECT_EQ(data.lastWriteTime, 126444736000000005ull);
  EXPECT_EQ(data.fileName, u"file");
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
  FindClose(search);
}

TEST_F(FileApi, NonAsciiAndNonUtf8NamesRoundTrip) {
  const std::string accented = "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5.txt";
  // The byte 0xFF never occurs in valid UTF-8, so this name cannot be converted to UTF-16 in the
  // ordinary way.
  const std::string notUtf8 = "raw\xFF";
  tree.writeFile(accented, "a");
  tree.writeFile(notUtf8, "b");
  FindDataW data;
  FindHandle search = FindFirstFileW(at("*").c_str(), &data);
  ASSERT_NE(search, nullptr);
  std::vector<std::u16string> found;
  do found.push_back(data.fileName);
  while (FindNextFileW(search, &data));
  FindClose(search);
  EXPECT_NE(std::find(found.begin(), found.end(), u"r\u00E9sum\u00E9 \u65E5.txt"), found.end());
  // The name read from the folder deletes the file it came from.
  const std::u16string raw = u"raw\xDCFF";
  // The stray byte appears as a lone low surrogate, 0xDC00 + 0xFF = 0xDCFF, which valid UTF-8 text
  // cannot produce. utf16ToUtf8 must turn it back into the single byte 0xFF, or the deletion below
  // would look for another name.
  ASSERT_NE(std::find(found.begin(), found.end(), raw), found.end());
  EXPECT_TRUE(DeleteFileW(Wide(tree.path(utf16ToUtf8(raw))).c_str()));
  EXPECT_EQ(tree.names(), std::vector<std::string>{accented});
}

// Two sources are mixed on purpose: the size is the target's 7 bytes, while the attributes are the
// link's own. The size of the link itself would be the length of the path it stores.
TEST_F(FileApi, FindThroughALinkDescribesTheTargetSize) {
  tree.writeFile("target", "1234567");
  tree.makeLink(tree.path("target"), "link");
  FindDataW data;
  FindHandle search = FindFirstFileW(at("link").c_str(), &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.size, 7u);
  EXPECT_EQ(data.attributes, kFileAttributeReparsePoint);
  FindClose(search);
}

TEST(FileTime, ConvertsUnixTimes) {
  // The Unix epoch lies 11644473600 seconds after the start of 1601, and each second has
  // 10,000,000 units of 100 ns, which gives 116444736000000000.
  EXPECT_EQ(fileTimeFromUnix(0, 0), 116444736000000000ull);
  EXPECT_EQ(fileTimeFromUnix(-11644473600LL, 0), 0u);
  // One second before 1601 stays at 0; the unsigned result would otherwise wrap round to a date
  // far in the future.
  EXPECT_EQ(fileTimeFromUnix(-11644473601LL, 0), 0u);
}

}  // namespace
