// The TLS connection record over a real non-blocking loopback socket against
// an OpenSSL server in a thread: the context's settings, the handshake with
// its would-block steps, the certificate check before any application byte,
// exact bytes both ways, SNI, the record owned by its channel, and a clear
// error (never a crash or SIGPIPE) for broken handshakes, resets and closes.
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "TlsPeer.h"
#include "engine/HTChannl.h"
#include "engine/HTUtils.h"
#include "engine/ssl/HTSSL.h"
#include "platform/Sockets.h"

namespace {

using tlspeer::TlsPeer;

// Test hooks: the record is an opaque token; the check answers as told.
struct Hooks {
  int made = 0;
  int freed = 0;
  int checks = 0;
  bool accept = true;
  std::string url;
  SSL* ssl = nullptr;
  // Taken inside checkHook, so it tells whether the handshake was already complete at the moment
  // of the check.
  bool handshakeFinishedAtCheck = false;
  // Starts at -1 because X509_V_OK is 0: a connection whose check never ran cannot pass for a
  // verified one.
  long verifyResult = -1;
};
Hooks gHooks;
// Only compared, never dereferenced; the address of gHooks merely supplies a unique value that is
// not null.
CertInfo* const kToken = reinterpret_cast<CertInfo*>(&gHooks);

// Keeps the SSL pointer without taking a reference, so it is good only while the connection's
// record holds it. A null url becomes "" because a std::string must not be assigned from null.
CertInfo* newHook(SSL* ssl, const char* url) {
  ++gHooks.made;
  gHooks.ssl = ssl;
  gHooks.url = url ? url : "";
  return kToken;
}
// Counts the token alone, so a null or foreign pointer cannot make up for a missing release.
void freeHook(CertInfo* info) {
  if (info == kToken) ++gHooks.freed;
}
// Records the connection's state before it answers, so a refused connection leaves its evidence
// too.
bool checkHook(CertInfo* info) {
  ++gHooks.checks;
  gHooks.handshakeFinishedAtCheck = gHooks.ssl && SSL_is_init_finished(gHooks.ssl);
  gHooks.verifyResult = gHooks.ssl ? SSL_get_verify_result(gHooks.ssl) : -1;
  return info == kToken && gHooks.accept;
}

// Members are initialised in the order of declaration: the root signs the leaf and the server
// context uses the leaf, so they cannot be reordered.
struct Pki {
  testpki::Cert root = testpki::makeCA("Transport Root");
  testpki::Cert leaf = testpki::makeLeaf(root, "localhost", "DNS:localhost,IP:127.0.0.1");
  testpki::CtxPtr server = testpki::serverContext(leaf);
};
Pki& pki() {
  // Built on first use and then shared, so the keys and certificates are made once per process.
  static Pki p;
  return p;
}

// A client connection: the socket, a channel around it and its record.
class Client {
 public:
  Client(const TlsPeer& peer, const char* url) {
    channel_.sockfd = peer.connectClient();
    ssl_ = HTSSL_new(&channel_, url);
  }
  // Drops references until HTSSL_free clears the channel's pointer, however many were taken, and
  // closes the descriptor only after that. Tests put a Client in an inner block when the peer must
  // see this close before it is joined.
  ~Client() {
    while (ssl_ && channel_.ssl) HTSSL_free(channel_.ssl);
    ::close(channel_.sockfd);
  }
  HTSSL* ssl() { return ssl_; }
  int fd() const { return channel_.sockfd; }
  HTChannel& channel() { return channel_; }

