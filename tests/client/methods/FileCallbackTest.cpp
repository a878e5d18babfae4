// The file-transfer callback against real files, without a server: input in
// 64 KB pieces while sending, received bytes to a file beside the output
// unless the response is an error, put in place only when the response came
// whole, files closed on completion, sizes 64-bit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "client/FileTransfer.h"
#include "client/HttpImplInternals.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::HttpImplInternals;
using vantrel::Vexlink::kInputPieceBytes;
using vantrel::Vexlink::kInputReadAheadBytes;
using vantrel::Vexlink::ResponsePhase;

// The names of the files in a folder, in order.
std::vector<std::string> filesIn(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(""))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FileCallbackTest : public HostTest {
 protected:
  // The object needs the host, which is bound in SetUp.
  void SetUp() override {
    HostTest::SetUp();
    created = std::make_unique<CreatedHttp>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the helpers below never
    // dereference a null object there.
    ASSERT_NE(created->get(), nullptr);
  }
  void TearDown() override {
    created.reset();
    HostTest::TearDown();
  }

  HttpImpl& object() { return dynamic_cast<HttpImpl&>(*created->get()); }
  vantrel::Vexlink::ResponseProgress& progress() { return HttpImplInternals::progress(object()); }
  HttpImpl::TransParams& params() { return HttpImplInternals::transParams(object()); }
  ProtocolComponentImpl& state() { return *created->state(); }
  Http* http() { return created->get(); }

  // Names the files of a transaction and opens them as its start does.
  bool open(const std::string& in, const std::string& out) {
    // An empty name becomes a default-constructed path, which stands for "no file on this side".
    // Both paths are set on each call, so nothing remains from an earlier open.
    params().inputFile = in.empty() ? vantrel::kro::gen::CFilePath() : filePathOf(in);
    params().outputFile = out.empty() ? vantrel::kro::gen::CFilePath() : filePathOf(out);
    return HttpImplInternals::openTransactionFiles(object(), state());
  }
  void callBack() { HttpImplInternals::fileTransferCallback(http(), nullptr); }

  // Plays the body writer: takes every block of request data as sent.
  std::vector<std::size_t> sendAll(std::string& sent) {
    std::vector<std::size_t> blocks;
    auto& data = state().requestData;
    while (!data.Empty()) {
      // The block's length and bytes have to be taken before Pop removes it. The returned sizes
      // show how the data was cut up, while sent keeps growing across calls so the whole body can
      // be compared.
      blocks.push_back(data.TopLength());
      sent.append(data.Peek(), data.TopLength());
      data.Pop();
    }
    return blocks;
  }

  TempFolder folder;
  std::unique_ptr<CreatedHttp> created;
};

TEST_F(FileCallbackTest, InputFileGoesIntoTheRequestDataInPiecesOf64KiB) {
  const std::string content = patternBytes(200000);
  writeFile(folder.path("in.bin"), content);
  ASSERT_TRUE(open(folder.path("in.bin"), ""));
  EXPECT_EQ(params().length, 200000u) << "the file's size is the request length";
  state().setStatus(ProtocolComponent::SendingRequest);
  std::string sent;
  std::vector<std::size_t> pieces;
  // Four calls carry data: 3 x 65536 = 196608, and the last piece holds the remaining 3392. The
  // other six run at the end of the file and must add neither an empty block nor an error.
  for (int call = 0; call < 10; ++call) {
    callBack();
    for (std::size_t block : sendAll(sent)) pieces.push_back(block);
  }
  EXPECT_EQ(pieces, (std::vector<std::size_t>{65536, 65536, 65536, 3392}));
  EXPECT_TRUE(sent == content) << "the bytes read differ from the file";
  EXPECT_EQ(state().disposition, ProtocolComponent::ConsumeRequestData);
  EXPECT_EQ(http()->getResponseCode(), 0) << "reading to the end is no error";
}

TEST_F(FileCallbackTest, InputIsReadOnlyWhileTheRequestIsBeingSent) {
  writeFile(folder.path("in.bin"), patternBytes(100000));
  ASSERT_TRUE(open(folder.path("in.bin"), ""));
  // Nothing is drained between rounds, so a piece read in one status would still be held and would
  // fail the later rounds as well.
  for (auto status : {ProtocolComponent::Connecting, ProtocolComponent::AwaitingResponse,
                      ProtocolComponent::TransferringHead, ProtocolComponent::TransferringResponseData}) {
    state().setStatus(status);
    callBack();
    EXPECT_EQ(state().requestData.Length(), 0u) << "status " << status;
  }
}

