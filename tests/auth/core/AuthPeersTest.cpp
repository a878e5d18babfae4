// Answers checked by real servers on loopback: apache Basic and Digest,
// lighttpd Digest with MD5-sess and RFC 2069 answers, squid's 407 Digest (also
// for CONNECT) and NTLM, tinyproxy's HTTP/1.0 407, and a gss-ntlmssp verifier.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "auth/AuthHeader.h"
#include "auth/AuthText.h"
#include "auth/AuthUrl.h"
#include "auth/Challenge.h"
#include "auth/Ntlm.h"
#include "peers/Peers.h"

namespace {

using namespace vantrel::Vexlink;

constexpr int kReceiveTimeoutSeconds = 30;  // a dead peer fails the test instead of hanging it

// A status of 0 means the connection ended or timed out before a whole head arrived, which fails
// the status checks instead of throwing. The head keeps its closing blank line; the body has any
// chunk framing removed and may be short if the peer stopped early.
struct Response {
  int status = 0;
  std::string head;
  std::string body;
};

// One blocking loopback connection speaking just enough HTTP/1.1 for a test.
class Connection {
 public:
  // Reports no failure itself: the outcome is kept for connected(), which callers check before
  // relying on the connection.
  explicit Connection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Applies to each single recv, not to a whole response; when it expires recv returns -1, which
    // fill() treats like a closed connection.
    timeval tv{kReceiveTimeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address must be in network byte order, hence htons here and htonl on the next line.
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Connection() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Sends one request and waits for its answer, so calls on one object run strictly in turn over
  // the same socket. The headers argument is either empty or whole lines each ending in CRLF,
  // since the last CRLF added here is what closes the head. MSG_NOSIGNAL turns a write to a closed
  // peer into an error; without it SIGPIPE would end the whole test run.
  Response exchange(const std::string& requestLine, const std::string& host, const std::string& headers,
                    bool headOnly = false) {
    std::string request = requestLine + "\r\nHost: " + host + "\r\n" + headers + "\r\n";
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    return read(headOnly);
  }

 private:
  // Blocks until something arrives and adds it to buffer_. End of stream, an error and a timeout
  // all give false, so callers can't tell them apart and simply stop.
  bool fill() {
    char chunk[4096];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, size_t(n));
    return true;
  }

  // Gives the first header of that name, or an empty string. The search starts at the first CRLF,
  // which skips the status line. In "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n" that CRLF is at
  // 15, so pos becomes 17, the colon is found at 31, and " 6" is returned as "6".
  std::string headerValue(const std::string& head, const std::string& name) {
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
      pos += 2;
      size_t colon = head.find(':', pos);
      // On the closing blank line there is no colon left to find, which ends the search.
      if (colon == std::string::npos) break;
      if (equalsNoCase(head.substr(pos, colon - pos), name)) {
        size_t end = head.find("\r\n", colon);
        std::string v = head.substr(colon + 1, end - colon - 1);
        return v.substr(v.find_first_not_of(' '));
      }
    }
    return std::string();
  }

