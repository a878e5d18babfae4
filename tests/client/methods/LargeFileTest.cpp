// Files of 4 GiB and more keep their whole size up and down, with marks on both
// sides of the 4 GiB boundary in their places. The host pumps without pausing,
// so loopback sets the pace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "peers/Peers.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

// Sends and fetches a sparse file slightly over 4 GiB, with single marked bytes at chosen offsets.
// The upload is checked by the announced length, the received count and a digest; the download by
// its size and by reading the marks back.
class LargeFileTest : public HostTest {};

constexpr uint64_t kFourGiB = 1ull << 32;
// This is 4,294,971,393 bytes. Cut to 32 bits it would be 4097, so a truncated size is easy to
// tell apart. In the same way offset 4 GiB would wrap to 0 and put 'C' where 'A' belongs.
constexpr uint64_t kLargeSize = kFourGiB + 4097;

// Offsets where a 32-bit size or offset would go wrong, and what is written there.
const std::pair<uint64_t, char> kMarks[] = {
    {0, 'A'}, {kFourGiB - 1, 'B'}, {kFourGiB, 'C'}, {kFourGiB + 1, 'D'}, {kLargeSize - 1, 'E'}};

void makeMarkedSparseFile(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Extending the emptied file leaves a hole that reads as zeros, so only the marked bytes are
  // written. A failed ASSERT returns from this helper only, and the calling test goes on.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  for (const auto& [offset, mark] : kMarks) ASSERT_EQ(pwrite(fd, &mark, 1, static_cast<off_t>(offset)), 1);
  close(fd);
}

void expectMarks(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  for (const auto& [offset, mark] : kMarks) {
    char found = 0;
    EXPECT_EQ(pread(fd, &found, 1, static_cast<off_t>(offset)), 1) << "offset " << offset;
    EXPECT_EQ(found, mark) << "offset " << offset;
  }
  // Starts as 1 so that a failed read cannot pass for a zero. The byte just before 'B' must be
  // empty, which catches data shifted back by one.
  char zero = 1;
  EXPECT_EQ(pread(fd, &zero, 1, static_cast<off_t>(kFourGiB - 2)), 1);
  EXPECT_EQ(zero, 0);
  close(fd);
}

TEST_F(LargeFileTest, UploadPast4GiBAnnouncesAndSendsEveryByte) {
  TempFolder folder;
  const std::string source = folder.path("large.bin");
  makeMarkedSparseFile(source, kLargeSize);
  BodySink sink;
  CreatedHttp http;
  http->post(sink.url("/large").c_str(), specOf(source), nullptr);
  pumpUntilComplete(*http.get());
  ASSERT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  ASSERT_EQ(sink.requests().size(), 1u);
  const SunkRequest request = sink.requests()[0];
  // The line breaks on both sides force a match of the entire value. The sink keeps the break
  // after the last header, so this also works if Content-Length comes last.
  EXPECT_NE(request.head.find("\r\nContent-Length: " + std::to_string(kLargeSize) + "\r\n"), std::string::npos)
      << request.head;
  EXPECT_EQ(request.bodyLength, kLargeSize);
  EXPECT_EQ(request.bodySha256, sha256OfFile(source));
}

TEST_F(LargeFileTest, DownloadPast4GiBWritesEveryByteInItsPlace) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string served = peers::putSparseFile(nginx, peers::uniqueName("large") + ".bin", kLargeSize);
  // Rewrites the served file in place with the marks, keeping its size.
  makeMarkedSparseFile(nginx.path("docroot") + served, kLargeSize);
  const std::string out = folder.path("large.bin");
  CreatedHttp http;
  http->get(nginx.url("http", served).c_str(), specOf(out), nullptr);
  pumpUntilComplete(*http.get());
  // A failed EXPECT lets the test continue, so the large served file is still removed at the end.
  EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  EXPECT_EQ(fileSize(out), kLargeSize);
  expectMarks(out);
  std::filesystem::remove(nginx.path("docroot") + served);
}

}  // namespace
}  // namespace vexlink_test