TEST_F(FileCallbackTest, ReadingAheadHoldsAFewPiecesNotTheFile) {
  writeFile(folder.path("in.bin"), patternBytes(5 * 1024 * 1024));
  ASSERT_TRUE(open(folder.path("in.bin"), ""));
  state().setStatus(ProtocolComponent::SendingRequest);
  // Nothing takes the data away here. The file is 80 pieces long, so 200 calls would load all of
  // it if there were no limit. The two bounds below fit a rule that reads one more piece only
  // while less than the limit is held, which overshoots by less than one piece.
  for (int call = 0; call < 200; ++call) callBack();
  EXPECT_GE(state().requestData.Length(), kInputReadAheadBytes);
  EXPECT_LT(state().requestData.Length(), kInputReadAheadBytes + kInputPieceBytes);
}

TEST_F(FileCallbackTest, HostCallbackRunsBeforeThePieceIsRead) {
  writeFile(folder.path("in.bin"), patternBytes(1000));
  ASSERT_TRUE(open(folder.path("in.bin"), ""));
  state().setStatus(ProtocolComponent::SendingRequest);
  struct Seen {
    ProtocolComponentImpl* state;
    std::vector<std::size_t> heldAtCall;
  } seen{&state(), {}};
  http()->setCallback(
      [](ProtocolComponent*, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->heldAtCall.push_back(s->state->requestData.Length());
      },
      &seen, 0);
  callBack();
  callBack();
  EXPECT_EQ(seen.heldAtCall, (std::vector<std::size_t>{0, 1000}));
}

TEST_F(FileCallbackTest, InputCutShortWhileSendingEndsWith607) {
  const std::string path = folder.path("in.bin");
  writeFile(path, patternBytes(200000));
  ASSERT_TRUE(open(path, ""));
  // The length was fixed at 200000 when the file was opened. After the cut only 70000 bytes can be
  // read, one full piece and 4464 more, so the promised length cannot be reached.
  ASSERT_EQ(truncate(path.c_str(), 70000), 0);
  state().setStatus(ProtocolComponent::SendingRequest);
  std::string sent;
  for (int call = 0; call < 10 && !http()->isComplete(); ++call) {
    callBack();
    sendAll(sent);
  }
  EXPECT_EQ(http()->getResponseCode(), 607);
  EXPECT_STREQ(http()->getResponseString(), "Unable to read input file.");
  EXPECT_FALSE(params().inputOpen) << "the input closes with the transaction";
  EXPECT_EQ(params().inputDescriptor, -1);
}

TEST_F(FileCallbackTest, InputOf4GiBAndMoreKeepsItsWholeSize) {
  const std::string path = folder.path("sparse.bin");
  const uint64_t size = 5000000000ull;  // whose low 32 bits are 705,032,704
  writeFile(path, "");
  // Resizing makes a sparse file, so the 5 GB take up almost no disk space. Only the size is
  // checked and nothing is read.
  std::filesystem::resize_file(path, size);
  ASSERT_TRUE(open(path, ""));
  EXPECT_EQ(params().length, size);
}

TEST_F(FileCallbackTest, ReceivedBytesGoBesideTheOutputFileWhichTheyReplaceWhenTheResponseIsWhole) {
  const std::string path = folder.path("out.bin");
  writeFile(path, "an older download");
  ASSERT_TRUE(open("", path));
  const std::string part = params().outputPart;
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(std::filesystem::path(part).parent_path(), std::filesystem::path(path).parent_path());
  state().responseCode = 200;
  state().setStatus(ProtocolComponent::TransferringResponseData);
  state().addContentString("first ", 6);
  state().addContentString("piece", 5);
  callBack();
  EXPECT_EQ(readFile(part), "first piece");
  EXPECT_EQ(readFile(path), "an older download") << "the output file stays until the response is whole";
  EXPECT_TRUE(http()->getResponse().Empty());
  state().addContentString(", second", 8);
  progress().phase = ResponsePhase::Done;
  state().setStatus(ProtocolComponent::Completed);
  callBack();
  EXPECT_EQ(readFile(path), "first piece, second");
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_FALSE(params().outputOpen) << "the output closes when the object completes";
  EXPECT_EQ(params().outputDescriptor, -1);
  EXPECT_EQ(http()->getContentDownloaded(), 19u);
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"out.bin"}));
}

// A response that is refused, or that ends before its body does, is no
// download: the file that was there stays as it was, and none appears where
// there was none.
struct UnfinishedCase {
  const char* name;
  int code;
  ResponsePhase phase;  // where the parser stood when the object completed
};

