// Files through whole transactions against real servers: downloads into files
// whatever frames the body, 100 MB up and back byte-identical with only a few
// pieces held, and the static one-call functions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "client/FileTransfer.h"
#include "peers/Peers.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::kInputPieceBytes;
using vantrel::Vexlink::kInputReadAheadBytes;

class FileTransferTest : public HostTest {};

// Decimal megabytes: 100,000,000 is no multiple of 1 << 20, so writePatternFile writes 95 full
// pieces and a last one of 385,280 bytes.
constexpr uint64_t kHundredMegabytes = 100 * 1000 * 1000;

// The most request and response data the object held at any callback.
struct Holding {
  std::size_t request = 0;
  std::size_t response = 0;
  int calls = 0;
  // Static so that it fits setCallback's function pointer; data must be the address of a Holding
  // that outlives the transaction. It keeps peaks rather than last values, because a length that
  // rose in mid-transfer may have fallen again by the end. What is held between two callbacks goes
  // unseen.
  static void watch(ProtocolComponent* component, void* data) {
    auto* h = static_cast<Holding*>(data);
    h->request = std::max(h->request, component->getRequestData().Length());
    h->response = std::max(h->response, component->getResponse().Length());
    ++h->calls;
  }
};

TEST_F(FileTransferTest, DownloadIntoAFileIsByteIdenticalWhateverFramesTheBody) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const char* prefixes[] = {"", "/chunked", "/close"};  // Content-Length, chunked, until the close
  for (const char* prefix : prefixes) {
    SCOPED_TRACE(std::string("framing of ") + (*prefix ? prefix : "/"));
    // The three rounds share this path, so the second and third download over the copy the round
    // before left.
    const std::string out = folder.path("out.bin");
    CreatedHttp http;
    http->get(nginx.url("http", std::string(prefix) + nginx.value("file.1m")).c_str(), specOf(out), nullptr);
    http->blockTillDone();
    ASSERT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    EXPECT_EQ(sha256OfFile(out), nginx.value("sha256.1m"));
    // Counts body bytes, not wire bytes: the chunked round must give the same 1 MiB, without its
    // chunk-size lines.
    EXPECT_EQ(http->getContentDownloaded(), 1048576u);
    EXPECT_EQ(http->getData(), nullptr) << "the body went to the file, not to memory";
  }
}

TEST_F(FileTransferTest, ErrorResponseLeavesTheOlderFileAndTheBodyInMemory) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string out = folder.path("out.bin");
  writeFile(out, "an older download");
  CreatedHttp http;
  // A named variable, because this overload takes the spec's address, where specOf(out) would be a
  // temporary.
  const Http::FileSpec fileSpec = specOf(out);
  http->get(nginx.url("http", "/no-such-file").c_str(), &fileSpec, nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 404);
  EXPECT_EQ(readFile(out), "an older download");
  // The error page has to stay readable by the caller although an output file was named, unlike a
  // 200, whose body goes to the file.
  EXPECT_NE(bodyOf(*http.get()).find("404 Not Found"), std::string::npos) << bodyOf(*http.get());
  const Http::FileSpec none = specOf(folder.path("none.bin"));
  http->get(nginx.url("http", "/no-such-file").c_str(), &none, nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 404);
  EXPECT_FALSE(std::filesystem::exists(folder.path("none.bin"))) << "a refused download makes no file";
}

TEST_F(FileTransferTest, DownloadCutShortLeavesTheOlderFileAndNothingBesideIt) {
  peers::FaultScript script;
  // The header promises 100,000 bytes and the peer closes after 40,000, so the client sees the
  // close with 60,000 still owed.
  script.readRequest().send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(40000, 'p')).close();
  peers::FaultServer server(script);
  TempFolder folder;
  const std::string out = folder.path("out.bin");
  writeFile(out, "an older download");
  CreatedHttp http;
  http->get(server.url("/cut").c_str(), specOf(out), nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 605);
  EXPECT_STREQ(http->getResponseString(), "Error connection closed when expecting more data.");
  EXPECT_EQ(readFile(out), "an older download");
  // Counts the folder's entries: the one expected is out.bin itself, and a leftover partial file
  // would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("")), std::filesystem::directory_iterator()),
            1)
      << "nothing is left beside it";
}

TEST_F(FileTransferTest, ExistingOutputFileIsReplacedNotAppendedTo) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string out = folder.path("out.txt");
  // The old text is 45 bytes and the new one 6, so writing over it without truncation would leave
  // a tail of 39 bytes, and appending would give 51.
  writeFile(out, "a much longer older content than the new one\n");
  CreatedHttp http;
  http->get(nginx.url("http", "/index.html").c_str(), specOf(out), nullptr);
  http->blockTillDone();
  ASSERT_EQ(http->getResponseCode(), 200);
  EXPECT_EQ(readFile(out), "hello\n");
}

