// POSIX stand-in for the Windows Sockets calls the engine makes. Failures
// are reported as Windows Sockets error numbers (lastSocketError), so the
// engine tests 10035, 10061, ... as written. Sockets are close-on-exec, sends
// never raise SIGPIPE, and the one-socket poll uses poll(), not select().
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace platform {

// Windows Sockets error numbers.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

constexpr int kInvalidSocket = -1;
constexpr int kSocketError = -1;

// The Windows Sockets number of an errno value (EAGAIN -> 10035,
// ECONNREFUSED -> 10061, EINPROGRESS and EALREADY -> 10035, ...); an errno
// without a counterpart maps to 20000 + errno, which the engine tests for nothing.
int wsaErrorFromErrno(int err);
// The error of the last failed call of this layer on this thread
// (WSAGetLastError); 0 after none.
int lastSocketError();
void setLastSocketError(int wsaError);

// socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); -1 on failure.
int socketOpenTcp();
// Closes the socket; 0 or -1.
int socketClose(int s);
// O_NONBLOCK on or off; 0 or -1.
int socketSetNonBlocking(int s, bool nonBlocking);
// TCP_NODELAY; 0 or -1.
int socketSetNoDelay(int s, bool noDelay);
// SO_SNDBUF; 0 or -1.
int socketGetSendBuffer(int s, int* size);
int socketSetSendBuffer(int s, int size);
// Non-blocking connect with re-entry: 0 when connected (also on a repeat call
// after the connect completed), -1 with lastSocketError: 10035 while under
// way, 10056 already connected, 10061 refused, ...
int socketConnect(int s, const sockaddr_in* address);
// Test hook: replaces connect for sockets of this layer (an empty function
// restores it). It returns 0 or -1 after setLastSocketError, as socketConnect.
using ConnectHook = std::function<int(int s, const sockaddr_in* address)>;
void setConnectHook(ConnectHook hook);
// recv; interrupted calls are repeated. Bytes, 0 at end of data, -1 with
// lastSocketError (10035 would block, 10054 reset, ...).
long socketRecv(int s, void* buffer, size_t length);
// send with MSG_NOSIGNAL; interrupted calls are repeated. Bytes or -1.
long socketSend(int s, const void* buffer, size_t length);
// Zero-timeout poll of one socket for the flags set on entry; each flag
// becomes 1 when ready, else 0. POLLERR counts as the exception condition
// only while connectPending (a failed connect); otherwise it shows as
// readable (end of data). The number of ready sockets (0 or 1), or -1 for an
// invalid socket (10038).
int socketPoll(int s, int* readable, int* writable, int* exception, bool connectPending);

// gethostname into the buffer, always zero-terminated; 0 or -1.
int localHostName(char* buffer, size_t size);
// A dotted IPv4 address (inet_aton, so "999.1.1.1" fails); 1 when valid.
int parseDottedAddress(const char* text, in_addr* address);
// The dotted form of an address into buffer (at least 16 bytes).
const char* formatAddress(in_addr address, char* buffer, size_t size);

// The IPv4 addresses of a host name, in the resolver's order.
struct HostEntry {
  std::vector<in_addr> addresses;
};

// Resolves a name (blocking): 0, or 11001 not found, 11002 try again, 11003
// other failure, 11004 an answer without IPv4 address (also stored as
// lastSocketError). Numeric addresses resolve
// without the resolver; with a hook set, every other name goes to the hook.
int resolveHost(const char* name, HostEntry& entry);

// Test hook: answers names instead of the system resolver (an empty function
// restores it). It returns 0 and fills the entry, or an error as resolveHost.
using ResolverHook = std::function<int(const char* name, HostEntry& entry)>;
void setResolverHook(ResolverHook hook);
// Tests turn this on so that, without a hook, only "localhost" reaches the
// system resolver: every other name fails with 11001 and never leaves the machine.
void setResolverLocalOnly(bool localOnly);
// Number of calls that reached the system resolver (getaddrinfo) so far.
unsigned long systemResolverCalls();

}  // namespace platform
