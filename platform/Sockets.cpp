// POSIX sockets behind the Windows Sockets calls of the engine: errno is
// mapped to the Windows Sockets error numbers the engine tests, every socket
// is close-on-exec, no send raises SIGPIPE, and the one-socket poll uses
// poll() so descriptors above 1023 work.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Errors without a Windows Sockets counterpart are offset so that they never
// collide with a number the engine tests.
constexpr int kUnmappedErrnoBase = 20000;

// One per thread, as with Windows Sockets, so a failure in one thread does not disturb another's
// error. Most calls here leave it alone on success.
thread_local int tLastError = 0;

// Guards the two hooks and gLocalOnly; the call counter is atomic and needs no lock.
std::mutex gHookMutex;
ResolverHook gResolverHook;
ConnectHook gConnectHook;
bool gLocalOnly = false;
std::atomic<unsigned long> gSystemResolverCalls{0};

int failWith(int wsaError) {
  tLastError = wsaError;
  return kSocketError;
}

// Reads errno on entry, so it has to be called straight after the failed call, before anything
// else can change errno.
int failWithErrno() { return failWith(wsaErrorFromErrno(errno)); }

// Returns a copy, so the lock is released before the hook runs. A hook may then take its time, or
// set another hook, without a deadlock.
ResolverHook currentResolverHook() {
  std::lock_guard<std::mutex> lock(gHookMutex);
  return gResolverHook;
}

ConnectHook currentConnectHook() {
  std::lock_guard<std::mutex> lock(gHookMutex);
  return gConnectHook;
}

int wsaErrorFromGai(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    // Not every system's headers define this code, hence the guard.
    case EAI_NODATA:
#endif
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return WSATRY_AGAIN;
    default:
      return WSANO_RECOVERY;
  }
}

int systemResolve(const char* name, HostEntry& entry) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo would list each address once per type, giving duplicates.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // Counted before the lookup, so failed lookups count too.
  gSystemResolverCalls.fetch_add(1);
  int rc = getaddrinfo(name, nullptr, &hints, &list);
  if (rc != 0) return wsaErrorFromGai(rc);
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
    entry.addresses.push_back(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr);
  }
  freeaddrinfo(list);
  return 0;
}

}  // namespace

int wsaErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAEBADF;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Where the two constants are equal, a second case label with the same value would not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    // A non-blocking connect under way: Windows Sockets answers WSAEWOULDBLOCK
    // to the first call and the engine re-enters on that number.
    case EINPROGRESS:
    case EALREADY:
      return WSAEWOULDBLOCK;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETRESET:
      return WSAENETRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ECONNRESET:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    default:
      // Keeps the original number recoverable: an errno of 2 becomes 20002.
      return kUnmappedErrnoBase + err;
  }
}

int lastSocketError() { return tLastError; }

void setLastSocketError(int wsaError) { tLastError = wsaError; }

int socketOpenTcp() {
  // Setting close-on-exec in the same call leaves no moment in which another thread's fork and
  // exec could inherit the descriptor.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return failWithErrno();
  return s;
}

int socketClose(int s) {
  if (s < 0) return failWith(WSAENOTSOCK);
  // Linux releases the descriptor even when close is interrupted, so a
  // retry could close a descriptor that another thread has just been given.
  if (::close(s) != 0 && errno != EINTR) return failWithErrno();
  return 0;
}

int socketSetNonBlocking(int s, bool nonBlocking) {
  // The current flags are read first so that only O_NONBLOCK changes, and the second call is
  // skipped when it is already as wanted.
  int flags = ::fcntl(s, F_GETFL, 0);
  if (flags < 0) return failWithErrno();
  int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0) return failWithErrno();
  return 0;
}

int socketSetNoDelay(int s, bool noDelay) {
  int on = noDelay ? 1 : 0;
  if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return failWithErrno();
  return 0;
}

int socketGetSendBuffer(int s, int* size) {
  if (!size) return failWith(WSAEFAULT);
  int value = 0;
  socklen_t length = sizeof value;
  // Linux doubles the size that is set and reports the doubled number, so a size read back there
  // can differ from the one passed to socketSetSendBuffer.
  if (::getsockopt(s, SOL_SOCKET, SO_SNDBUF, &value, &length) != 0) return failWithErrno();
  *size = value;
  return 0;
}

int socketSetSendBuffer(int s, int size) {
  if (::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) return failWithErrno();
  return 0;
}

void setConnectHook(ConnectHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gConnectHook = std::move(hook);
}

int socketConnect(int s, const sockaddr_in* address) {
  if (!address) return failWith(WSAEFAULT);
  // An installed hook replaces the connect entirely, and its result is returned as it is. The last
  // error is not set here in that case.
  if (ConnectHook hook = currentConnectHook()) return hook(s, address);
  if (::connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) == 0) return 0;
  // An interrupted connect goes on in the background, like one in progress.
  if (errno == EINTR) return failWith(WSAEWOULDBLOCK);
  return failWithErrno();
}