  // Runs the handshake to its end; the last result of HTSSL_connect.
  int connect(int* waits = nullptr) {
    // The bound keeps a handshake that never settles from hanging the test; running out of rounds
    // is reported as HT_WOULD_BLOCK.
    for (int round = 0; round < 1000; ++round) {
      // HTSSL_connect sets this when the handshake is held up by sending, and the wait below must
      // follow it: waiting for input that the server has no reason to send would stall.
      int wantWrite = 0;
      int status = HTSSL_connect(ssl_, &wantWrite);
      if (status != HT_WOULD_BLOCK) return status;
      if (waits) ++*waits;
      if (!tlspeer::waitFor(fd(), wantWrite != 0)) return HT_WOULD_BLOCK;
    }
    return HT_WOULD_BLOCK;
  }
  // Reads until n bytes came or the connection ended; the last SSL error.
  int readAll(std::string& out, size_t n) {
    char buf[HT_READ_BUFFER_SIZE_FOR_TESTS];
    int error = SSL_ERROR_NONE;
    // n is the wanted size of out as a whole, including what it held before the call. One read can
    // take up to 32768 bytes, so out may end up longer than n.
    while (out.size() < n) {
      int got = HTSSL_read(ssl_, buf, sizeof buf, &error);
      if (got > 0) {
        out.append(buf, static_cast<size_t>(got));
        continue;
      }
      // When the wait gives up, SSL_ERROR_WANT_READ itself is returned, so a caller can tell
      // silence from an end of the connection.
      if (error == SSL_ERROR_WANT_READ && tlspeer::waitFor(fd(), false)) continue;
      return error;
    }
    return error;
  }
  // Writes everything, waiting while the socket is full; the last SSL error.
  int writeAll(const std::string& data) {
    size_t at = 0;
    int error = SSL_ERROR_NONE;
    while (at < data.size()) {
      // The offset moves only on success, so a retry offers the same bytes and length again, as
      // OpenSSL requires after a would-block write.
      int n = HTSSL_write(ssl_, data.data() + at, static_cast<int>(data.size() - at), &error);
      if (n > 0) {
        at += static_cast<size_t>(n);
        continue;
      }
      // A TLS write can also be held up by input, so the direction of the wait comes from the
      // error and not from the operation.
      if ((error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) &&
          tlspeer::waitFor(fd(), error == SSL_ERROR_WANT_WRITE))
        continue;
      return error;
    }
    return error;
  }
  static constexpr size_t HT_READ_BUFFER_SIZE_FOR_TESTS = 32768;

 private:
  HTChannel channel_{};
  HTSSL* ssl_ = nullptr;
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also drops the SSL pointer of the previous test, which may be freed by now.
    gHooks = Hooks();
    setCertificateHooks(newHook, freeHook, checkHook);
    ASSERT_EQ(HTSSL_init(), 1);
  }
};

// Runs first, before any context exists.
TEST(TransportBeforeStart, NoContextGivesNoRecord) {
  EXPECT_EQ(HTSSL_context(), nullptr);
  HTChannel channel{};
  channel.sockfd = 0;
  EXPECT_EQ(HTSSL_new(&channel, "https://localhost/"), nullptr);
  EXPECT_EQ(channel.ssl, nullptr);
  // The selector's value before HTSSL_protMethod is called. ProtocolSelectorIsStoredOnly leaves it
  // at 2, so this holds only at the start of the process.
  EXPECT_EQ(HTSSL_getProtMethod(), 3);
}

TEST_F(Transport, ContextNegotiatesTheVersionWithoutResumptionOrRenegotiation) {
  SSL_CTX* ctx = HTSSL_context();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SSL_CTX_get_ssl_method(ctx), TLS_client_method());
  EXPECT_NE(SSL_CTX_get_options(ctx) & SSL_OP_NO_RENEGOTIATION, 0u);
  // With no tickets and no session cache each connection makes a full handshake. A resumed one
  // would carry no certificate message for the check to judge.
  EXPECT_NE(SSL_CTX_get_options(ctx) & SSL_OP_NO_TICKET, 0u);
  EXPECT_EQ(SSL_CTX_get_session_cache_mode(ctx), SSL_SESS_CACHE_OFF);
  // Lets a write that had to wait be retried from another address; without this mode OpenSSL
  // rejects the retry when the buffer has moved.
  EXPECT_NE(SSL_CTX_get_mode(ctx) & SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, 0u);
  EXPECT_EQ(HTSSL_init(), 1);
  EXPECT_EQ(HTSSL_context(), ctx) << "made once per process";
}

TEST_F(Transport, ProtocolSelectorIsStoredOnly) {
  SSL_CTX* ctx = HTSSL_context();
  HTSSL_protMethod(0);
  EXPECT_EQ(HTSSL_getProtMethod(), 0);
  HTSSL_protMethod(2);
  EXPECT_EQ(HTSSL_getProtMethod(), 2);
  EXPECT_EQ(HTSSL_context(), ctx);
  EXPECT_EQ(SSL_CTX_get_ssl_method(ctx), TLS_client_method());
}

