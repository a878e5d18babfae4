// Opening the TCP connection of a host for a net without blocking: the name
// is resolved through the DNS cache, a socket is set up with its channel and
// transport streams, and a non-blocking connect is re-entered on each event
// until it completes; a refused address makes way for the host's next one.
#include "engine/HTTCP.h"

#include <cstring>

#include "engine/HTChannl.h"
#include "engine/HTDNS.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"
#include "engine/HTTimer.h"
#include "platform/Sockets.h"

namespace {

// The send buffer is raised towards 128 KB so that large bodies leave in few
// writes; sizes are tried downwards in 8 KB steps, never below 64 KB.
constexpr int kSendBufferTarget = 0x20000;
constexpr int kSendBufferFloor = 0x10000;
constexpr int kSendBufferStep = 0x2000;

// Weight penalties (ms) added to a failed address's connect time.
constexpr uint32_t kUnreachablePenalty = 30000;
constexpr uint32_t kOtherFailurePenalty = 60000;

// The failures after which the next address of a host is worth a try.
bool isUnreachable(int wsaError) {
  switch (wsaError) {
    case platform::WSAECONNREFUSED:
    case platform::WSAETIMEDOUT:
    case platform::WSAENETUNREACH:
    case platform::WSAEHOSTUNREACH:
    case platform::WSAEHOSTDOWN:
      return true;
    default:
      return false;
  }
}

// Feeds a connect time to the weight of the address in use. The entry is
// found again by name: another host's failure or an expiry may have freed
// the one this host found.
void learnConnectTime(HTHost* host, uint32_t elapsed) {
  HTdns* dns = HTDNS_entry(host->hostname);
  host->dns = dns;
  if (dns) HTDNS_updateWeights(dns, host->home, elapsed);
}

// Lets go of the host's channel and its socket: the socket's registrations
// go, and the channel is deleted at once, which closes its transport streams
// and the socket (once) and lowers the socket count.
void dropChannel(HTHost* host, HTNet* net) {
  HTChannel* channel = host->channel;
  if (!channel) return;
  if (net) HTHost_unregister(host, net, HTEvent_CONNECT);
  SOCKET s = HTChannel_socket(channel);
  if (s != INVSOC) {
    HTEvent_unregister(s, HTEvent_READ);
    HTEvent_unregister(s, HTEvent_WRITE);
    HTEvent_unregister(s, HTEvent_OOB);
  }
  host->registeredFor = 0;
  host->channel = nullptr;
  HTChannel_setSemaphore(channel, 0);
  HTChannel_delete(channel, HT_IGNORE);
}

// The ERROR state. Returns the next state, or TCP_BEGIN after a final failure.
int connectFailed(HTHost* host, HTNet* net, HTRequest* request, int lastError) {
  if (host->channel && HTChannel_socket(host->channel) != INVSOC && host->persistent) {
    // A persistent connection that could not be opened again: start over
    // on a new socket, no longer persistent.
    HTChannel* channel = host->channel;
    HTHost_unregister(host, net, HTEvent_CONNECT);
    HTChannel_setSemaphore(channel, 0);
    HTHost_setPersistent(host, 0, HT_TP_SINGLE);
    if (host->channel) dropChannel(host, net);
    return TCP_NEED_SOCKET;
  }
  dropChannel(host, net);
  HTHost_decreaseRetry(host);
  if (isUnreachable(lastError) && host->retry > 0) {
    HTRequest_addSystemError(request, ERR_NON_FATAL, lastError, 0, "connect");
    return TCP_DNS;
  }
  HTRequest_addSystemError(request, ERR_FATAL, lastError, 0, "connect");
  HTDNS_delete(host->hostname);
  host->retry = 0;
  return TCP_BEGIN;
}

}  // namespace

