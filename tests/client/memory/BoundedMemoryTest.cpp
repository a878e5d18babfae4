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

// Starts a new peak from what the process holds now.
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

std::string gzipOf(const std::string& bytes) {
  uLongf size = compressBound(bytes.size()) + 64;
  std::string out(size, '\0');
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::string chunked(const std::string& body, std::size_t chunk) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::size_t n = std::min(chunk, body.size() - at);
    std::string size;
    for (std::size_t v = n; v > 0; v >>= 4) size.insert(size.begin(), hex[v & 15]);
    out += size + "\r\n" + body.substr(at, n) + "\r\n";
  }
  return out + "0\r\n\r\n";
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

TEST_F(HostTest, StackedGzipDecodingToGigabytesIsHandedOnInBoundedPieces) {
  constexpr uint64_t kMember = 16 * kMiB;
  constexpr int kMembers = 128;  // 2 GiB decoded
  const std::string member = gzipOfZeros(kMember);
  std::string inner;
  for (int i = 0; i < kMembers; ++i) inner += member;
  const std::string body = chunked(gzipOf(inner), 4096);
  ASSERT_LT(body.size(), 64u * 1024) << "a few kilobytes stand for gigabytes";
  peers::FaultScript script;
  script.readRequest().send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n" + body);
  peers::FaultServer server(script);
  CreatedHttp http;
  ZeroDrain drain;
  http->setCallback(&ZeroDrain::callback, &drain, 0);
  resetResidentPeak();
  const long before = residentNowKiB();
  http->get(server.url("/bomb").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 300000));
  const long growth = residentPeakKiB() - before;
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(kMember * kMembers, drain.bytes);
  EXPECT_TRUE(drain.onlyZeros);
  EXPECT_LT(growth, kMostGrowthKiB) << "the process grew by " << growth << " KiB";
}

TEST_F(HostTest, GigabytesOfPlainBodyPassThroughInBoundedPieces) {
  const std::string chunk = "10000\r\n" + std::string(0x10000, '\0') + "\r\n";
  peers::FaultScript script;
  script.readRequest()
      .send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
      .sendRepeated(chunk, 16384)  // 1 GiB
      .send("0\r\n\r\n");
  peers::FaultServer server(script);
  CreatedHttp http;
  ZeroDrain drain;
  http->setCallback(&ZeroDrain::callback, &drain, 0);
  resetResidentPeak();
  const long before = residentNowKiB();
  http->get(server.url("/plain").c_str(), nullptr);
  ASSERT_TRUE(pumpUntilComplete(http.get(), 300000));
  const long growth = residentPeakKiB() - before;
  EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
  EXPECT_EQ(1024 * kMiB, drain.bytes);
  EXPECT_LT(growth, kMostGrowthKiB) << "the process grew by " << growth << " KiB";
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
    resetResidentPeak();
    const long before = residentNowKiB();
    http->get(server.url("/secret").c_str(), nullptr);
    ASSERT_TRUE(pumpUntilComplete(http.get(), 60000));
    const long growth = residentPeakKiB() - before;
    EXPECT_EQ(200, http->getResponseCode()) << http->getResponseString();
    EXPECT_EQ("hello", bodyOf(http.get()));
    EXPECT_EQ(2, record.asked) << "once before the request, once for the challenge";
    EXPECT_EQ(2, server.connections());
    EXPECT_LT(growth, kMostGrowthKiB) << "the process grew by " << growth << " KiB";
  }
}

}  // namespace
}  // namespace vexlink_test
