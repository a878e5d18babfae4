// Shared by the method tests: temporary files, SHA-256, waiting, a listener
// that shows whether anything connected, and a loopback sink that hashes
// request bodies as they arrive, so uploads of any size need no storage.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/ClientTestSupport.h"
#include "client/Sha256.h"

namespace vexlink_test {

// A folder of its own for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vexlink-methods-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline Http::FileSpec specOf(const std::string& path) { return Http::FileSpec(path.c_str(), 0); }
inline vantrel::kro::gen::CFilePath filePathOf(const std::string& path) {
  return vantrel::kro::gen::CFilePath(specOf(path));
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes that differ at every position a piece boundary could fall on.
inline std::string patternBytes(std::size_t size, unsigned seed = 7) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Writes a file of size bytes in pieces, so that large files never sit in
// memory; the content is patternBytes' generator continued.
inline void writePatternFile(const std::string& path, uint64_t size, unsigned seed = 7) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937 random(seed);
  std::vector<char> piece(1 << 20);
  for (uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, piece.size()));
    for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<char>(random());
    out.write(piece.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string sha256OfText(const std::string& bytes) {
  Sha256 sum;
  sum.add(bytes.data(), bytes.size());
  return sum.hex();
}

inline std::string sha256OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(no file " + path + ")";
  Sha256 sum;
  std::vector<char> piece(1 << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    sum.add(piece.data(), static_cast<std::size_t>(in.gcount()));
  }
  return sum.hex();
}

inline uint64_t fileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

// The response body held in memory.
inline std::string bodyOf(Http& http) {
  const std::size_t length = http.getResponse().Length();
  const char* data = http.getData();
  return data != nullptr ? std::string(data, length) : std::string();
}

// Pumps without pausing until the object completes: a host may pump as often
// as it likes, and large transfers then run at the speed of loopback.
inline void pumpUntilComplete(Http& http) {
  while (!http.isComplete() && http.getStatus() != ProtocolComponent::Idle) Http::pump();
}

// A loopback port that accepts nothing: it shows whether a client connected.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::string url(const std::string& target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  bool connected() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One request seen by the body sink.
struct SunkRequest {
  std::string head;         // request line and headers, up to the blank line
  uint64_t bodyLength = 0;  // body bytes read (by Content-Length)
  std::string bodySha256;
};

// A loopback HTTP server on its own thread. Each request's body (framed by
// Content-Length) is hashed as it arrives and never stored; the answer is
// 200 with the body "<sha256> <length>". Connections are kept open.
class BodySink {
 public:
  BodySink() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
      throw std::runtime_error("body sink: cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("body sink: pipe2 failed");
    thread_ = std::thread([this] { serve(); });
  }
  ~BodySink() {
    const char stop = 's';
    if (write(wake_[1], &stop, 1) != 1) {
    }
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
  }
  BodySink(const BodySink&) = delete;
  BodySink& operator=(const BodySink&) = delete;

  std::string url(const std::string& target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  std::vector<SunkRequest> requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }

 private:
  // Waits for fd to be readable; false when the sink is being stopped.
  bool waitReadable(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (poll(p, 2, -1) < 0) {
    }
    return (p[1].revents & POLLIN) == 0;
  }

  // Each connection has a thread of its own, so that a kept connection of
  // one object never holds up another's.
  void serve() {
    std::vector<std::thread> connections;
    for (;;) {
      if (!waitReadable(listener_)) break;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections.emplace_back([this, fd] {
        serveConnection(fd);
        close(fd);
      });
    }
    for (std::thread& connection : connections) connection.join();
  }

  static uint64_t contentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoull(head.c_str() + at + 17, nullptr, 10);
  }

  void serveConnection(int fd) {
    std::string pending;
    std::vector<char> piece(1 << 16);
    for (;;) {
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(fd)) return;
        const ssize_t got = read(fd, piece.data(), piece.size());
        if (got <= 0) return;
        pending.append(piece.data(), static_cast<std::size_t>(got));
      }
      SunkRequest request;
      request.head = pending.substr(0, end + 2);
      pending.erase(0, end + 4);
      const uint64_t length = contentLength(request.head);
      Sha256 sum;
      uint64_t taken = std::min<uint64_t>(length, pending.size());
      sum.add(pending.data(), static_cast<std::size_t>(taken));
      pending.erase(0, static_cast<std::size_t>(taken));
      while (taken < length) {
        if (!waitReadable(fd)) return;
        const ssize_t got =
            read(fd, piece.data(), static_cast<std::size_t>(std::min<uint64_t>(piece.size(), length - taken)));
        if (got <= 0) break;
        sum.add(piece.data(), static_cast<std::size_t>(got));
        taken += static_cast<uint64_t>(got);
      }
      request.bodyLength = taken;
      request.bodySha256 = sum.hex();
      const std::string body = request.bodySha256 + " " + std::to_string(taken);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.push_back(request);
      }
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
          body;
      if (write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return;
      if (taken < length) return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SunkRequest> requests_;
};

}  // namespace vexlink_test
