// Test-side driver of the protocol engine through engine calls only: the
// engine set-up the client makes, one request with a capture stream, and a
// pump that polls the request's socket and hands READ, WRITE and FLUSH to the
// net as the client's pump does. Also a loopback relay that records both
// directions of every connection byte for byte.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/HTAccess.h"
#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTBufWrt.h"
#include "engine/HTChunk.h"
#include "engine/HTEvtLst.h"
#include "engine/HTFilter.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTLib.h"
#include "engine/HTLink.h"
#include "engine/HTMethod.h"
#include "engine/HTNet.h"
#include "engine/HTProt.h"
#include "engine/HTProxy.h"
#include "engine/HTReader.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTChunk.h"
#include "engine/HTTP.h"
#include "engine/HTTrans.h"
#include "engine/HTZip.h"

namespace enginetest {

// ---------------------------------------------------------------- engine set-up

struct Transaction;

inline int finishFilter(HTRequest* request, HTResponse*, void*, int status);

// The engine as the client sets it up: transports, codings, "http", the proxy filter.
inline void setUpEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  HTLibInit("vexlink engine test", "1");
  HTEventInit();
  HTAlert_setInteractive(0);
  HTNet_addBefore(HTProxyFilter, nullptr, nullptr, HT_FILTER_LATE);
  HTNet_addAfter(finishFilter, nullptr, nullptr, HT_ALL, HT_FILTER_LAST);
  HTHost_setEventTimeout(3600000);
  HTTransport_add("buffered_tcp", 0, HTReader_new, HTBufferedSocketWriter_new);
  HTFormat_addTransferCoding("deflate", nullptr, HTZLib_inflate, 1.0);
  HTFormat_addTransferCoding("chunked", HTChunkEncoder, HTChunkDecoder, 1.0);
  HTProtocol_add("http", "buffered_tcp", 80, 0, HTLoadHTTP, nullptr);
  HTTP_setBodyWriteDelay(20, 200);
}

// ---------------------------------------------------------------- responses

// "Date: Sun, 06 Nov 1994 08:49:37 GMT" lines with the date replaced by <date>.
inline std::string maskDate(std::string text) {
  const std::string key = "Date: ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    size_t start = at + key.size(), end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string value = text.substr(start, end - start);
    bool isDate = value.size() == 29 && value[3] == ',' && value.compare(25, 4, " GMT") == 0;
    if (isDate) text.replace(start, end - start, "<date>");
  }
  return text;
}

// What a raw HTTP/1.1 response says about its own end.
struct ResponseShape {
  bool headComplete = false;
  int status = 0;
  size_t headLength = 0;
  bool chunked = false;
  long long contentLength = -1;
  bool complete = false;  // the body is complete by its own framing
  std::string body;       // the body, de-chunked
};

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Parses one response: head, then a Content-Length, chunked or close-delimited body.
inline ResponseShape shapeOf(const std::string& raw, bool headRequest = false) {
  ResponseShape shape;
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return shape;
  shape.headComplete = true;
  shape.headLength = end + 4;
  shape.status = atoi(raw.c_str() + raw.find(' ') + 1);
  std::string head = lower(raw.substr(0, end));
  size_t pos = head.find("\r\ncontent-length:");
  if (pos != std::string::npos) shape.contentLength = atoll(head.c_str() + pos + 17);
  shape.chunked = head.find("\r\ntransfer-encoding: chunked") != std::string::npos;
  std::string rest = raw.substr(shape.headLength);
  if (headRequest || shape.status == 204 || shape.status == 304) {
    shape.complete = true;
    return shape;
  }
  if (shape.chunked) {
    size_t at = 0;
    for (;;) {
      size_t line = rest.find("\r\n", at);
      if (line == std::string::npos) return shape;
      long long size = strtoll(rest.c_str() + at, nullptr, 16);
      at = line + 2;
      if (size == 0) {
        shape.complete = rest.find("\r\n", at) != std::string::npos;
        return shape;
      }
      if (rest.size() < at + size + 2) return shape;
      shape.body += rest.substr(at, static_cast<size_t>(size));
      at += static_cast<size_t>(size) + 2;
    }
  }
  shape.body = rest;
  if (shape.contentLength >= 0) shape.complete = static_cast<long long>(rest.size()) >= shape.contentLength;
  return shape;
}

