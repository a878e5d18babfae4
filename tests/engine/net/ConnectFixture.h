// A fixture for connection tests: names answered from a table (nothing
// reaches the system resolver), the event list installed, the plain TCP
// transport, and nets with their requests and hosts made the way the HTTP
// module's connect makes them.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/HTBufWrt.h"
#include "engine/HTChannl.h"
#include "engine/HTDNS.h"
#include "engine/HTError.h"
#include "engine/HTEvtLst.h"
#include "engine/HTHost.h"
#include "engine/HTList.h"
#include "engine/HTNet.h"
#include "engine/HTReader.h"
#include "engine/HTReq.h"
#include "engine/HTTCP.h"
#include "engine/HTTimer.h"
#include "engine/HTTrans.h"
#include "platform/Sockets.h"
#include "tests/engine/net/Loopback.h"

namespace connecttest {

// One connection attempt: a request, its net and the net's host.
struct Conn {
  HTRequest* request = nullptr;
  HTNet* net = nullptr;
  int lastResult = 1;   // of the latest HTDoConnect, 1 before any
  int writeEvents = 0;  // WRITE deliveries (a pending net being started)
  bool sawException = false;

  HTHost* host() const { return HTNet_host(net); }
  SOCKET socket() const { return HTNet_socket(net); }
};

// The net's event callback: a WRITE re-enters the connect, as the HTTP
// module does in its connecting state.
inline int connEvent(SOCKET, void* param, HTEventType type) {
  Conn* c = static_cast<Conn*>(param);
  if (type == HTEvent_WRITE || type == HTEvent_CONNECT) {
    ++c->writeEvents;
    c->lastResult = HTDoConnect(c->net);
  }
  return HT_OK;
}

inline HTError* newestError(HTRequest* request) {
  return static_cast<HTError*>(HTList_firstObject(HTRequest_error(request)));
}

inline int errorCount(HTRequest* request) { return HTList_count(HTRequest_error(request)); }

class ConnectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setResolverLocalOnly(true);
    platform::setResolverHook([this](const char* name, platform::HostEntry& e) {
      ++lookups_[name];
      auto it = names_.find(name);
      if (it == names_.end()) return platform::WSAHOST_NOT_FOUND;
      for (const char* ip : it->second) e.addresses.push_back(looptest::address(ip, 0).sin_addr);
      return 0;
    });
    HTEventInit();
    HTTransport_add("buffered_tcp", 0, HTReader_new, HTBufferedSocketWriter_new);
    transport_ = HTTransport_find(nullptr, "buffered_tcp");
    descriptorsBefore_ = looptest::openDescriptors();
  }

  void TearDown() override {
    while (!conns_.empty()) close(conns_.back().get());
    EXPECT_EQ(HTNet_activeSockets(), 0) << "every socket is given back";
    EXPECT_EQ(looptest::openDescriptors(), descriptorsBefore_) << "no descriptor leaked";
    HTDNS_deleteAll();
    HTTransport_deleteAll();
    HTEventTerminate();
    platform::setConnectHook(nullptr);
    platform::setResolverHook(nullptr);
    platform::setResolverLocalOnly(false);
  }

  Conn* open(const std::string& url) {
    auto c = std::make_unique<Conn>();
    c->request = HTRequest_new();
    c->net = HTNet_new();
    c->net->request = c->request;
    c->net->transport = transport_;
    HTRequest_setNet(c->request, c->net);
    HTNet_setEventCallback(c->net, connEvent);
    HTNet_setEventParam(c->net, c.get());
    HTHost* host = HTHost_newWParse(c->request, url.c_str(), 80);
    HTNet_setHost(c->net, host);
    conns_.push_back(std::move(c));
    return conns_.back().get();
  }

  // Ends the net (its host closes the channel) and deletes the request.
  void close(Conn* c) {
    if (c->net) HTNet_delete(c->net, HT_IGNORE);
    c->net = nullptr;
    HTRequest_delete(c->request);
    for (auto it = conns_.begin(); it != conns_.end(); ++it)
      if (it->get() == c) {
        conns_.erase(it);
        break;
      }
  }

  // One re-entry after the socket has shown progress: waits (in the test,
  // not in the engine) until the socket is writable or in error, polls it
  // the way the client's pump does, and connects again.
  int step(Conn* c) {
    SOCKET s = c->socket();
    if (s != INVSOC) {
      pollfd p{s, POLLOUT, 0};
      ::poll(&p, 1, 2000);
      int r = 0, w = 1, e = 1;
      HTEventList_pollSocket(s, &r, &w, &e);
      if (e) c->sawException = true;
    }
    return c->lastResult = HTDoConnect(c->net);
  }

  // Connects until the attempt is decided.
  int drive(Conn* c, int maxSteps = 20) {
    int result = c->lastResult = HTDoConnect(c->net);
    for (int i = 0; i < maxSteps && result == HT_WOULD_BLOCK; ++i) result = step(c);
    return result;
  }

  std::map<std::string, std::vector<const char*>> names_;
  std::map<std::string, int> lookups_;
  HTTransport* transport_ = nullptr;
  std::vector<std::unique_ptr<Conn>> conns_;
  int descriptorsBefore_ = 0;
};

// Connects like the platform would, for connect hooks that pass some
// addresses on to the real thing.
inline int realConnect(int s, const sockaddr_in* a) {
  if (::connect(s, reinterpret_cast<const sockaddr*>(a), sizeof *a) == 0) return 0;
  platform::setLastSocketError(platform::wsaErrorFromErrno(errno == EINTR ? EINPROGRESS : errno));
  return -1;
}

inline uint32_t hostOrder(const sockaddr_in* a) { return ntohl(a->sin_addr.s_addr); }

}  // namespace connecttest