TEST_F(FileCallbackTest, RefusedOrUnfinishedResponseLeavesTheOutputFileAsItWas) {
  const UnfinishedCase table[] = {
      {"404 whole", 404, ResponsePhase::Done},
      {"304 whole", 304, ResponsePhase::Done},
      {"200 stopped in its body", 200, ResponsePhase::Body},
      {"connection lost (605)", 605, ResponsePhase::Body},
      {"time-out (602)", 602, ResponsePhase::Head},
  };
  for (bool existing : {true, false}) {
    for (const UnfinishedCase& c : table) {
      SCOPED_TRACE(std::string(c.name) + (existing ? ", over an older file" : ", no file before"));
      created = std::make_unique<CreatedHttp>();
      const std::string path = folder.path("out.bin");
      if (existing) writeFile(path, "an older download");
      ASSERT_TRUE(open("", path));
      state().responseCode = c.code;
      state().setStatus(ProtocolComponent::TransferringResponseData);
      state().addContentString("some bytes", 10);
      callBack();
      progress().phase = c.phase;
      state().setStatus(ProtocolComponent::Completed);
      callBack();
      if (existing) {
        EXPECT_EQ(readFile(path), "an older download");
      } else {
        EXPECT_FALSE(std::filesystem::exists(path));
      }
      EXPECT_EQ(filesIn(folder).size(), existing ? 1u : 0u) << "nothing is left beside it";
      EXPECT_FALSE(params().outputOpen);
      std::filesystem::remove(path);
    }
  }
}

TEST_F(FileCallbackTest, ErrorResponseStaysInMemory) {
  ASSERT_TRUE(open("", folder.path("out.bin")));
  state().responseCode = 404;
  state().setStatus(ProtocolComponent::TransferringResponseData);
  state().addContentString("not found", 9);
  progress().phase = ResponsePhase::Done;
  state().setStatus(ProtocolComponent::Completed);
  callBack();
  EXPECT_EQ(bodyOf(*http()), "not found");
  EXPECT_FALSE(params().outputOpen);
}

TEST_F(FileCallbackTest, RedoneOrDestroyedTransactionLeavesNoFileBehind) {
  const std::string path = folder.path("out.bin");
  ASSERT_TRUE(open("", path));
  const std::string first = params().outputPart;
  ASSERT_TRUE(std::filesystem::exists(first));
  // A redo opens the files again: the first attempt's file goes.
  ASSERT_TRUE(open("", path));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(params().outputPart));
  created.reset();
  EXPECT_TRUE(filesIn(folder).empty()) << "an object destroyed in its transaction leaves nothing";
}

TEST_F(FileCallbackTest, DownloadedFileReplacesAnOlderOneWithTheModeTheUmaskGives) {
  const std::string path = folder.path("out.bin");
  writeFile(path, "old content that is longer");
  chmod(path.c_str(), 0600);
  const mode_t saved = umask(027);
  const bool opened = open("", path);
  umask(saved);
  ASSERT_TRUE(opened);
  state().responseCode = 200;
  state().addContentString("new", 3);
  progress().phase = ResponsePhase::Done;
  state().setStatus(ProtocolComponent::Completed);
  callBack();
  EXPECT_EQ(readFile(path), "new");
  struct stat about {};
  ASSERT_EQ(stat(path.c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 0777, 0640u);
}

TEST_F(FileCallbackTest, OutputThatCannotBeOpenedClosesTheInputAgain) {
  writeFile(folder.path("in.bin"), "abc");
  // The folder "missing" is never created, so the output cannot be opened. The input could be, and
  // its descriptor must not stay behind after the failure.
  EXPECT_FALSE(open(folder.path("in.bin"), folder.path("missing/out.bin")));
  EXPECT_EQ(http()->getResponseCode(), 607);
  EXPECT_STREQ(http()->getResponseString(), "Unable to open output file.");
  EXPECT_FALSE(params().inputOpen);
  EXPECT_EQ(params().inputDescriptor, -1);
}

TEST_F(FileCallbackTest, NoFilesNamedOpensNothing) {
  ASSERT_TRUE(open("", ""));
  EXPECT_FALSE(params().inputOpen);
  EXPECT_FALSE(params().outputOpen);
  state().addContentString("kept", 4);
  state().responseCode = 200;
  callBack();
  EXPECT_EQ(bodyOf(*http()), "kept") << "without an output file the body stays in memory";
}

}  // namespace
}  // namespace vexlink_test