  // Takes one response off the front of buffer_, receiving more only when needed. The body's end
  // is found by Content-Length, else by chunked coding, else by the end of the connection. Taking
  // exactly one response matters because the Digest and NTLM tests send their next request on the
  // same connection.
  Response read(bool headOnly) {
    Response r;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return r;
    // The 4 keeps the blank line in the head, so the last header also ends in the CRLF that
    // headerValue() looks for.
    r.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    // Reads the three digits after the first space: "HTTP/1.1 407 ..." gives 407.
    r.status = std::stoi(r.head.substr(r.head.find(' ') + 1, 3));
    // Any body bytes stay in buffer_, so this suits only the last exchange on a connection.
    if (headOnly) return r;
    std::string length = headerValue(r.head, "Content-Length");
    if (!length.empty()) {
      size_t n = std::stoul(length);
      // If the peer stops early, the part that did arrive is still returned for the failure
      // message.
      while (buffer_.size() < n)
        if (!fill()) break;
      r.body = buffer_.substr(0, n);
      buffer_.erase(0, n);
    } else if (equalsNoCase(headerValue(r.head, "Transfer-Encoding"), "chunked")) {
      for (;;) {
        size_t eol;
        while ((eol = buffer_.find("\r\n")) == std::string::npos)
          if (!fill()) return r;
        // Chunk sizes are hexadecimal, so "1a" means 26; stoul stops at the first character that
        // is no hex digit, which skips a chunk extension.
        size_t n = std::stoul(buffer_.substr(0, eol), nullptr, 16);
        // Waits for the size line, its CRLF, the data and the CRLF after the data. For
        // "5\r\nhello\r\n" eol is 1, so 1 + 2 + 5 + 2 = 10 bytes are needed.
        while (buffer_.size() < eol + 2 + n + 2)
          if (!fill()) return r;
        r.body += buffer_.substr(eol + 2, n);
        buffer_.erase(0, eol + 2 + n + 2);
        // Tested after the erase, so the closing "0\r\n\r\n" is consumed too and the next response
        // starts at the front of the buffer.
        if (n == 0) break;
      }
    } else {
      // With neither header the body lasts until the peer closes, so the connection can't carry
      // another request afterwards.
      while (fill()) {
      }
      r.body = buffer_;
      buffer_.clear();
    }
    return r;
  }

  int fd_ = -1;
  bool connected_ = false;
  // Bytes received but not yet returned. One recv may bring a head and part of its body, or more,
  // so the surplus has to outlive the call.
  std::string buffer_;
};

// Cuts white space at the end only, so a final line break in a served body doesn't matter when it
// is compared with the expected text.
std::string trimmed(std::string s) {
  while (!s.empty() && isAsciiSpace(s.back())) s.pop_back();
  return s;
}

// Reads the challenge of a response into an entry with the given credentials.
AuthCacheEntry challenged(const std::string& url, const Response& r, const std::string& user,
                          const std::string& password, bool expectProxy) {
  // Fresh for each call, so no earlier challenge can influence how this one is parsed.
  RememberedChallenge remembered;
  AuthCacheEntry e;
  // Starts as the opposite of what is expected, so the check below passes only if parseChallenge
  // really sets it.
  bool proxy = !expectProxy;
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value; after a failure the entry is still returned and the caller goes on.
  EXPECT_TRUE(parseChallenge(url, r.head, e, proxy, remembered)) << r.head;
  EXPECT_EQ(proxy, expectProxy);
  e.userName = user;
  e.password = password;
  return e;
}

// Builds the answer as a finished "Name: value\r\n" line, ready to pass to exchange(). The entry
// is taken by reference because building can change it: the Digest test below sees its nonce count
// rise from call to call. The session isn't owned, and both NTLM legs must pass the same one.
std::string answerLine(AuthCacheEntry& e, const std::string& method, const std::string& uri, bool proxy,
                       NtlmSession* ntlm = nullptr) {
  StoredAuthHeaders stored;
  AuthRequest request;
  request.uri = uri;
  request.method = method;
  request.isProxy = proxy;
  request.ntlm = ntlm;
  EXPECT_TRUE(buildAuthHeader(request, e, stored));
  std::string name(authHeaderName(proxy));
  // Without a stored value this is an empty string, so the request goes out unanswered and the
  // server's status shows the failure.
  return stored.count(name) ? name + ": " + stored[name] + "\r\n" : std::string();
}

TEST(ApachePeer, BasicChallengeIsAnswered) {
  peers::Peer apache = peers::get("apache");
  Connection c(apache.port("http"));
  ASSERT_TRUE(c.connected());
  std::string url = apache.url("http", apache.value("url.basic"));
  std::string target = requestUriOf(url), host = "127.0.0.1:" + std::to_string(apache.port("http"));
  Response first = c.exchange("GET " + target + " HTTP/1.1", host, "");
  // The unanswered request must be refused first; otherwise the 200 below would prove nothing
  // about the answer.
  ASSERT_EQ(first.status, 401);
  AuthCacheEntry e = challenged(url, first, apache.value("user.basic"), apache.value("password.basic"), false);
  EXPECT_EQ(e.scheme, kSchemeBasic);
  EXPECT_EQ(e.realmKey, apache.value("realm.basic"));
  Response second = c.exchange("GET " + target + " HTTP/1.1", host, answerLine(e, "GET", target, false));
  EXPECT_EQ(second.status, 200) << second.head;
  EXPECT_EQ(trimmed(second.body), apache.value("body.basic"));
}