TEST_F(Transport, CheckRunsOnceAfterTheHandshakeAndGatesTheData) {
  // The peer answers the client's first handshake bytes only after a while,
  // so that the client's first step must wait, whatever the machine's load.
  constexpr int kPeerHoldMs = 200;
  TlsPeer peer(
      pki().server.get(),
      [](SSL* ssl, int) {
        tlspeer::writeAll(ssl, "greeting");
        // Waits for the client's byte so that the connection stays open until the greeting has
        // been read.
        tlspeer::readExactly(ssl, 1);
        return true;
      },
      false, kPeerHoldMs);
  Client client(peer, "https://localhost:1/");
  ASSERT_NE(client.ssl(), nullptr);
  EXPECT_EQ(gHooks.made, 1);
  EXPECT_EQ(gHooks.url, "https://localhost:1/");
  char buf[16];
  int error = 0;
  // The handshake has not even begun. The answer is the record's own code, not an OpenSSL error,
  // so a caller cannot take it for a wait.
  EXPECT_EQ(HTSSL_read(client.ssl(), buf, sizeof buf, &error), -1);
  EXPECT_EQ(error, HTSSL_NOT_CHECKED) << "nothing is read before the check";
  int waits = 0;
  ASSERT_EQ(client.connect(&waits), HT_OK);
  EXPECT_GT(waits, 0) << "a non-blocking handshake waits for the server";
  EXPECT_EQ(gHooks.checks, 1);
  EXPECT_TRUE(gHooks.handshakeFinishedAtCheck);
  EXPECT_EQ(client.connect(), HT_OK);
  EXPECT_EQ(gHooks.checks, 1) << "one check per connection";
  std::string got;
  client.readAll(got, 8);
  EXPECT_EQ(got, "greeting");
  // Releases the peer from its readExactly; without this byte the join would wait on it.
  client.writeAll("x");
  peer.join();
}

TEST_F(Transport, RefusedCheckDeliversNoByteAndSendsNone) {
  gHooks.accept = false;
  // Written by the peer's thread, so it may be read only after the join. The starting text tells a
  // peer that never got this far from one that received nothing.
  std::string received = "unset";
  TlsPeer peer(pki().server.get(), [&received](SSL* ssl, int) {
    tlspeer::writeAll(ssl, "secret");
    received = tlspeer::readExactly(ssl, 1);
    return true;
  });
  {
    Client client(peer, "https://localhost:1/");
    EXPECT_EQ(client.connect(), HT_ERROR);
    // Marks a handshake that succeeded but whose certificate was turned down; a handshake that
    // breaks leaves it 0.
    EXPECT_EQ(client.ssl()->refused, 1);
    EXPECT_STRNE(HTSSL_errorText(client.ssl()), "");
    char buf[16];
    int error = 0;
    EXPECT_EQ(HTSSL_read(client.ssl(), buf, sizeof buf, &error), -1);
    EXPECT_EQ(error, HTSSL_NOT_CHECKED);
    EXPECT_EQ(HTSSL_write(client.ssl(), "GET", 3, &error), -1);
    EXPECT_EQ(error, HTSSL_NOT_CHECKED);
    HTSSL_close(client.ssl());
    EXPECT_EQ(HTSSL_connect(client.ssl(), nullptr), HT_ERROR) << "a failed check closes for good";
  }
  peer.join();
  EXPECT_EQ(received, "") << "the server got no application byte";
}

TEST_F(Transport, WithoutCheckHookEveryConnectionIsRefused) {
  // A missing check counts as a refusal, not as consent, so forgetting to register the hooks
  // cannot open a connection.
  setCertificateHooks(nullptr, nullptr, nullptr);
  TlsPeer peer(pki().server.get(), [](SSL*, int) { return true; });
  Client client(peer, "https://localhost:1/");
  EXPECT_EQ(client.connect(), HT_ERROR);
  EXPECT_EQ(client.ssl()->refused, 1);
  peer.join();
}

TEST_F(Transport, ExactBytesBothWays) {
  // A TLS record carries at most 16384 bytes of data, so 300000 bytes need at least 19 records
  // each way. The fixed seed gives the same bytes on every run.
  std::string data(300000, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  TlsPeer peer(pki().server.get(), [&data](SSL* ssl, int) {
    // The peer takes everything before it echoes. Echoing along the way could fill the buffers in
    // both directions while the client is still only writing.
    std::string got = tlspeer::readExactly(ssl, data.size());
    tlspeer::writeAll(ssl, got);
    return true;
  });
  Client client(peer, "https://localhost:1/");
  ASSERT_EQ(client.connect(), HT_OK);
  EXPECT_EQ(client.writeAll(data), SSL_ERROR_NONE);
  std::string echoed;
  client.readAll(echoed, data.size());
  EXPECT_EQ(echoed.size(), data.size());
  // Compared as a bool so that a failure does not print both strings.
  EXPECT_TRUE(echoed == data) << "the echo differs";
  peer.join();
}

struct NameCase {
  const char* url;
  const char* serverName;
};

class ServerName : public Transport, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ServerName, IsTheUrlsHostAndNeverAnAddress) {
  TlsPeer peer(pki().server.get(), [](SSL*, int) { return true; });
  {
    Client client(peer, GetParam().url);
    // The result is not needed: the name travels in the client's first message, and
    // handshakeDone() below shows that the server finished.
    client.connect();
  }
  peer.join();
  EXPECT_TRUE(peer.handshakeDone());
  EXPECT_EQ(peer.serverName(), GetParam().serverName) << GetParam().url;
}

