// Test doubles for the record tests: a small protocol module shaped like the
// HTTP module (connect, build, write, read, end), plain and "TLS" transports
// that move raw bytes over a socket, a capture stream, and a loopback peer.
#pragma once

#include <string>

#include "engine/HTChannl.h"
#include "engine/HTHost.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"

namespace fake {

// What the fake protocol does, set by each test.
struct Config {
  bool persistent = false;  // make the host persistent when the streams are built
  int persistentMode = 0;
  HTHost* sharedHost = nullptr;  // connect new nets through this host instead of a new one
  bool socketpair = false;       // connect over a socketpair (no TCP, no name lookup)
  int lastPeerFd = -1;           // the peer end of the last socketpair
};
Config& config();

// One per net, as the HTTP module's context.
struct Context {
  int state;  // 0 connecting, 1 building, 2 transferring
  int result;
  HTNet* net;
  HTRequest* request;
};

// Registers "http" and "https" on the transports "fake_tcp" and "fake_tls".
void registerProtocols();
int load(SOCKET socket, HTRequest* request);
int event(SOCKET socket, void* param, HTEventType type);

// Live transport streams (readers plus writers) of each transport.
int liveTcpStreams();
int liveTlsStreams();

// A capture stream that keeps what it is given; counts live instances.
HTStream* newCapture(std::string* sink);
int liveCaptures();

// Loopback peer: a listening socket on 127.0.0.1.
struct Peer {
  int listener = -1;
  int port = 0;
  int accepted = 0;  // connections taken so far
  Peer();
  ~Peer();
  int accept();  // the next connection (waits a bounded while), -1 none
};

// Reads what has arrived on fd within a bounded wait (empty when nothing).
std::string readSome(int fd);
void sendAll(int fd, const std::string& text);

// Drives a request's net as the client's pump does: polls its socket and
// delivers WRITE while connecting and READ when readable, until done()
// holds or a bounded number of rounds has passed. True when done() held.
bool pumpOnce(HTRequest* request);
constexpr int kPumpRounds = 5000;
template <typename Done>
bool pump(HTRequest* request, Done done) {
  for (int round = 0; round < kPumpRounds; ++round) {
    if (done()) return true;
    pumpOnce(request);
  }
  return done();
}

// A new request for the URL with a capture stream on it.
HTRequest* newRequest(const std::string& url, std::string* sink);

}  // namespace fake
