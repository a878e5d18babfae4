// Tests of the peers helper that other tests include: the state of a running nginx, files put
// into its document root, clear failures for a missing peer, and the fault server's replay,
// recording and reset, all seen through plain sockets.
#include "peers/Peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Applies to each recv separately, so a server that neither answers nor closes ends the wait after
// ten seconds of silence instead of hanging the run.
constexpr int kReceiveTimeoutSeconds = 10;

// Returns a connected loopback socket that the caller must close, or -1 when connect fails, with
// the socket already closed here.
int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{kReceiveTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the request and returns everything the server sends until it closes.
std::string roundTrip(int port, const std::string& request) {
  int fd = connectTo(port);
  if (fd < 0) return "connect failed";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[65536];
  // The loop ends on 0 (orderly close) and on -1 (timeout or reset) alike, so a broken answer
  // comes back as the bytes received so far. Appending by count keeps NUL bytes.
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fd);
  return got;
}

std::string get(int port, const std::string& target, const std::string& method = "GET") {
  return roundTrip(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// Without a blank line the result is empty, so roundTrip's "connect failed" also yields an empty
// body.
std::string bodyOf(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// The counter is an int because an unsigned char could never reach 256 and the loop would not end.
std::string everyByteValue() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

}  // namespace

TEST(PeersHelper, NginxStateGivesPortsPathsAndTheOneMegabyteFile) {
  peers::Peer nginx = peers::get("nginx");
  EXPECT_EQ(nginx.url("tls-good", "/x"), "https://127.0.0.1:" + nginx.value("port.tls-good") + "/x");
  EXPECT_EQ(nginx.url("http", "/x", "localhost"), "http://localhost:" + nginx.value("port.http") + "/x");
  std::string file = peers::readFile(nginx.path("docroot") + nginx.value("file.1m"));
  // Checked before the comparison, since an empty file would equal the empty body of a failed
  // request.
  ASSERT_EQ(file.size(), 1u << 20);
  EXPECT_EQ(bodyOf(get(nginx.port("http"), nginx.value("file.1m"))), file);
}

TEST(PeersHelper, PutFileIsServedAndLogged) {
  peers::Peer nginx = peers::get("nginx");
  // The access log may hold lines from earlier requests; the unique name lets logLines pick out
  // this one alone.
  std::string name = peers::uniqueName("helper");
  std::string bytes;
  // 40 × 256 = 10240 bytes, the size expected in the log line below.
  for (int i = 0; i < 40; ++i) bytes += everyByteValue();
  std::string target = peers::putFile(nginx, "helper/" + name + ".bin", bytes);
  EXPECT_EQ(target, "/helper/" + name + ".bin");
  EXPECT_EQ(bodyOf(get(nginx.port("http"), target)), bytes);
  std::vector<std::string> lines = peers::logLines(nginx.path("access-log"), name);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], testing::HasSubstr("\"GET " + target + " HTTP/1.1\" 200 10240 "));
  std::filesystem::remove(nginx.path("docroot") + target);
}

TEST(PeersHelper, SparseFileHasALengthPastFourGigabytes) {
  peers::Peer nginx = peers::get("nginx");
  // 5 × 2^30 = 5368709120, above the 32-bit limit of 4294967296; cut to 32 bits it would read
  // 1073741824. The ULL suffix keeps the shift itself from overflowing an int.
  std::string target = peers::putSparseFile(nginx, "helper/" + peers::uniqueName("sparse") + ".bin", 5ULL << 30);
  // HEAD asks for the length alone, so roundTrip need not gather 5 GiB in memory.
  EXPECT_THAT(get(nginx.port("http"), target, "HEAD"), testing::HasSubstr("Content-Length: 5368709120\r\n"));
  std::filesystem::remove(nginx.path("docroot") + target);
}

TEST(PeersHelper, MissingPeerFailsNamingItsFixture) {
  try {
    peers::get("no-such-peer");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("FIXTURES peer_no-such-peer"));
  }
  EXPECT_THROW(peers::get("nginx").value("no.such.key"), std::runtime_error);
}

TEST(PeersHelper, CertificateSetIsListed) {
  EXPECT_TRUE(std::filesystem::exists(peers::caFile()));
  for (const char* name : {"good", "wrong", "expired", "self", "wildcard", "ip", "cn-in-o", "origin"}) {
    EXPECT_TRUE(std::filesystem::exists(peers::certFile(name))) << name;
    EXPECT_EQ(peers::pki().value(std::string("hash.") + name).size(), 8u) << name;
  }
}

TEST(PeersHelper, FaultServerSplitsTheAnswerAtEveryPositionAndRecordsEachRequest) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  peers::FaultScript script;
  script.readHead().sendSplitAtConnection(answer, 1).close();
  peers::FaultServer server(script);
  // The answer has 43 bytes, so cuts 0 to 43 make 44 connections, including a cut before the first
  // byte and one after the last.
  for (size_t cut = 0; cut <= answer.size(); ++cut) {
    // The number in the path makes each request different, so received(cut) must return that very
    // connection's bytes, counted from 0.
    std::string request = "GET /" + std::to_string(cut) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    EXPECT_EQ(roundTrip(server.port(), request), answer) << "cut at " << cut;
    EXPECT_EQ(server.received(static_cast<int>(cut)), request) << "cut at " << cut;
  }
  EXPECT_EQ(server.connections(), static_cast<int>(answer.size() + 1));
}

TEST(PeersHelper, FaultServerSendsEveryByteValueAndFollowsPerConnectionScripts) {
  peers::FaultScript script;
  script.readHead().send(everyByteValue()).close();
  // shutdownWrite has to precede readEof: the client closes only after it sees the end of the
  // data, so without it each side would wait for the other.
  script.nextConnection().readHead().sendPieces("abcdef", 1, 1).shutdownWrite().readEof();
  script.repeat("none");
  peers::FaultServer server(script);
  EXPECT_EQ(roundTrip(server.port(), "A\r\n\r\n"), everyByteValue());
  EXPECT_EQ(roundTrip(server.port(), "B\r\n\r\n"), "abcdef");
  EXPECT_EQ(server.received(1), "B\r\n\r\n");
}

TEST(PeersHelper, FaultServerResetsDuringALargeRequestBody) {
  peers::FaultScript script;
  script.readBytes(65536).reset();
  peers::FaultServer server(script);
  int fd = connectTo(server.port());
  ASSERT_GE(fd, 0);
  std::string chunk(1 << 16, 'u');
  // Holds the first errno, copied at once because the later close could overwrite it.
  int error = 0;
  for (int i = 0; i < 1024 && error == 0; ++i)  // at most 64 MiB: the reset stops it long before
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) error = errno;
  // The kernel can accept data into its buffers before the reset arrives, so if no send failed,
  // recv picks up the error. MSG_NOSIGNAL above makes a broken connection return EPIPE rather than
  // kill the process with SIGPIPE.
  if (error == 0) {
    char c;
    if (recv(fd, &c, 1, 0) < 0) error = errno;
  }
  close(fd);
  EXPECT_THAT(error, testing::AnyOf(ECONNRESET, EPIPE));
}