// User info and port are cut off, letter case is kept and the trailing dot is dropped. An IPv4 or
// IPv6 literal gives an empty name, because SNI carries host names only.
INSTANTIATE_TEST_SUITE_P(Urls, ServerName,
                         ::testing::Values(NameCase{"https://www.wild.test:8443/x", "www.wild.test"},
                                           NameCase{"https://user:pw@Example.TEST/", "Example.TEST"},
                                           NameCase{"https://localhost./", "localhost"},
                                           NameCase{"https://127.0.0.1:8443/", ""},
                                           NameCase{"https://[::1]:8443/", ""}));

TEST_F(Transport, RecordBelongsToItsChannelNotToTheSocketNumber) {
  TlsPeer peer(pki().server.get(), [](SSL*, int) { return true; });
  int fd = peer.connectClient();
  HTChannel first{};
  first.sockfd = fd;
  HTChannel second{};
  second.sockfd = fd;  // a later channel that got the same descriptor number
  HTSSL* reader = HTSSL_new(&first, "https://localhost/");
  HTSSL* writer = HTSSL_new(&first, "https://localhost/");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader, writer);
  // The second HTSSL_new on a channel adds a reference instead of making a record, so each of the
  // two calls needs its own HTSSL_free.
  EXPECT_EQ(reader->refcount, 2);
  EXPECT_EQ(first.ssl, reader);
  HTSSL* other = HTSSL_new(&second, "https://localhost/");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, reader) << "never found by descriptor number";
  EXPECT_EQ(gHooks.made, 2);

  HTSSL_free(reader);
  EXPECT_EQ(first.ssl, writer) << "the writer still holds it";
  HTSSL_free(writer);
  EXPECT_EQ(first.ssl, nullptr);
  EXPECT_EQ(gHooks.freed, 1);
  HTSSL_free(other);
  EXPECT_EQ(second.ssl, nullptr);
  EXPECT_EQ(gHooks.freed, 2);
  ::close(fd);
  peer.join();
}

TEST_F(Transport, CloseFreesTheCertificateRecordOnce) {
  TlsPeer peer(pki().server.get(), [](SSL*, int) { return true; });
  {
    Client client(peer, "https://localhost/");
    ASSERT_EQ(client.connect(), HT_OK);
    // Closing releases the certificate record but not the HTSSL itself, which stays readable until
    // the last reference goes.
    HTSSL_close(client.ssl());
    EXPECT_FALSE(HTSSL_isOpen(client.ssl()));
    EXPECT_EQ(gHooks.freed, 1);
  }
  EXPECT_EQ(gHooks.freed, 1) << "the last release does not free it again";
  peer.join();
}

TEST_F(Transport, ServerClosingInOrderEndsTheData) {
  TlsPeer peer(pki().server.get(), [](SSL* ssl, int) {
    tlspeer::writeAll(ssl, "last");
    // Sends the TLS close notice, which is what makes the client's end SSL_ERROR_ZERO_RETURN and
    // not a broken connection.
    SSL_shutdown(ssl);
    return true;
  });
  Client client(peer, "https://localhost/");
  ASSERT_EQ(client.connect(), HT_OK);
  std::string got;
  // Asks for more than the four bytes sent, so that reading goes on into the close.
  EXPECT_EQ(client.readAll(got, 100), SSL_ERROR_ZERO_RETURN);
  EXPECT_EQ(got, "last");
  peer.join();
}

