// vexlink end to end against the nginx peer: bodies byte for byte, -i and -I output (with
// curl as the reference client), -o (to files, to standard output, through links and pipes),
// several URLs on one kept-alive connection, uploads and WebDAV methods, -f and the files it
// leaves, certificates, the trace, and the error of a closed port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "peers/Peers.h"
#include "tools/CliRunner.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

// Runs a command line (curl, as the reference) and returns its standard output.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string withoutDateHeader(const std::string& response) {
  std::string kept;
  std::istringstream in(response);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Date:", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

// The fields of an access-log line: connection serial, requests on it, ...
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

class VexlinkNginx : public testing::Test {
 protected:
  void SetUp() override {
    nginx_ = std::make_unique<peers::Peer>(peers::get("nginx"));
    base_ = "http://127.0.0.1:" + std::to_string(nginx_->port("http"));
    scratch_ = std::filesystem::temp_directory_path() / peers::uniqueName("vexlink-cli");
    std::filesystem::create_directories(scratch_);
  }
  void TearDown() override { std::filesystem::remove_all(scratch_); }

  std::string url(const std::string& path) const { return base_ + path; }
  std::string https(const std::string& port, const std::string& path) const {
    return "https://localhost:" + std::to_string(nginx_->port(port)) + path;
  }
  std::string docrootFile(const std::string& key) const {
    return peers::readFile(nginx_->path("docroot") + nginx_->value(key));
  }
  std::string scratch(const std::string& name) const { return (scratch_ / name).string(); }

