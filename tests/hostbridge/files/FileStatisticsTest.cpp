// File statistics: the 64-bit size and its low word, times, wildcards
// describing the first match, and the exception for a missing file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../platform/TempTree.h"
#include "hostbridge/FileStatistics.h"
#include "platform/FileApi.h"

namespace {

using plt::CFileStatistics;
using testing_support::TempTree;
using testing_support::Wide;

// The short size keeps the lower 32 bits: 5000000000 - 4294967296 = 705032704.
TEST(FileStatistics, FileAbove4GiBGivesExactSizeAndLowWord) {
  TempTree tree;
  const int fd = open(tree.path("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate sets the length without writing data, so the file takes up hardly any disk space.
  ASSERT_EQ(ftruncate(fd, 5000000000LL), 0) << "the temporary file system cannot hold a sparse 5 GB file";
  close(fd);
  const CFileStatistics stats(Wide(tree.path("sparse")).c_str());
  EXPECT_EQ(stats.GetFileSize64(), 5000000000ull);
  EXPECT_EQ(stats.GetFileSize(), 705032704u);
}

TEST(FileStatistics, TimesAreFileTimes) {
  TempTree tree;
  tree.writeFile("file", "abc");
  // The first entry is the access time and the second the modification time, both in seconds since
  // 1970.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.path("file").c_str(), times, 0), 0);
  const CFileStatistics stats(Wide(tree.path("file")).c_str());
  EXPECT_EQ(stats.GetFileSize(), 3u);
  // File times count steps of 100 ns from the year 1601, which is 11644473600 s before 1970:
  // (1000000000 + 11644473600) * 10000000 = 126444736000000000.
  EXPECT_EQ(stats.GetLastWriteTime(), 126444736000000000ull);  // 2001-09-09 01:46:40 UTC
  // utimensat cannot set a creation time, so the test can only ask for a value other than zero.
  EXPECT_NE(stats.GetCreationTime(), 0u);
}

TEST(FileStatistics, WildcardDescribesTheFirstMatch) {
  TempTree tree;
  tree.writeFile("report-2024.txt", "12345");
  tree.writeFile("other.dat", "1");
  const CFileStatistics one(Wide(tree.path("report-*.txt")).c_str());
  EXPECT_EQ(one.GetFileSize(), 5u);

  // The second match has 7 bytes against 5, so describing the wrong file would show in the size.
  tree.writeFile("report-2025.txt", "1234567");
  platform::FindDataW first;
  // Which of two matches comes first depends on the file system, so the test asks the same search
  // for its first hit instead of assuming one.
  platform::FindHandle search = platform::FindFirstFileW(Wide(tree.path("report-*.txt")).c_str(), &first);
  ASSERT_NE(search, nullptr);
  platform::FindClose(search);
  const CFileStatistics two(Wide(tree.path("report-*.txt")).c_str());
  EXPECT_EQ(two.GetFileSize64(), first.size);
}

struct MissingCase {
  const char* name;
  const char* relative;
};

class FileStatisticsMissing : public ::testing::TestWithParam<MissingCase> {};

// Catching the base type by reference shows that callers who handle CError also get this error;
// the dynamic_cast then checks the concrete type.
TEST_P(FileStatisticsMissing, ThrowsInvalidFileNameCaughtAsCError) {
  TempTree tree;
  tree.writeFile("present", "x");
  try {
    CFileStatistics stats(Wide(tree.path(GetParam().relative)).c_str());
    // Reached only if the constructor accepted the path. FAIL records the failure and leaves the
    // test.
    FAIL() << "no exception";
  } catch (const vantrel::kro::gen::CError& error) {
    EXPECT_EQ(error.GetCode(), 1501);
    EXPECT_NE(dynamic_cast<const CFileStatistics::InvalidFileName*>(&error), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FileStatisticsMissing,
                         ::testing::Values(MissingCase{"MissingFile", "absent"},
                                           MissingCase{"MissingFolder", "absent/file"},
                                           MissingCase{"NoWildcardMatch", "*.none"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A null pointer and an empty text are refused with the same exception as a missing file.
TEST(FileStatistics, NullOrEmptyPathThrowsInvalidFileName) {
  EXPECT_THROW(CFileStatistics(static_cast<const unsigned short*>(nullptr)), CFileStatistics::InvalidFileName);
  EXPECT_THROW(CFileStatistics(Wide("").c_str()), CFileStatistics::InvalidFileName);
}

TEST(FileStatistics, CopiesAreIndependentValues) {
  TempTree tree;
  tree.writeFile("a", "1");
  tree.writeFile("b", "22");
  const CFileStatistics a(Wide(tree.path("a")).c_str());
  CFileStatistics b(Wide(tree.path("b")).c_str());
  const CFileStatistics copy(a);
  // Assignment replaces the values of b, whose size goes from 2 to 1.
  b = a;
  EXPECT_EQ(copy.GetFileSize(), 1u);
  EXPECT_EQ(b.GetFileSize(), 1u);
}

}  // namespace