// Sets the process's umask for one scope.
class Umask {
 public:
  // umask() returns the mask it replaces, so setting the new one and saving the old one is a
  // single call. The mask belongs to the whole process, not to the calling thread.
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  // Runs also when a failed ASSERT returns from the test early, so a changed mask does not leak
  // into later tests.
  ~Umask() { ::umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

TEST_F(FileTransferTest, DownloadedFileGetsTheModeTheUmaskGives) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const mode_t masks[] = {022, 077, 002, 0};
  for (mode_t mask : masks) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    // A name per mask makes each download create a new file, with no older file whose mode could
    // be carried over. The number in the name is decimal: 022 gives mode-18.txt.
    const std::string out = folder.path("mode-" + std::to_string(mask) + ".txt");
    Umask scoped(mask);
    CreatedHttp http;
    http->get(nginx.url("http", "/index.html").c_str(), specOf(out), nullptr);
    http->blockTillDone();
    ASSERT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    struct stat about {};
    ASSERT_EQ(::stat(out.c_str(), &about), 0);
    // & 0777 drops the file-type bits that st_mode also carries. Masks 022, 077, 002 and 0 give
    // 0644, 0600, 0664 and 0666.
    EXPECT_EQ(about.st_mode & 0777, 0666 & ~mask);
  }
}

TEST_F(FileTransferTest, SecondDownloadOnTheSameObjectGoesToItsOwnFile) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  CreatedHttp http;
  http->get(nginx.url("http", "/index.html").c_str(), specOf(folder.path("a.txt")), nullptr);
  http->blockTillDone();
  http->get(nginx.url("http", nginx.value("file.1m")).c_str(), specOf(folder.path("b.bin")), nullptr);
  http->blockTillDone();
  // Names no file after two calls that did: an output path kept from the call before would send
  // this body into b.bin, changing its hash and leaving memory empty.
  http->get(nginx.url("http", "/index.html").c_str(), nullptr);
  http->blockTillDone();
  EXPECT_EQ(readFile(folder.path("a.txt")), "hello\n");
  EXPECT_EQ(sha256OfFile(folder.path("b.bin")), nginx.value("sha256.1m"));
  EXPECT_EQ(bodyOf(*http.get()), "hello\n") << "a download without a file keeps its body in memory";
}

// 100 MB from disk: PUT to nginx and GET back into a file, POST to a sink
// that hashes what arrives. The object never holds more than the pieces it
// reads ahead, nor more than one round of received bytes.
TEST_F(FileTransferTest, HundredMegabytesGoUpAndComeBackByteIdentical) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string source = folder.path("source.bin");
  writePatternFile(source, kHundredMegabytes, 2024);
  const std::string digest = sha256OfFile(source);
  // The name must be new to the server, since 201 below means created; a PUT over an existing file
  // answers 204.
  const std::string rel = peers::uniqueName("big") + ".bin";
  const std::string url = nginx.url("http", "/dav/" + rel);

  Holding put;
  CreatedHttp upload;
  upload->setCallback(Holding::watch, &put, 0);
  upload->put(url.c_str(), specOf(source), nullptr);
  upload->blockTillDone();
  ASSERT_EQ(upload->getResponseCode(), 201) << upload->getResponseString();
  // Reads the stored file straight from the server's folder on disk, so a fault in the upload
  // shows here before the download can blur it.
  EXPECT_EQ(sha256OfFile(nginx.path("dav") + "/" + rel), digest) << "the server stored other bytes";
  EXPECT_LE(put.request, kInputReadAheadBytes + kInputPieceBytes);

  Holding get;
  const std::string copy = folder.path("copy.bin");
  CreatedHttp download;
  download->setCallback(Holding::watch, &get, 0);
  download->get(url.c_str(), specOf(copy), nullptr);
  download->blockTillDone();
  ASSERT_EQ(download->getResponseCode(), 200) << download->getResponseString();
  EXPECT_EQ(fileSize(copy), kHundredMegabytes);
  EXPECT_EQ(sha256OfFile(copy), digest);
  // 1 MiB is about a hundredth of the body, so a download that gathered in memory would go far
  // past it.
  EXPECT_LE(get.response, 1u << 20) << "received bytes piled up in memory";

  BodySink sink;
  Holding post;
  CreatedHttp poster;
  poster->setCallback(Holding::watch, &post, 0);
  poster->post(sink.url("/big").c_str(), specOf(source), nullptr);
  poster->blockTillDone();
  ASSERT_EQ(poster->getResponseCode(), 200) << poster->getResponseString();
  // The sink answers with the hash and length of what it received, so this one comparison covers
  // content and size.
  EXPECT_EQ(bodyOf(*poster.get()), digest + " " + std::to_string(kHundredMegabytes));
  EXPECT_LE(post.request, kInputReadAheadBytes + kInputPieceBytes);

  // The file lies in the server's folder, outside TempFolder, whose destructor would not remove
  // it.
  std::filesystem::remove(nginx.path("dav") + "/" + rel);
}

// ---------------------------------------------------------------- one call