  std::unique_ptr<peers::Peer> nginx_;
  std::string base_;
  std::filesystem::path scratch_;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class VexlinkNginxBodies : public VexlinkNginx, public testing::WithParamInterface<const char*> {};

TEST_P(VexlinkNginxBodies, GetPrintsTheFileByteForByte) {
  const std::string expected = docrootFile(std::string("file.") + GetParam());
  const cli::Result r = cli::run({url(nginx_->value(std::string("file.") + GetParam()))});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_EQ(sha256Hex(r.out), sha256Hex(expected));
  if (nginx_->has(std::string("sha256.") + GetParam())) {
    EXPECT_EQ(sha256Hex(r.out), nginx_->value(std::string("sha256.") + GetParam()));
  }
  EXPECT_EQ(r.err, "");
}

// The sizes cover a body of no bytes, a very small one, and one larger than the 65536-byte buffer
// with which CliRunner reads, so the output arrives in several pieces.
INSTANTIATE_TEST_SUITE_P(Files, VexlinkNginxBodies, testing::Values("empty", "one", "1m"));

TEST_F(VexlinkNginx, IncludePrintsStatusLineAndHeadersBeforeTheBody) {
  const cli::Result r = cli::run({"-i", url("/index.html")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(r.out, HasSubstr("\r\nContent-Length: 6\r\n"));
  EXPECT_THAT(r.out, EndsWith("\r\n\r\nhello\n"));
  const std::string reference = commandOutput("curl -si " + url("/index.html"));
  ASSERT_FALSE(reference.empty()) << "curl gave nothing";
  EXPECT_EQ(withoutDateHeader(r.out), withoutDateHeader(reference));
}

TEST_F(VexlinkNginx, HeadPrintsTheHeadersAndNoBody) {
  const std::string marker = peers::uniqueName("head");
  const cli::Result r = cli::run({"-I", url("/1m.bin?" + marker)});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(r.out, HasSubstr("\r\nContent-Length: 1048576\r\n"));
  EXPECT_THAT(r.out, EndsWith("\r\n\r\n"));
  EXPECT_LT(r.out.size(), 1000u);
  EXPECT_THAT(peers::logLines(nginx_->path("access-log"), "\"HEAD /1m.bin?" + marker), testing::SizeIs(1));
}

TEST_F(VexlinkNginx, OutputFileGetsTheBodyAndStandardOutputNothing) {
  const std::string file = scratch("1m.bin");
  const cli::Result r = cli::run({"-o", file, url("/1m.bin")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(sha256Hex(peers::readFile(file)), nginx_->value("sha256.1m"));
}

TEST_F(VexlinkNginx, OutputFileReplacesAnOlderFileAndHeadersStayOnStandardOutput) {
  const std::string file = scratch("index.html");
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("an older and much longer text than the new body", f);
  std::fclose(f);
  const cli::Result r = cli::run({"-i", "-o", file, url("/index.html")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(peers::readFile(file), "hello\n");
  EXPECT_THAT(r.out, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(r.out, EndsWith("\r\n\r\n"));
}

TEST_F(VexlinkNginx, OutputFileOfA404HoldsTheServersErrorPage) {
  const std::string file = scratch("missing.html");
  const cli::Result r = cli::run({"-o", file, url("/vexlink-missing.html")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_THAT(peers::readFile(file), HasSubstr("404 Not Found"));
}

std::vector<std::string> folderContents(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(VexlinkNginx, OutputDashWritesTheBodyToStandardOutput) {
  const cli::Result r = cli::run({"-o", "first.html", "-o", "-", url("/index.html"), url("/one.bin")}, "", scratch_);
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "x");
  EXPECT_EQ(peers::readFile(scratch("first.html")), "hello\n");
  EXPECT_THAT(folderContents(scratch_), testing::ElementsAre("first.html")) << "'-o -' made a file";
  const cli::Result put = cli::run({"-i", "-X", "PROPFIND", "-H", "Depth: 0", "-o", "-", url("/dav/")});
  ASSERT_EQ(put.exitStatus, 0) << cli::describe(put);
  EXPECT_THAT(put.out, StartsWith("HTTP/1.1 207 Multi-Status\r\n"));
  EXPECT_THAT(put.out, HasSubstr("<D:multistatus"));
}

struct RefusedOutputCase {
  const char* name;
  std::vector<std::string> method;  // before -o; GET goes through the component's download
  const char* olderText;            // the file's text before the run; null for no file
};

// curl opens no file for a response that -f refuses: no new file appears, and an older
// one keeps its text (the component's download would have replaced it at the start).
TEST_F(VexlinkNginx, FailLeavesNoOutputFileForARefusedResponse) {
  const std::vector<RefusedOutputCase> cases = {
      {"GET, no file before", {}, nullptr},
      {"GET, an older file", {}, "older text"},
      {"PROPFIND, no file before", {"-X", "PROPFIND"}, nullptr},
      {"PROPFIND, an older file", {"-X", "PROPFIND"}, "older text"},
  };
  for (const RefusedOutputCase& c : cases) {
    const std::filesystem::path folder = scratch_ / peers::uniqueName("refused");
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "out.html").string();
    if (c.olderText != nullptr) std::ofstream(file) << c.olderText;
    std::vector<std::string> args = c.method;
    for (const char* a : {"-f", "-o"}) args.push_back(a);
    args.push_back(file);
    args.push_back(url("/dav/vexlink-missing-" + peers::uniqueName("f")));
    const cli::Result r = cli::run(args);
    EXPECT_EQ(r.exitStatus, 22) << c.name << "\n" << cli::describe(r);
    EXPECT_THAT(r.err, HasSubstr(": the server answered 404 ")) << c.name;
    if (c.olderText == nullptr) {
      EXPECT_THAT(folderContents(folder), testing::IsEmpty()) << c.name;
    } else {
      EXPECT_THAT(folderContents(folder), testing::ElementsAre("out.html")) << c.name;
      EXPECT_EQ(peers::readFile(file), c.olderText) << c.name;
    }
  }
}

TEST_F(VexlinkNginx, FailReplacesTheOutputFileForAnAcceptedResponse) {
  const std::filesystem::path folder = scratch_ / "accepted";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "index.html").string();
  std::ofstream(file) << "an older and much longer text than the new body";
  const cli::Result r = cli::run({"-f", "-o", file, url("/index.html")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(peers::readFile(file), "hello\n");
  EXPECT_THAT(folderContents(folder), testing::ElementsAre("index.html")) << "a temporary file was left behind";
}

// The component replaces its download target by deleting it first: given a link or a
// pipe ("-o /dev/null" is the common case), it would delete that instead of writing
// through it, as common clients do.
TEST_F(VexlinkNginx, OutputThroughALinkWritesTheFileItNamesAndKeepsTheLink) {
  const std::string target = scratch("target.bin"), link = scratch("link.bin");
  std::ofstream(target) << "older";
  std::filesystem::create_symlink(target, link);
  const cli::Result r = cli::run({"-o", link, url("/1m.bin")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(sha256Hex(peers::readFile(target)), nginx_->value("sha256.1m"));
}

// Reads a pipe opened before its writer comes, until the writer closes it or the wait
// passes: a run that deleted the pipe instead of writing it cannot block the test.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the pipe " + path);
    thread_ = std::thread([this] { readUntilClosed(); });
  }
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  std::string finish() {
    thread_.join();
    return received_;
  }

 private:
  static constexpr int kWaitMs = 30000;

  void readUntilClosed() {
    // No POLLHUP is reported before a writer has opened the pipe, so the end of the
    // data is a closed writer, not the wait before it.
    for (int waited = 0; waited < kWaitMs;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      if (ready == 0) {
        waited += 100;
        continue;
      }
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) received_.append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
  }

  int fd_;
  std::string received_;
  std::thread thread_;
};

TEST_F(VexlinkNginx, OutputIntoAPipeIsWrittenThroughAndThePipeStays) {
  const std::string pipe = scratch("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  PipeReader reader(pipe);
  const cli::Result r = cli::run({"-o", pipe, url("/index.html")});
  const std::string received = reader.finish();
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(received, "hello\n");
  struct stat st {};
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

TEST_F(VexlinkNginx, TwoUrlsArePrintedInOrderAndShareOneConnection) {
  const std::string marker = peers::uniqueName("two");
  const cli::Result r = cli::run({url("/index.html?" + marker + "-a"), url("/one.bin?" + marker + "-b")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\nx");
  const auto first = peers::logLines(nginx_->path("access-log"), marker + "-a");
  const auto second = peers::logLines(nginx_->path("access-log"), marker + "-b");
  ASSERT_THAT(first, testing::SizeIs(1));
  ASSERT_THAT(second, testing::SizeIs(1));
  const auto a = fields(first[0]), b = fields(second[0]);
  ASSERT_GE(a.size(), 2u);
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(a[0], b[0]) << "the second request came on another connection:\n" << first[0] << "\n" << second[0];
  EXPECT_EQ(std::stoi(b[1]), std::stoi(a[1]) + 1);
}

TEST_F(VexlinkNginx, FailOnHttpErrorExits22AndPrintsNoBody) {
  const cli::Result failed = cli::run({"-f", url("/vexlink-missing.html")});
  EXPECT_EQ(failed.exitStatus, 22) << cli::describe(failed);
  EXPECT_EQ(failed.out, "");
  EXPECT_THAT(failed.err, HasSubstr("404"));
  const cli::Result silent = cli::run({"-sf", url("/vexlink-missing.html")});
  EXPECT_EQ(silent.exitStatus, 22) << cli::describe(silent);
  EXPECT_EQ(silent.err, "");
  const cli::Result plain = cli::run({url("/vexlink-missing.html")});
  EXPECT_EQ(plain.exitStatus, 0) << cli::describe(plain);
  EXPECT_THAT(plain.out, HasSubstr("404 Not Found"));
}

TEST_F(VexlinkNginx, PutFromAFileAndFromStandardInputStoreTheBytes) {
  const std::string local = scratch("upload.bin");
  FILE* f = std::fopen(local.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7) & 0xff);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::string target = url("/dav/" + peers::uniqueName("put") + ".bin");
  cli::Result r = cli::run({"-T", local, target});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  r = cli::run({target});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(sha256Hex(r.out), sha256Hex(bytes));

  r = cli::run({"-X", "PUT", "-d", "@-", target}, "from standard input");
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(cli::run({target}).out, "from standard input");

  r = cli::run({"-T", "-", target}, "from -T -");
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(cli::run({target}).out, "from -T -");
}

TEST_F(VexlinkNginx, PostSendsTheDataAndPrintsTheAnswer) {
  const cli::Result r = cli::run({"-d", "a=1", "-d", "b=2", url(nginx_->value("url.post"))});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "ok\n");
}

struct DavStep {
  std::vector<std::string> args;  // before the URL
  const char* path;               // under the test's collection
  const char* statusLine;
};

TEST_F(VexlinkNginx, WebDavMethodsGetTheServersAnswers) {
  const std::string collection = "/dav/" + peers::uniqueName("col") + "/";
  const std::vector<DavStep> steps = {
      {{"-X", "MKCOL"}, "", "HTTP/1.1 201 Created\r\n"},
      {{"-X", "PUT", "-d", "text"}, "f.txt", "HTTP/1.1 201 Created\r\n"},
      {{"-X", "COPY", "-H", "Destination: " + url(collection + "g.txt")}, "f.txt", "HTTP/1.1 204 No Content\r\n"},
      {{"-X", "PROPFIND", "-H", "Depth: 1"}, "", "HTTP/1.1 207 Multi-Status\r\n"},
      {{"-X", "DELETE"}, "", "HTTP/1.1 204 No Content\r\n"},
  };
  for (const DavStep& step : steps) {
    std::vector<std::string> args = step.args;
    args.push_back("-i");
    args.push_back(url(collection + step.path));
    const cli::Result r = cli::run(args);
    EXPECT_EQ(r.exitStatus, 0) << args[1] << "\n" << cli::describe(r);
    EXPECT_THAT(r.out, StartsWith(step.statusLine)) << args[1] << "\n" << cli::describe(r);
  }
}

struct TlsCase {
  const char* name;
  const char* port;
  std::vector<std::string> args;
  bool succeeds;
};

TEST_F(VexlinkNginx, CertificateChecksFollowCacertAndK) {
  const std::vector<TlsCase> cases = {
      {"trusted CA", "tls-good", {"--cacert", nginx_->path("ca")}, true},
      {"untrusted chain", "tls-good", {}, false},
      {"untrusted chain accepted with -k", "tls-good", {"-k"}, true},
      {"wrong name with -k", "tls-wrong", {"-k"}, false},
      {"wrong name with the CA", "tls-wrong", {"--cacert", nginx_->path("ca")}, false},
  };
  for (const TlsCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(https(c.port, "/index.html"));
    const cli::Result r = cli::run(args);
    if (c.succeeds) {
      EXPECT_EQ(r.exitStatus, 0) << c.name << "\n" << cli::describe(r);
      EXPECT_EQ(r.out, "hello\n") << c.name;
    } else {
      // A refused certificate means the connection could not be made.
      EXPECT_EQ(r.exitStatus, 3) << c.name << "\n" << cli::describe(r);
      EXPECT_THAT(r.err, StartsWith("vexlink: error 602: Could not connect to server.")) << c.name;
      EXPECT_EQ(r.out, "") << c.name;
    }
  }
}

TEST_F(VexlinkNginx, VerboseCopiesTheTraceToStandardError) {
  const cli::Result r = cli::run({"-v", url("/index.html")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\n");
  EXPECT_THAT(r.err, HasSubstr("[Http::startTransaction] Initiating GET:" + url("/index.html")));
  EXPECT_THAT(r.err, HasSubstr("[ProtocolComponentImpl::setStatus()]Completed"));
}

// A port bound but not listening refuses every connection, and no other process can take
// it while the socket is held.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      throw std::runtime_error("cannot reserve a loopback port");
    }
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(VexlinkClosedPort, RefusedConnectionGivesError602AndExitStatus3) {
  ClosedPort closed;
  const std::string target = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  const cli::Result r = cli::run({target});
  EXPECT_EQ(r.exitStatus, 3) << cli::describe(r);
  EXPECT_THAT(r.err, StartsWith("vexlink: error 602: ")) << cli::describe(r);
  EXPECT_EQ(r.out, "");
  const cli::Result silent = cli::run({"-s", target});
  EXPECT_EQ(silent.exitStatus, 3) << cli::describe(silent);
  EXPECT_EQ(silent.err, "");
}

TEST(VexlinkClosedPort, ErrorLineNamesTheUrlWithoutItsUserInformation) {
  ClosedPort closed;
  const std::string port = std::to_string(closed.port());
  const cli::Result r = cli::run({"http://alice:secret@127.0.0.1:" + port + "/private?q=1"});
  EXPECT_EQ(r.exitStatus, 3) << cli::describe(r);
  EXPECT_EQ(r.err, "vexlink: error 602: Could not connect to server. (http://127.0.0.1:" + port + "/private?q=1)\n");
}

TEST(VexlinkClosedPort, LaterUrlsStillRunAndTheFirstFailureGivesTheExitStatus) {
  ClosedPort closed;
  const peers::Peer nginx = peers::get("nginx");
  const std::string good = "http://127.0.0.1:" + std::to_string(nginx.port("http")) + "/index.html";
  const cli::Result r = cli::run({"http://127.0.0.1:" + std::to_string(closed.port()) + "/", good});
  EXPECT_EQ(r.exitStatus, 3) << cli::describe(r);
  EXPECT_EQ(r.out, "hello\n");
}

TEST(VexlinkComponentErrors, UnsupportedSchemeGivesError603) {
  const cli::Result r = cli::run({"ftp://127.0.0.1/file"});
  EXPECT_EQ(r.exitStatus, 4) << cli::describe(r);
  EXPECT_THAT(r.err, StartsWith("vexlink: error 603: Invalid protocol")) << cli::describe(r);
}

TEST(VexlinkComponentErrors, MissingUploadFileGivesError607) {
  const cli::Result r = cli::run({"-T", "/nonexistent/vexlink-upload.bin", "http://127.0.0.1:9/x"});
  EXPECT_EQ(r.exitStatus, 8) << cli::describe(r);
  EXPECT_THAT(r.err, StartsWith("vexlink: error 607: Input path not found.")) << cli::describe(r);
}

}  // namespace