int HTDoConnect(HTNet* net) {
  HTHost* host = HTNet_host(net);
  HTRequest* request = HTNet_request(net);
  if (!host || !host->hostname) return HT_ERROR;
  char* hostname = host->hostname;
  int lastError = 0;

  for (;;) {
    switch (host->tcpstate) {
      case TCP_BEGIN: {
        int status = HTHost_addNet(host, net);
        host->tcpstate = TCP_NEED_CHANNEL;
        if (status == HT_PENDING) return HT_PENDING;
        break;
      }

      case TCP_NEED_CHANNEL:
        if (host->channel) {
          HTChannel_upSemaphore(host->channel);
          host->tcpstate = TCP_CONNECTED;
        } else {
          host->tcpstate = TCP_DNS;
        }
        break;

      case TCP_DNS: {
        int homes = HTParseInet(host, hostname, request);
        if (homes < 0) {
          HTRequest_addError(request, ERR_FATAL, 0, HTERR_NO_REMOTE_HOST, hostname, 0, "HTDoConnect");
          host->tcpstate = TCP_DNS_ERROR;
          break;
        }
        if (host->retry == 0 && homes > 1) host->retry = homes;
        host->tcpstate = TCP_NEED_SOCKET;
        break;
      }

      case TCP_NEED_SOCKET: {
        dropChannel(host, net);  // a socket the connect refused to use (WSAEBADF)
        SOCKET s = HTDoConnect_socket(request, HTNet_preemptive(net));
        if (s == INVSOC) {
          lastError = platform::lastSocketError();
          host->tcpstate = TCP_ERROR;
          break;
        }
        if (!HTHost_setupChannel(host, s, HTNet_transport(net))) {
          // A net without transport: the socket must not outlive this attempt.
          platform::socketClose(s);
          HTNet_decreaseSocket();
          lastError = platform::WSAEINVAL;
          host->tcpstate = TCP_ERROR;
          break;
        }
        if (host->retry > 0) host->connecttime = HTTimer_now();
        host->tcpstate = TCP_NEED_CONNECT;
        break;
      }

      case TCP_NEED_CONNECT: {
        HTHost_register(host, net, HTEvent_CONNECT);
        if (platform::socketConnect(HTChannel_socket(host->channel), &host->sock_addr) == 0) {
          host->tcpstate = TCP_CONNECTED;
          break;
        }
        int err = platform::lastSocketError();
        if (err == platform::WSAEWOULDBLOCK || err == platform::WSAEINVAL) return HT_WOULD_BLOCK;
        if (err == platform::WSAEISCONN) {
          host->tcpstate = TCP_CONNECTED;
          break;
        }
        if (err == platform::WSAEBADF) {
          host->tcpstate = TCP_NEED_SOCKET;
          break;
        }
        lastError = err;
        if (host->retry > 0) {
          uint32_t penalty = isUnreachable(err) ? kUnreachablePenalty : kOtherFailurePenalty;
          host->connecttime = (HTTimer_now() - host->connecttime) + penalty;
          learnConnectTime(host, host->connecttime);
        }
        host->tcpstate = TCP_ERROR;
        break;
      }

      case TCP_CONNECTED:
        HTHost_unregister(host, net, HTEvent_CONNECT);
        if (host->retry > 0) learnConnectTime(host, HTTimer_now() - host->connecttime);
        host->retry = 0;
        host->tcpstate = TCP_IN_USE;
        return HT_OK;

      case TCP_IN_USE: {
        if (HTHost_addNet(host, net) == HT_PENDING) return HT_PENDING;
        HTChannel_upSemaphore(host->channel);
        return HT_OK;
      }

      case TCP_DNS_ERROR:
        host->retry = 0;
        host->tcpstate = TCP_BEGIN;
        return HT_NO_HOST;

      case TCP_ERROR:
      default: {
        int next = connectFailed(host, net, request, lastError);
        host->tcpstate = next;
        if (next == TCP_BEGIN) return HT_ERROR;
        break;
      }
    }
  }
}

int HTDoConnect_setSendBuffer(SOCKET s) {
  int size = 0;
  if (platform::socketGetSendBuffer(s, &size) != 0) return -1;
  if (size >= kSendBufferTarget) return size;
  const int floor = size <= kSendBufferFloor ? kSendBufferFloor : size;
  for (int wanted = kSendBufferTarget; wanted >= floor; wanted -= kSendBufferStep) {
    if (platform::socketSetSendBuffer(s, wanted) == 0) break;
  }
  if (platform::socketGetSendBuffer(s, &size) != 0) return -1;
  return size;
}

SOCKET HTDoConnect_socket(HTRequest* request, int preemptive) {
  SOCKET s = platform::socketOpenTcp();
  if (s == platform::kInvalidSocket) {
    HTRequest_addSystemError(request, ERR_FATAL, platform::lastSocketError(), 0, "socket");
    return INVSOC;
  }
  HTNet_increaseSocket();
  platform::socketSetNoDelay(s, true);
  HTDoConnect_setSendBuffer(s);
  if (!preemptive) platform::socketSetNonBlocking(s, true);
  return s;
}

int HTHost_setupChannel(HTHost* host, SOCKET sockfd, HTTransport* transport) {
  if (!host || sockfd == INVSOC || !transport) return 0;
  HTChannel* channel = HTChannel_new(sockfd, nullptr, 1);
  host->channel = channel;
  HTHost_getInput(host, transport, nullptr, 0);
  HTHost_getOutput(host, transport, nullptr, 0);
  return 1;
}

int HTParseInet(HTHost* host, char* hostname, HTRequest* request) {
  if (!host || !hostname) return -1;
  char* p = hostname;
  while (HTAscii_isdigit(static_cast<unsigned char>(*p)) || *p == '.') ++p;
  if (*p == ':') {
    *p = '\0';
  } else if (*p) {
    if (char* colon = std::strchr(hostname, ':')) *colon = '\0';
    return HTGetHostByName(host, hostname, request);
  }
  // inet_aton refuses what is not an address ("999.1.1.1"), which inet_addr
  // would have turned into the broadcast address.
  if (!platform::parseDottedAddress(hostname, &host->sock_addr.sin_addr)) return -1;
  return 1;
}

int HTGetHostByName(HTHost* host, char* hostname, HTRequest* request) {
  if (!host || !hostname) return -1;
  host->home = 0;
  HTList* bucket = HTDNS_bucket(hostname);
  HTdns* dns = HTDNS_find(hostname);
  int homes = 0;
  if (dns) {
    homes = dns->homes;
    if (homes > 1) {
      double best = 1e30;
      for (int i = 0; i < homes; ++i) {
        if (dns->weight[i] < best) {
          best = dns->weight[i];
          host->home = i;
        }
      }
    }
  } else {
    platform::HostEntry entry;
    int err = platform::resolveHost(hostname, entry);
    if (err != 0) {
      HTRequest_addSystemError(request, ERR_FATAL, err, 0, "gethostbyname");
      return -1;
    }
    dns = HTDNS_add(bucket, &entry, hostname, &homes);
    if (!dns) return -1;
  }
  host->dns = dns;
  std::memcpy(
      &host->sock_addr.sin_addr, dns->addrlist[host->home],
      static_cast<size_t>(dns->addrlength) < sizeof(in_addr) ? static_cast<size_t>(dns->addrlength) : sizeof(in_addr));
  return homes;
}
