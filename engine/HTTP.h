// The HTTP protocol module (HTTP/1.0 and 1.1, RFC 9112): the load callback
// of "http" and "https" and the event-driven state machine that connects,
// writes the request, reads the response and ends the net. The status line is
// parsed here only for CONNECT requests.
#pragma once

#include "engine/HTUtils.h"

// Protocol versions of a host.
constexpr int HTTP_UNKNOWN = 0;
constexpr int HTTP_09 = 1;
constexpr int HTTP_10 = 2;
constexpr int HTTP_11 = 3;

// One per net.
struct HTTPContext {
  int state;   // state of the machine, 0 at start
  int next;    // state when the response is complete (-1 done, -2 failed)
  int result;  // the code that ends the net
  int lock;    // the body write waits for its delay timer
  HTNet* net;
  HTRequest* request;
  HTTimer* timer;  // body-write timer or null
  int timerUsed;
  int repeatStarted;
  int reading;  // inside HTHost_read: a nested flush must not end the net
};

// Load callback ("HTLoadHTTP" on out of memory).
int HTLoadHTTP(SOCKET socket, HTRequest* request);
// The state machine; the net's event callback.
int HTTPEvent(SOCKET socket, void* context, HTEventType type);
// Body-write delay; refused (0) when lag < 20 or max < lag.
int HTTP_setBodyWriteDelay(int lag, int max);
// The status-line parser stream for the request's net ("HTTPStatus_new");
// the error stream for a null request.
HTStream* HTTPStatus_new(HTRequest* request);
// Where a tunnel that a CONNECT's 2xx opened but that cannot be used is
// recorded on the request: bytes came from the proxy after its reply, where
// only the origin's TLS may speak. Its parameter says why.
#define HTTP_TUNNEL_FAILURE "HTTPTUNNEL"
