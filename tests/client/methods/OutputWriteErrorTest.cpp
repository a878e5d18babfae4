// An output file that takes no more bytes (the process's file-size limit, as a
// full disk would) ends the download with 607, not a 200 over a cut file. The
// limit is process-wide: these tests have an executable of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "client/HttpImplInternals.h"
#include "peers/Peers.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::HttpImplInternals;

constexpr rlim_t kFileSizeLimit = 100000;

// Limits the size of every file this process writes; a write past it fails
// with EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_;
};

class OutputWriteErrorTest : public HostTest {};

TEST_F(OutputWriteErrorTest, WriteThatFailsEndsWith607AndKeepsTheBytesInTheResponse) {
  TempFolder folder;
  const std::string out = folder.path("out.bin");
  CreatedHttp http;
  auto& object = dynamic_cast<HttpImpl&>(*http.get());
  HttpImplInternals::transParams(object).outputFile = filePathOf(out);
  ASSERT_TRUE(HttpImplInternals::openTransactionFiles(object, *http.state()));
  http.state()->responseCode = 200;
  http.state()->setStatus(ProtocolComponent::TransferringResponseData);
  const std::string bytes = patternBytes(150000);
  {
    FileSizeLimit limit(kFileSizeLimit);
    http.state()->addContentString(bytes.data(), 60000);
    HttpImplInternals::fileTransferCallback(http.get(), nullptr);
    EXPECT_EQ(http->getResponseCode(), 200) << "the first piece fits";
    http.state()->addContentString(bytes.data() + 60000, 90000);
    HttpImplInternals::fileTransferCallback(http.get(), nullptr);
  }
  EXPECT_EQ(http->getResponseCode(), 607);
  EXPECT_STREQ(http->getResponseString(), "Unable to write output file.");
  EXPECT_TRUE(http->isComplete());
  EXPECT_EQ(bodyOf(*http.get()), bytes.substr(60000)) << "the piece that failed is still in the response";
  EXPECT_FALSE(std::filesystem::exists(out)) << "a cut file is never put in place";
  EXPECT_TRUE(HttpImplInternals::transParams(object).outputPart.empty());
  EXPECT_FALSE(HttpImplInternals::transParams(object).outputOpen);
}

TEST_F(OutputWriteErrorTest, DownloadIntoAFileThatFillsUpIsNoSuccessAndLeavesTheOlderFile) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string out = folder.path("out.bin");
  writeFile(out, "an older download");
  TraceLevel level(2);
  TraceCapture trace;
  int code = 0;
  {
    FileSizeLimit limit(kFileSizeLimit);
    code =
        Http::saveUrlToFile(nginx.url("http", nginx.value("file.1m")).c_str(), specOf(out), nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(code, 607);
  EXPECT_EQ(countOf(trace.text(), "][ERROR] 607Unable to write output file."), 1u) << trace.text();
  EXPECT_EQ(readFile(out), "an older download");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), std::filesystem::directory_iterator()),
            1)
      << "nothing is left beside it";
}

}  // namespace
}  // namespace vexlink_test
