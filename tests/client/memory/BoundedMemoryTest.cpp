// Memory stays bounded by what the host holds, whatever the server sends: a body of a few
// kilobytes under "gzip, gzip, chunked" that decodes to gigabytes is handed on in bounded
// pieces while the host takes them out; a 401 with an endless body, credentials given,
// is answered once the little of it that may be kept has come; gigabytes of plain body
// pass through. The process's peak resident memory (VmHWM, reset before each case) is
// held under a stated bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>

#include "client/parser/ParserSupport.h"
#include "client/transactions/HostLoop.h"
#include "peers/Peers.h"

// Under the address sanitizer freed memory waits in a quarantine (256 MiB by default)
// before it is used again, which would count as held here.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=8:thread_local_quarantine_size_kb=64";
}

namespace vexlink_test {
namespace {

// The most the process may grow by in a case: the component's bounded pieces (a round's
// decoded bytes, the codings' buffers, the captured piece) and the test's own bytes,
// far below what the server sends.
constexpr long kMostGrowthKiB = 48 * 1024;
constexpr uint64_t kMiB = 1 << 20;

long residentPeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long residentNowKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// How much the process's resident memory grew at its peak since this was made.
class PeakGrowth {
 public:
  // Starts a new peak from what the process holds now.
  PeakGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = residentNowKiB();
  }
  long kib() const { return residentPeakKiB() - start_; }

 private:
  long start_;
};

// A gzip member of `size` zero bytes.
std::string gzipOfZeros(uint64_t size) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(kMiB, '\0');
  std::string out;
  char buffer[65536];
  for (uint64_t left = size; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const uint64_t take = std::min<uint64_t>(left, zeros.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  for (int status = Z_OK; status != Z_STREAM_END;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = deflate(&z, Z_FINISH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// A host that takes the body out as it arrives and checks that it is all zero bytes.
struct ZeroDrain {
  uint64_t bytes = 0;
  bool onlyZeros = true;
  static void callback(ProtocolComponent* component, void* self) {
    auto* drain = static_cast<ZeroDrain*>(self);
    vantrel::kro::gen::MultiString& data = component->getResponse();
    while (!data.Empty()) {
      const char* p = data.Peek();
      const std::size_t n = data.TopLength();
      for (std::size_t i = 0; i < n && drain->onlyZeros; ++i) drain->onlyZeros = p[i] == '\0';
      drain->bytes += n;
      data.Pop();
    }
  }
};

// What a GET of a zero body sent by the fault server made of it, and how much the
// process grew meanwhile.
struct DrainedGet {
  int code = 0;
  uint64_t bytes = 0;
  bool onlyZeros = false;
  long growthKiB = 0;
};

DrainedGet getZeros(const peers::FaultScript& script) {
  peers::FaultServer server(script);
  CreatedHttp http;
  ZeroDrain drain;
  http->setCallback(&ZeroDrain::callback, &drain, 0);
  const PeakGrowth growth;
  http->get(server.url("/zeros").c_str(), nullptr);
  EXPECT_TRUE(pumpUntilComplete(http.get(), 300000));
  return DrainedGet{http->getResponseCode(), drain.bytes, drain.onlyZeros, growth.kib()};
}

TEST_F(HostTest, StackedGzipDecodingToGigabytesIsHandedOnInBoundedPieces) {
  constexpr uint64_t kMember = 16 * kMiB;
  constexpr int kMembers = 128;  // 2 GiB decoded
  const std::string member = gzipOfZeros(kMember);
  std::string inner;
  for (int i = 0; i < kMembers; ++i) inner += member;
  const std::string body = chunkedBody(compressed(inner, true), 4096);
  ASSERT_LT(body.size(), 64u * 1024) << "a few kilobytes stand for gigabytes";
  peers::FaultScript script;
  script.readRequest().send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n" + body);
  const DrainedGet got = getZeros(script);
  EXPECT_EQ(200, got.code);
  EXPECT_EQ(kMember * kMembers, got.bytes);
  EXPECT_TRUE(got.onlyZeros);
  EXPECT_LT(got.growthKiB, kMostGrowthKiB) << "the process grew by " << got.growthKiB << " KiB";
}

TEST_F(HostTest, GigabytesOfPlainBodyPassThroughInBoundedPieces) {
  const std::string chunk = "10000\r\n" + std::string(0x10000, '\0') + "\r\n";
  peers::FaultScript script;
  script.readRequest()
      .send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
      .sendRepeated(chunk, 16384)  // 1 GiB
      .send("0\r\n\r\n");
  const DrainedGet got = getZeros(script);
  EXPECT_EQ(200, got.code);
  EXPECT_EQ(1024 * kMiB, got.bytes);
  EXPECT_TRUE(got.onlyZeros);
  EXPECT_LT(got.growthKiB, kMostGrowthKiB) << "the process grew by " << got.growthKiB << " KiB";
}

struct Answering {
  int asked = 0;
  static void callback(void* http, void* self) {
    auto* record = static_cast<Answering*>(self);
    ++record->asked;
    static_cast<Http*>(http)->setTransientRequestHeaders("Authorization: Basic YWxpY2U6d29uZGVybGFuZA==\r\n");
  }
};

// The body of a challenge that may still be answered is kept only as far as it may be
// the response: past that the challenge is answered at once, on a new connection.
TEST_F(HostTest, EndlessChallengeBodyWithCredentialsIsAnsweredNotHeld) {
  const std::string chunk = "1000\r\n" + std::string(0x1000, 'd') + "\r\n";
  for (const char* framing : {"chunked", "close"}) {
    SCOPED_TRACE(framing);
    const bool isChunked = std::strcmp(framing, "chunked") == 0;
    peers::FaultScript script;
    script.readRequest()
        .send(std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n") +
              (isChunked ? "Transfer-Encoding: chunked\r\n" : "") + "\r\n")
        .sendRepeated(isChunked ? chunk : std::string(0x1000, 'd'), 262144)  // 1 GiB, if it were all read
        .nextConnection()
        .readRequest()
        .send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    peers::FaultServer server(script);
    CreatedHttp http;
    http->setTimeout(20);
    Answering record;
    http->setAuthenticationCallback(&Answering::callback, nullptr, &record);
    const PeakGrowth growth;
    http->get(server.url("/secret").c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get(), 60000));
    EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
    EXPECT_EQ("hello", bodyOf(http.get()));
    EXPECT_EQ(2, record.asked) << "once before the request, once for the challenge";
    EXPECT_EQ(2, server.connections());
    EXPECT_LT(growth.kib(), kMostGrowthKiB) << "the process grew by " << growth.kib() << " KiB";
  }
}

}  // namespace
}  // namespace vexlink_test