TEST(ApachePeer, DigestChallengeIsAnsweredAndTheNonceCountGoesOn) {
  peers::Peer apache = peers::get("apache");
  Connection c(apache.port("http"));
  ASSERT_TRUE(c.connected());
  std::string url = apache.url("http", apache.value("url.digest"));
  std::string target = requestUriOf(url), host = "127.0.0.1:" + std::to_string(apache.port("http"));
  Response first = c.exchange("GET " + target + " HTTP/1.1", host, "");
  ASSERT_EQ(first.status, 401);
  AuthCacheEntry e = challenged(url, first, apache.value("user.digest"), apache.value("password.digest"), false);
  ASSERT_EQ(e.scheme, kSchemeDigest);
  EXPECT_EQ(e.qop, kQopAuth);
  // One entry and one nonce serve all three requests, with no new challenge in between. The count
  // must rise by one each time, written as eight digits; passing a fresh copy of the entry to
  // answerLine() would send 00000001 again.
  for (const char* nc : {"00000001", "00000002", "00000003"}) {
    std::string line = answerLine(e, "GET", target, false);
    EXPECT_NE(line.find(std::string("nc=") + nc), std::string::npos) << line;
    Response r = c.exchange("GET " + target + " HTTP/1.1", host, line);
    EXPECT_EQ(r.status, 200) << line << r.head;
    EXPECT_EQ(trimmed(r.body), apache.value("body.digest"));
    EXPECT_NE(r.head.find("Authentication-Info"), std::string::npos);
  }
}

// The user name and the challenge are right and only the password differs, so the 401 shows that
// this server does check the response, which gives the 200 in the test above its meaning.
TEST(ApachePeer, DigestWithWrongPasswordIsRefused) {
  peers::Peer apache = peers::get("apache");
  Connection c(apache.port("http"));
  std::string url = apache.url("http", apache.value("url.digest"));
  std::string target = requestUriOf(url), host = "127.0.0.1:" + std::to_string(apache.port("http"));
  Response first = c.exchange("GET " + target + " HTTP/1.1", host, "");
  AuthCacheEntry e = challenged(url, first, apache.value("user.digest"), "not-the-password", false);
  EXPECT_EQ(c.exchange("GET " + target + " HTTP/1.1", host, answerLine(e, "GET", target, false)).status, 401);
}

struct LighttpdVariant {
  const char* name;
  int32_t algorithm;
  int32_t qop;
};

class LighttpdPeer : public ::testing::TestWithParam<LighttpdVariant> {};

// lighttpd advertises MD5 with qop=auth but verifies MD5-sess and RFC 2069
// answers too: a server-side check of the hexadecimal H(A1) of MD5-sess.
TEST_P(LighttpdPeer, DigestVariantIsAccepted) {
  peers::Peer light = peers::get("lighttpd");
  Connection c(light.port("http"));
  ASSERT_TRUE(c.connected());
  std::string url = light.url("http", light.value("url.digest"));
  std::string target = requestUriOf(url), host = "127.0.0.1:" + std::to_string(light.port("http"));
  Response first = c.exchange("GET " + target + " HTTP/1.1", host, "");
  ASSERT_EQ(first.status, 401);
  AuthCacheEntry e = challenged(url, first, light.value("user.digest"), light.value("password.digest"), false);
  // Must come after parsing, which has just filled in what the server advertised, and before the
  // answer is built. The nonce and realm still come from the real challenge; without these two
  // lines the three variants would send the same kind of answer.
  e.algorithm = GetParam().algorithm;
  e.qop = GetParam().qop;
  std::string line = answerLine(e, "GET", target, false);
  Response r = c.exchange("GET " + target + " HTTP/1.1", host, line);
  EXPECT_EQ(r.status, 200) << line << r.head;
  EXPECT_EQ(trimmed(r.body), light.value("body.digest"));
}

