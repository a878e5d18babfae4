// A TLS server for the transport tests: listens on a free loopback port and
// runs a script on the one connection it accepts, in a thread of its own, with
// blocking OpenSSL calls. Plus a client-side helper that connects a
// non-blocking socket to it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <chrono>
#include <thread>

#include "auth/certs/TestPki.h"

namespace tlspeer {

// Reads exactly n bytes (or until the connection ends).
inline std::string readExactly(SSL* ssl, size_t n) {
  std::string out;
  char buf[16384];
  while (out.size() < n) {
    int got = SSL_read(ssl, buf, static_cast<int>(std::min(sizeof buf, n - out.size())));
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

inline bool writeAll(SSL* ssl, const std::string& data) {
  size_t at = 0;
  while (at < data.size()) {
    int n = SSL_write(ssl, data.data() + at, static_cast<int>(data.size() - at));
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Ends the connection with a TCP reset.
inline void resetConnection(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

class TlsPeer {
 public:
  // script(ssl, fd) runs after the handshake (plain: before any TLS byte,
  // with ssl null). The script closes nothing: the peer closes after it,
  // unless the script reset the socket (return false).
  using Script = std::function<bool(SSL* ssl, int fd)>;

  // With holdMs, the peer answers the client's first handshake bytes only
  // that long after they have come.
  TlsPeer(SSL_CTX* ctx, Script script, bool plain = false, int holdMs = 0)
      : ctx_(ctx), script_(std::move(script)), plain_(plain), holdMs_(holdMs) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 4) != 0)
      throw std::runtime_error("TlsPeer: cannot listen on loopback");
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~TlsPeer() {
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int port() const { return port_; }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Valid after join().
  const std::string& serverName() const { return serverName_; }
  bool handshakeDone() const { return handshakeDone_; }

  // A blocking connect to the peer; the socket is then made non-blocking.
  int connectClient() const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("TlsPeer: cannot connect");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
  }

 private:
  void run() {
    // The peer writes with OpenSSL's own socket BIO: a client that went away
    // must not end the test process with SIGPIPE (the thread's signal stays
    // blocked and is dropped with the thread).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (plain_) {
      if (script_(nullptr, fd)) ::close(fd);
      return;
    }
    if (holdMs_ > 0) {
      pollfd hello{fd, POLLIN, 0};
      poll(&hello, 1, 10000);
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
    }
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    bool keep = true;
    if (SSL_accept(ssl) == 1) {
      handshakeDone_ = true;
      const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
      serverName_ = name ? name : "";
      keep = script_(ssl, fd);
    }
    if (keep) {
      SSL_free(ssl);
      ::close(fd);
    } else {
      SSL_free(ssl);
    }
  }

  SSL_CTX* ctx_;
  Script script_;
  bool plain_;
  int holdMs_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string serverName_;
  std::atomic<bool> handshakeDone_{false};
};

// Waits until the socket is ready for what is wanted (at most timeoutMs).
inline bool waitFor(int fd, bool write, int timeoutMs = 5000) {
  pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace tlspeer