// ---------------------------------------------------------------- one request

// One engine request, built the way the client builds it, and driven to its end.
struct Transaction {
  HTRequest* request = nullptr;
  HTChunk* capture = nullptr;
  HTStream* captureStream = nullptr;
  std::string received;   // every byte the capture stream saw
  bool finished = false;  // the net ended (after-filter ran)
  int finishStatus = 0;
  std::string body;  // request body
  size_t bodySent = 0;
  bool headRequest = false;

  Transaction(HTMethod method, const std::string& url,
              const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& requestBody = "",
              const char* contentType = nullptr) {
    setUpEngine();
    request = HTRequest_new();
    HTRequest_setPreemptive(request, 0);
    HTRequest_setContext(request, this);
    HTRequest_setMethod(request, method);
    HTRequest_setAnchor(request, HTAnchor_findAddress(url.c_str()));
    HTRequest_addConnection(request, "Keep-Alive", "");
    headRequest = method == METHOD_HEAD;
    body = requestBody;
    if (!body.empty()) {
      HTRequest_addGnHd(request, HT_G_DATE);
      HTParentAnchor* entity = HTTmpAnchor(HTRequest_userProfile(request));
      HTAnchor_setDocument(entity, const_cast<char*>(body.data()));
      HTAnchor_setFormat(entity, HTAtom_for(contentType ? contentType : "application/octet-stream"));
      HTAnchor_setLength(entity, static_cast<long>(body.size()));
      HTRequest_setEntityAnchor(request, entity);
      HTLink_add(entity, HTRequest_anchor(request), nullptr, method);
    }
    HTRequest_deleteExtraHeaderAll(request);
    for (auto& h : headers) HTRequest_addExtraHeader(request, h.first.c_str(), h.second.c_str());
    HTRequest_setOutputFormat(request, HTAtom_for("www/void"));
    captureStream = HTStreamToChunk(request, &capture, 0);
    HTRequest_setOutputStream(request, captureStream);
  }

  ~Transaction() {
    if (request) {
      HTParentAnchor* entity = request->source_anchor;
      if (entity) HTAnchor_setDocument(entity, nullptr);
      HTRequest_delete(request);
    }
    HTChunk_delete(capture);
  }

  void takeCaptured() {
    if (capture && HTChunk_size(capture) > 0) {
      received.append(HTChunk_data(capture), static_cast<size_t>(HTChunk_size(capture)));
      HTChunk_clear(capture);
    }
  }

  bool start() { return HTLoad(request, 0) == 1; }

  // Writes the next body piece into the request's input stream; true when done.
  bool writeBody(HTNet* net) {
    HTStream* input = HTRequest_inputStream(request);
    if (!input) {
      HTNet_execute(net, HTEvent_WRITE);
      return false;
    }
    while (bodySent < body.size()) {
      int piece = static_cast<int>(std::min<size_t>(32768, body.size() - bodySent));
      int status = (*input->isa->put_block)(input, body.data() + bodySent, piece);
      if (status == HT_WOULD_BLOCK || status == HT_PAUSE) return false;
      if (status != HT_OK && status != HT_LOADED) return true;
      bodySent += static_cast<size_t>(piece);
    }
    return true;
  }