INSTANTIATE_TEST_SUITE_P(Variants, LighttpdPeer,
                         ::testing::Values(LighttpdVariant{"Md5Auth", kAlgorithmMd5, kQopAuth},
                                           LighttpdVariant{"Md5SessAuth", kAlgorithmMd5Sess, kQopAuth},
                                           LighttpdVariant{"Md5WithoutQop", kAlgorithmMd5, kQopNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SquidPeer, ProxyDigestChallengeIsAnswered) {
  peers::Peer squid = peers::get("squid"), nginx = peers::get("nginx");
  Connection c(squid.port("auth"));
  ASSERT_TRUE(c.connected());
  // The origin squid is asked to fetch from: nginx's port under the name squid knows it by. The
  // "hello" body checked at the end therefore has to come through the proxy.
  std::string host = squid.value("origin") + ":" + std::to_string(nginx.port("http"));
  std::string url = "http://" + host + "/index.html";
  Response first = c.exchange("GET " + url + " HTTP/1.1", host, "");
  ASSERT_EQ(first.status, 407);
  AuthCacheEntry e = challenged(url, first, squid.value("user.digest"), squid.value("password.digest"), true);
  ASSERT_EQ(e.scheme, kSchemeDigest) << "squid offers Basic, Digest and NTLM: Digest is chosen";
  EXPECT_EQ(e.realmKey, squid.value("realm.digest"));
  // The request line carries the absolute URL, but the answer is computed for path and query only,
  // here "/index.html".
  Response r = c.exchange("GET " + url + " HTTP/1.1", host, answerLine(e, "GET", requestUriOf(url), true));
  EXPECT_EQ(r.status, 200) << r.head;
  EXPECT_EQ(trimmed(r.body), "hello");
}

TEST(SquidPeer, ConnectDigestIsAnsweredForConnectAndHostPort) {
  peers::Peer squid = peers::get("squid"), nginx = peers::get("nginx");
  Connection c(squid.port("auth"));
  ASSERT_TRUE(c.connected());
  std::string target = connectRequestUri(squid.value("origin"), unsigned(nginx.port("tls-origin")));
  Response first = c.exchange("CONNECT " + target + " HTTP/1.1", target, "");
  ASSERT_EQ(first.status, 407);
  AuthCacheEntry e =
      challenged("http://" + target, first, squid.value("user.digest"), squid.value("password.digest"), true);
  ASSERT_EQ(e.scheme, kSchemeDigest);
  std::string line = answerLine(e, "CONNECT", target, true);
  EXPECT_NE(line.find("uri=\"" + target + "\""), std::string::npos) << line;
  Response r = c.exchange("CONNECT " + target + " HTTP/1.1", target, line, true);
  EXPECT_EQ(r.status, 200) << line << r.head;
}

TEST(SquidPeer, NtlmHandshakeRunsOnOneConnection) {
  peers::Peer squid = peers::get("squid"), nginx = peers::get("nginx");
  Connection c(squid.port("auth"));
  ASSERT_TRUE(c.connected());
  std::string host = squid.value("origin") + ":" + std::to_string(nginx.port("http"));
  std::string url = "http://" + host + "/index.html";
  // Carries the handshake's state from the first message to the second, so it is declared outside
  // both calls.
  NtlmSession session;
  AuthCacheEntry e;
  // Set by hand, because the client speaks first here: no challenge has been parsed and the entry
  // has no token yet, so the first answer opens the handshake.
  e.scheme = kSchemeNtlm;
  e.userName = "TESTDOM\\carol";
  // The run expects a 200 with this password, so it covers the handshake and not the credential
  // check; NtlmVerifier below covers right and wrong passwords.
  e.password = "anything";
  Response challenge = c.exchange("GET " + url + " HTTP/1.1", host, answerLine(e, "GET", "/", true, &session));
  // A second 407 is the normal middle step: it brings the server's token, which the next answer
  // needs.
  ASSERT_EQ(challenge.status, 407) << challenge.head;
  AuthCacheEntry second = challenged(url, challenge, e.userName, e.password, true);
  ASSERT_EQ(second.scheme, kSchemeNtlm) << challenge.head;
  ASSERT_FALSE(second.challengeToken.empty());
  // Must go over the connection that received the token, since NTLM binds the handshake to its
  // connection.
  Response r = c.exchange("GET " + url + " HTTP/1.1", host, answerLine(second, "GET", "/", true, &session));
  EXPECT_EQ(r.status, 200) << r.head;
  EXPECT_EQ(trimmed(r.body), "hello");
}

TEST(TinyproxyPeer, Http10ProxyChallengeIsAnsweredWithBasic) {
  peers::Peer tiny = peers::get("tinyproxy"), nginx = peers::get("nginx");
  std::string host = tiny.value("host.numeric") + ":" + std::to_string(nginx.port("http"));
  std::string url = "http://" + host + "/index.html";
  Response first = Connection(tiny.port("proxy")).exchange("GET " + url + " HTTP/1.1", host, "");
  ASSERT_EQ(first.status, 407);
  EXPECT_EQ(first.head.rfind("HTTP/1.0 407", 0), 0u);
  AuthCacheEntry e = challenged(url, first, tiny.value("user.basic"), tiny.value("password.basic"), true);
  EXPECT_EQ(e.realmKey, tiny.value("realm.basic"));
  Response r = Connection(tiny.port("proxy"))
                   .exchange("GET " + url + " HTTP/1.1", host, answerLine(e, "GET", requestUriOf(url), true));
  EXPECT_EQ(r.status, 200) << r.head;
  EXPECT_EQ(trimmed(r.body), "hello");
}

struct NtlmRun {
  const char* name;
  // The name of a port to look up in the peer, not a number.
  const char* port;
  bool proxy;
  bool rightPassword;
};

class NtlmVerifier : public ::testing::TestWithParam<NtlmRun> {};

// The verifier checks the NTLMv2 response against its users file through
// gss-ntlmssp; the three legs share one kept-alive connection.
TEST_P(NtlmVerifier, HandshakeIsJudgedOnTheCredentials) {
  peers::Peer ntlm = peers::get("ntlm");
  Connection c(ntlm.port(GetParam().port));
  ASSERT_TRUE(c.connected());
  bool proxy = GetParam().proxy;
  // A proxy run sends an absolute URL in the request line; an origin run sends just "/".
  std::string url = proxy ? "http://" + ntlm.value("host.numeric") + "/x" : ntlm.url(GetParam().port, "/");
  std::string line = proxy ? "GET " + url + " HTTP/1.1" : "GET / HTTP/1.1";
  std::string host = "127.0.0.1:" + std::to_string(ntlm.port(GetParam().port));
  Response first = c.exchange(line, host, "");
  ASSERT_EQ(first.status, proxy ? 407 : 401);
  std::string password = GetParam().rightPassword ? ntlm.value("password.ntlm") : "wrong";
  AuthCacheEntry e = challenged(url, first, ntlm.value("principal.ntlm"), password, proxy);
  ASSERT_EQ(e.scheme, kSchemeNtlm);
  // Needed only from the second leg on, and shared by the two answers that follow.
  NtlmSession session;
  Response challenge = c.exchange(line, host, answerLine(e, "GET", "/", proxy, &session));
  ASSERT_EQ(challenge.status, proxy ? 407 : 401);
  AuthCacheEntry second = challenged(url, challenge, e.userName, e.password, proxy);
  ASSERT_FALSE(second.challengeToken.empty()) << challenge.head;
  Response r = c.exchange(line, host, answerLine(second, "GET", "/", proxy, &session));
  if (GetParam().rightPassword) {
    EXPECT_EQ(r.status, 200) << r.head << r.body;
    EXPECT_EQ(trimmed(r.body), ntlm.value("body.ok"));
  } else {
    // A refusal has the same status as a challenge, so the body text is what shows that the
    // credentials were judged.
    EXPECT_EQ(r.status, proxy ? 407 : 401);
    EXPECT_NE(r.body.find("denied"), std::string::npos) << r.body;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, NtlmVerifier,
                         ::testing::Values(NtlmRun{"OriginAcceptsTheRightPassword", "http", false, true},
                                           NtlmRun{"OriginRefusesAWrongPassword", "http", false, false},
                                           NtlmRun{"ProxyAcceptsTheRightPassword", "proxy", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
