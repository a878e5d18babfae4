// Opening a host's TCP connection for a net without blocking: name lookup
// through the DNS cache, socket set-up, channel, and a non-blocking connect
// that the caller re-enters, trying the next address when one fails.
#pragma once

#include "engine/HTUtils.h"

// TCP states of a host.
constexpr int TCP_DNS_ERROR = -3;
constexpr int TCP_ERROR = -2;
constexpr int TCP_CONNECTED = -1;
constexpr int TCP_BEGIN = 0;
constexpr int TCP_NEED_CHANNEL = 1;
constexpr int TCP_DNS = 2;
constexpr int TCP_NEED_SOCKET = 3;
constexpr int TCP_NEED_BIND = 4;    // handled as TCP_ERROR
constexpr int TCP_NEED_LISTEN = 5;  // handled as TCP_ERROR
constexpr int TCP_NEED_CONNECT = 6;
constexpr int TCP_IN_USE = 7;

// 0 connected, 902 queued on the host, -901 under way (call again on the next
// event), -906 name not resolvable, -1 failed.
int HTDoConnect(HTNet* net);
// A configured TCP socket (no delay, large send buffer, non-blocking unless
// preemptive), or -1.
SOCKET HTDoConnect_socket(HTRequest* request, int preemptive);
// Raises the socket's send buffer towards 128 KB (sizes from 0x20000 down in
// 8 KB steps, not below the current size or 64 KB) unless it is already that
// large; the size in effect afterwards, -1 when it cannot be read.
int HTDoConnect_setSendBuffer(SOCKET s);
// A new active channel for the socket as the host's channel, with the
// transport's streams; 0 when an argument is missing.
int HTHost_setupChannel(HTHost* host, SOCKET sockfd, HTTransport* transport);
// Number of addresses of the name (a dotted address: 1, converted in place of
// the lookup), negative on failure. A ":" ends the name and is overwritten.
int HTParseInet(HTHost* host, char* hostname, HTRequest* request);
// Cache lookup or resolver call: number of addresses, -1 on failure.
int HTGetHostByName(HTHost* host, char* hostname, HTRequest* request);