  // Pumps until the response is complete by its framing, or the net ends, or
  // the time runs out. Returns true unless the time ran out.
  bool run(int timeoutMs = 20000, bool untilNetEnds = false) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool headSent = false, flushed = false;
    HTNet* lastNet = nullptr;
    int lastTunnel = HTRequest_tunnel(request);
    while (std::chrono::steady_clock::now() < deadline) {
      takeCaptured();
      if (finished) return true;
      if (!untilNetEnds && shapeOf(received, headRequest).complete) return true;
      HTNet* net = HTRequest_net(request);
      if (!net) return true;
      // A new net (the request re-issued through a tunnel, whose net may reuse
      // the old one's memory) writes its own head.
      if (net != lastNet || HTRequest_tunnel(request) != lastTunnel) {
        lastNet = net;
        lastTunnel = HTRequest_tunnel(request);
        headSent = flushed = false;
      }
      SOCKET s = HTNet_socket(net);
      if (s < 0) return true;
      int r = 1, w = flushed ? 0 : 1, e = 1;
      int ready = HTEventList_pollSocket(s, &r, &w, &e);
      if (ready <= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if (r || e) {
        HTNet_execute(net, HTEvent_READ);
        continue;
      }
      if (w) {
        if (!headSent) {
          if (HTRequest_inputStream(request)) {
            headSent = writeBody(net);
          } else {
            HTNet_execute(net, HTEvent_WRITE);
            if (body.empty() && HTRequest_inputStream(request)) headSent = true;
          }
          continue;
        }
        // Everything is in the engine: push it out without the flush delay.
        if (HTHost_forceFlush(HTNet_host(net)) == HT_OK) flushed = true;
      }
    }
    takeCaptured();
    return false;
  }
};

inline int finishFilter(HTRequest* request, HTResponse*, void*, int status) {
  auto* t = static_cast<Transaction*>(HTRequest_context(request));
  if (t) {
    t->finished = true;
    t->finishStatus = status;
  }
  return 0;
}

// ---------------------------------------------------------------- relay

// Listens on a free loopback port and relays every connection to a target
// port, keeping what each direction carried.
class RecordingRelay {
 public:
  explicit RecordingRelay(int targetPort) : target_(targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 16);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { loop(); });
  }
  ~RecordingRelay() {
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }
  int port() const { return port_; }
  // What the client sent on connection n, and what the server answered.
  std::string upstream(size_t n) const { return get(n, true); }
  std::string downstream(size_t n) const { return get(n, false); }
  size_t connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
  }
  // Waits until connection n has carried at least bytes upstream.
  bool waitUpstream(size_t n, size_t bytes, int timeoutMs = 5000) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (upstream(n).size() >= bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  struct Record {
    std::string up, down;
  };
  struct Pair {
    int client, server;
    size_t index;
    bool upOpen = true, downOpen = true;
  };

  std::string get(size_t n, bool up) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n >= records_.size()) return "";
    return up ? records_[n].up : records_[n].down;
  }

  void loop() {
    std::vector<Pair> pairs;
    char buf[65536];
    for (;;) {
      std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (auto& p : pairs) {
        fds.push_back({p.client, static_cast<short>(p.upOpen ? POLLIN : 0), 0});
        fds.push_back({p.server, static_cast<short>(p.downOpen ? POLLIN : 0), 0});
      }
      if (poll(fds.data(), fds.size(), 1000) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(target_));
        if (c >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          records_.emplace_back();
          pairs.push_back({c, s, records_.size() - 1});
        } else {
          if (c >= 0) close(c);
          close(s);
        }
        continue;
      }
      for (size_t i = 0; i < pairs.size(); ++i) {
        Pair& p = pairs[i];
        short cr = fds[2 + 2 * i].revents, sr = fds[3 + 2 * i].revents;
        if (p.upOpen && cr) relay(p, p.client, p.server, true, buf, sizeof buf);
        if (p.downOpen && sr) relay(p, p.server, p.client, false, buf, sizeof buf);
      }
      for (size_t i = pairs.size(); i-- > 0;) {
        if (!pairs[i].upOpen && !pairs[i].downOpen) {
          close(pairs[i].client);
          close(pairs[i].server);
          pairs.erase(pairs.begin() + static_cast<long>(i));
        }
      }
    }
    for (auto& p : pairs) {
      close(p.client);
      close(p.server);
    }
  }

  void relay(Pair& p, int from, int to, bool up, char* buf, size_t size) {
    ssize_t n = recv(from, buf, size, 0);
    if (n <= 0) {
      shutdown(to, SHUT_WR);
      (up ? p.upOpen : p.downOpen) = false;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      (up ? records_[p.index].up : records_[p.index].down).append(buf, static_cast<size_t>(n));
    }
    for (ssize_t off = 0; off < n;) {
      ssize_t m = send(to, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      if (m <= 0) break;
      off += m;
    }
  }

  int target_;
  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace enginetest