struct Calls {
  int count = 0;
  ProtocolComponent* object = nullptr;
  static void record(ProtocolComponent* component, void* data) {
    auto* c = static_cast<Calls*>(data);
    ++c->count;
    // Kept just to compare with null: the object belongs to the static call and must not be
    // dereferenced once that has returned.
    c->object = component;
  }
};

TEST_F(FileTransferTest, SaveUrlToFileAnswersTheCodeAndLeavesTheFile) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string out = folder.path("saved.bin");
  Calls calls;
  EXPECT_EQ(Http::saveUrlToFile(nginx.url("http", nginx.value("file.1m")).c_str(), specOf(out), nullptr, Calls::record,
                                &calls),
            200);
  EXPECT_EQ(sha256OfFile(out), nginx.value("sha256.1m"));
  EXPECT_GT(calls.count, 0) << "the host's callback is called with its user data";
  EXPECT_NE(calls.object, nullptr);
  EXPECT_EQ(Http::pump(), 0) << "the private object is gone";

  const Http::FileSpec fileSpec = specOf(folder.path("index.html"));
  EXPECT_EQ(Http::saveURLToFile(nginx.url("http", "/index.html").c_str(), &fileSpec, nullptr, nullptr, nullptr), 200);
  EXPECT_EQ(readFile(folder.path("index.html")), "hello\n");

  // Aims at the file the first call saved, so its hash can show that the 404 did not touch it.
  EXPECT_EQ(Http::saveUrlToFile(nginx.url("http", "/missing").c_str(), specOf(out), nullptr, nullptr, nullptr), 404);
  EXPECT_EQ(sha256OfFile(out), nginx.value("sha256.1m")) << "the 404 left the earlier download as it was";
}

TEST_F(FileTransferTest, SaveUrlToFileAnswersTheComponentErrorWhenTheServerCannotBeReached) {
  TempFolder folder;
  std::string url;
  {
    // Borrows a free port from the kernel and gives it up at the end of the block; url outlives it
    // and names a port where nothing listens.
    LoopbackListener closed;
    url = closed.url("/x");
  }
  writeFile(folder.path("out.bin"), "an older download");
  EXPECT_EQ(Http::saveUrlToFile(url.c_str(), specOf(folder.path("out.bin")), nullptr, nullptr, nullptr), 602);
  EXPECT_EQ(readFile(folder.path("out.bin")), "an older download") << "a refused connection leaves the file";
  // The scheme alone decides this result, so no server is needed.
  EXPECT_EQ(Http::saveUrlToFile("ftp://127.0.0.1/x", specOf(folder.path("out.bin")), nullptr, nullptr, nullptr), 603);
  EXPECT_EQ(Http::pump(), 0);
}

TEST_F(FileTransferTest, PostAndPutFromFileSendTheWholeFile) {
  peers::Peer nginx = peers::get("nginx");
  TempFolder folder;
  const std::string source = folder.path("source.bin");
  writePatternFile(source, 300001, 3);
  const Http::FileSpec in = specOf(source);
  const std::string expected = sha256OfFile(source) + " 300001";
  BodySink sink;
  EXPECT_EQ(Http::postUrlFromFile(in, sink.url("/a").c_str(), nullptr, nullptr, nullptr), 200);
  // The fourth argument is an output file, here the source itself; the hash of source at the end
  // shows whether it was written to.
  EXPECT_EQ(Http::postURLFromFile(&in, sink.url("/b").c_str(), nullptr, &in, nullptr, nullptr), 200);
  // The sink records a request before it answers, so both are in the list once the calls have
  // returned.
  ASSERT_EQ(sink.requests().size(), 2u);
  for (const SunkRequest& request : sink.requests()) {
    EXPECT_EQ(request.bodySha256 + " " + std::to_string(request.bodyLength), expected);
    // rfind with position 0 matches at the start alone, which makes it a starts-with test.
    EXPECT_EQ(request.head.rfind("POST /", 0), 0u) << request.head;
  }

  const std::string rel = peers::uniqueName("put") + ".bin";
  const std::string url = nginx.url("http", "/dav/" + rel);
  EXPECT_EQ(Http::putUrlFromFile(in, url.c_str(), nullptr, nullptr, nullptr), 201);
  // The order matters: the first PUT creates the file and gets 201, this one replaces it at the
  // same URL and gets 204.
  EXPECT_EQ(Http::putURLFromFile(&in, url.c_str(), nullptr, nullptr, nullptr, nullptr), 204);
  // The first 64 characters are the hex digest, without the " 300001" that follows it.
  EXPECT_EQ(sha256OfFile(nginx.path("dav") + "/" + rel), expected.substr(0, 64));
  EXPECT_EQ(sha256OfFile(source), expected.substr(0, 64)) << "the unused output argument was written";
  EXPECT_EQ(Http::pump(), 0);
  std::filesystem::remove(nginx.path("dav") + "/" + rel);
}

}  // namespace
}  // namespace vexlink_test