TEST_F(Transport, ServerResetIsAnErrorAndWritingAfterItRaisesNoSigpipe) {
  // The default disposition would end the test process.
  std::signal(SIGPIPE, SIG_DFL);
  TlsPeer peer(pki().server.get(), [](SSL*, int fd) {
    tlspeer::resetConnection(fd);
    return false;
  });
  Client client(peer, "https://localhost/");
  ASSERT_EQ(client.connect(), HT_OK);
  // Joining first makes sure the reset has been sent before the client reads.
  peer.join();
  std::string got;
  int error = client.readAll(got, 100);
  EXPECT_TRUE(error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL || error == SSL_ERROR_ZERO_RETURN) << error;
  EXPECT_EQ(got, "");
  std::string block(65536, 'x');
  int werror = SSL_ERROR_NONE;
  // An early write may still be accepted locally before the error shows, so several are tried and
  // the loop stops at the first failure.
  for (int i = 0; i < 8 && werror == SSL_ERROR_NONE; ++i) HTSSL_write(client.ssl(), block.data(), 65536, &werror);
  EXPECT_TRUE(werror == SSL_ERROR_SYSCALL || werror == SSL_ERROR_SSL) << werror;
  EXPECT_NE(client.ssl()->socketError, 0);
}

TEST_F(Transport, BrokenHandshakeFailsWithAReason) {
  TlsPeer peer(
      nullptr,
      [](SSL*, int fd) {
        char hello[512];
        (void)::recv(fd, hello, sizeof hello, 0);
        const char reply[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        (void)::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        return true;
      },
      true);
  Client client(peer, "https://localhost/");
  EXPECT_EQ(client.connect(), HT_ERROR);
  EXPECT_EQ(client.ssl()->refused, 0);
  EXPECT_EQ(gHooks.checks, 0) << "no check without a handshake";
  EXPECT_STRNE(HTSSL_errorText(client.ssl()), "");
  peer.join();
}

TEST_F(Transport, ServerThatClosesDuringTheHandshakeFails) {
  TlsPeer peer(
      nullptr,
      [](SSL*, int fd) {
        char hello[512];
        (void)::recv(fd, hello, sizeof hello, 0);
        return true;
      },
      true);
  Client client(peer, "https://localhost/");
  EXPECT_EQ(client.connect(), HT_ERROR);
  EXPECT_STRNE(HTSSL_errorText(client.ssl()), "");
  peer.join();
}

TEST_F(Transport, TrustedCaFileVerifiesItsChains) {
  testpki::Cert otherRoot = testpki::makeCA("Untrusted Root");
  testpki::Cert stranger = testpki::makeLeaf(otherRoot, "localhost", "DNS:localhost");
  auto strangerServer = testpki::serverContext(stranger);
  // checkHook accepts whatever it is shown, so even an untrusted chain gets through the handshake
  // and its verify result can be read.
  auto verifyResultOf = [](SSL_CTX* server) {
    TlsPeer peer(server, [](SSL*, int) { return true; });
    {
      Client client(peer, "https://localhost/");
      client.connect();
    }
    peer.join();
    return gHooks.verifyResult;
  };
  // Must come before HTSSL_setCAFile: the context is shared by the process and keeps the added
  // root from then on.
  EXPECT_NE(verifyResultOf(pki().server.get()), X509_V_OK) << "the test root is not trusted yet";

  // A writable array, because mkstemp replaces the X characters in place.
  char path[] = "/tmp/vexlink-ca-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string pem = testpki::pem(pki().root.get());
  ASSERT_EQ(::write(fd, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
  ::close(fd);
  EXPECT_EQ(HTSSL_setCAFile(path), 1);
  ::unlink(path);
  // The file is already unlinked, so this also shows that the CA was loaded when it was set and is
  // not read again per connection.
  EXPECT_EQ(verifyResultOf(pki().server.get()), X509_V_OK);
  EXPECT_NE(verifyResultOf(strangerServer.get()), X509_V_OK);
  EXPECT_EQ(HTSSL_setCAFile("/nonexistent/ca.pem"), 0);
  EXPECT_EQ(HTSSL_setCAFile(nullptr), 0);
}

TEST_F(Transport, StaleErrorQueueDoesNotTurnAWaitIntoAFailure) {
  TlsPeer peer(pki().server.get(), [](SSL* ssl, int) {
    tlspeer::readExactly(ssl, 1);
    return true;
  });
  Client client(peer, "https://localhost/");
  ASSERT_EQ(client.connect(), HT_OK);
  // Plants an unrelated entry in this thread's OpenSSL error queue. SSL_get_error consults that
  // queue, so unless it is cleared before the read, a plain wait would be reported as
  // SSL_ERROR_SSL.
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  char buf[16];
  int error = 0;
  EXPECT_EQ(HTSSL_read(client.ssl(), buf, sizeof buf, &error), -1);
  EXPECT_EQ(error, SSL_ERROR_WANT_READ);
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  EXPECT_EQ(HTSSL_write(client.ssl(), "z", 1, &error), 1);
  peer.join();
}

}  // namespace