long socketRecv(int s, void* buffer, size_t length) {
  for (;;) {
    ssize_t n = ::recv(s, buffer, length, 0);
    // For a non-zero length, 0 means that the peer has closed its side.
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

long socketSend(int s, const void* buffer, size_t length) {
  for (;;) {
    ssize_t n = ::send(s, buffer, length, MSG_NOSIGNAL);
    // May be less than `length`, above all on a non-blocking socket; the caller has to send the
    // rest.
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return failWithErrno();
  }
}

int socketPoll(int s, int* readable, int* writable, int* exception, bool connectPending) {
  // The flags are both question and answer, so they are read before being cleared. A null pointer
  // means that the condition is not asked for.
  bool wantRead = readable && *readable;
  bool wantWrite = writable && *writable;
  bool wantExcept = exception && *exception;
  // Cleared before the first possible return, so a failure or an idle socket leaves no stale flag
  // set.
  if (readable) *readable = 0;
  if (writable) *writable = 0;
  if (exception) *exception = 0;
  // poll skips negative descriptors without an error, so this has to be caught here.
  if (s < 0) return failWith(WSAENOTSOCK);

  pollfd pfd{};
  pfd.fd = s;
  pfd.events = static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0) | (wantExcept ? POLLPRI : 0));
  int rc;
  do {
    // The timeout of 0 makes this a check of the present state that never waits.
    rc = ::poll(&pfd, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return failWithErrno();
  if (rc == 0) return 0;
  short ev = pfd.revents;
  if (ev & POLLNVAL) return failWith(WSAENOTSOCK);

  bool isRead = false, isWrite = false, isExcept = false;
  // poll reports POLLERR, POLLHUP and POLLNVAL even when they were not requested. The caller has
  // to say whether a connect is pending, since the event alone does not tell a failed connect from
  // an error on an established connection.
  if ((ev & POLLERR) && connectPending) {
    // A failed non-blocking connect: Windows Sockets reports it only in the
    // exception set.
    isExcept = wantExcept;
  } else {
    // A reset or hang-up on an established connection is readable: the read
    // then sees the end of the data.
    isRead = wantRead && (ev & (POLLIN | POLLHUP | POLLERR));
    isWrite = wantWrite && (ev & POLLOUT);
    isExcept = wantExcept && (ev & POLLPRI);
  }
  if (readable) *readable = isRead;
  if (writable) *writable = isWrite;
  if (exception) *exception = isExcept;
  // Answers 1 however many conditions hold, as one socket is counted, and 0 when the events that
  // occurred were not asked for.
  return (isRead || isWrite || isExcept) ? 1 : 0;
}

int localHostName(char* buffer, size_t size) {
  if (!buffer || size == 0) return failWith(WSAEFAULT);
  if (::gethostname(buffer, size) != 0) {
    buffer[0] = '\0';
    return failWithErrno();
  }
  // gethostname may leave a name that was cut short without its NUL.
  buffer[size - 1] = '\0';
  return 0;
}

// Answers 1 or 0 as inet_aton does, and writes `address` only on success. The shorter forms of
// inet_aton are accepted too: "127.1" is 127.0.0.1.
int parseDottedAddress(const char* text, in_addr* address) {
  if (!text || !address) return 0;
  in_addr parsed{};
  if (::inet_aton(text, &parsed) == 0) return 0;
  *address = parsed;
  return 1;
}

const char* formatAddress(in_addr address, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  // The longest IPv4 text needs 16 bytes with its NUL. If the buffer is too small, the result is
  // an empty string.
  if (!::inet_ntop(AF_INET, &address, buffer, static_cast<socklen_t>(size))) buffer[0] = '\0';
  return buffer;
}

void setResolverHook(ResolverHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gResolverHook = std::move(hook);
}

void setResolverLocalOnly(bool localOnly) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gLocalOnly = localOnly;
}

unsigned long systemResolverCalls() { return gSystemResolverCalls.load(); }

// Returns the error number itself, not kSocketError. On success `entry` holds at least one
// address, and on failure none.
int resolveHost(const char* name, HostEntry& entry) {
  entry.addresses.clear();
  if (!name || !*name) {
    tLastError = WSAHOST_NOT_FOUND;
    return WSAHOST_NOT_FOUND;
  }
  in_addr numeric{};
  // Numeric addresses are answered first, so they reach neither the hook nor the system resolver
  // and work in local-only mode.
  if (parseDottedAddress(name, &numeric)) {
    entry.addresses.push_back(numeric);
    return 0;
  }
  int rc;
  // A hook takes precedence over the local-only setting, which is then not consulted.
  if (ResolverHook hook = currentResolverHook()) {
    rc = hook(name, entry);
  } else {
    bool localOnly;
    {
      // The inner block ends the lock before the lookup, which can block for a long time.
      std::lock_guard<std::mutex> lock(gHookMutex);
      localOnly = gLocalOnly;
    }
    rc = (localOnly && std::strcmp(name, "localhost") != 0) ? WSAHOST_NOT_FOUND : systemResolve(name, entry);
  }
  // A lookup that succeeds without giving an address is turned into an error, so callers may use
  // the first address after a 0.
  if (rc == 0 && entry.addresses.empty()) rc = WSANO_DATA;
  // A hook may have added addresses before it failed.
  if (rc != 0) entry.addresses.clear();
  tLastError = rc;
  return rc;
}

}  // namespace platform
