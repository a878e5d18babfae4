// TLS connections of the "secure_tcp" transport: the process-wide OpenSSL
// context (version-negotiating client, system trust roots, no renegotiation,
// no session resumption) and the record of each connection, which belongs to
// its channel. Sockets are driven through a BIO that never raises SIGPIPE.
#include "engine/ssl/HTSSL.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/HTChannl.h"
#include "engine/HTLib.h"
#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "platform/Sockets.h"

namespace {

// RAND_file_name writes the seed file's name into a buffer of this size.
constexpr int kSeedFileNameBytes = 1024;
// The selector the engine starts with (the client sets 2).
constexpr int kInitialProtMethod = 3;

SSL_CTX* gContext = nullptr;
int gProtMethod = kInitialProtMethod;
char* gCAFile = nullptr;
bool gSystemRootsLoaded = false;

HTNewCertInfoHook* gNewHook = nullptr;
HTFreeCertInfoHook* gFreeHook = nullptr;
HTCheckCertInfoHook* gCheckHook = nullptr;

// Made at the first connection and then shared by every socket BIO.
BIO_METHOD* gSocketMethod = nullptr;

void sslTrace(const char* fmt, ...) {
  HTTraceCallback* callback = HTTrace_getCallback();
  if (!callback) return;
  va_list args;
  va_start(args, fmt);
  callback(fmt, args);
  va_end(args);
}

void setErrorText(HTSSL* me, const char* text) {
  if (!me) return;
  snprintf(me->errorText, sizeof me->errorText, "%s", text ? text : "");
}

// Empties OpenSSL's error queue; the first error's text becomes the record's
// reason (after what, when given), the others go to the trace.
void takeErrorQueue(HTSSL* me, const char* what) {
  // Room for the place's name in front of the text.
  char text[HTSSL_ERROR_TEXT_SIZE / 2];
  // Stays true only when the queue was empty. OpenSSL then had no reason to give, and the text
  // below is built from the socket error, or names a closed connection when that is 0.
  bool first = true;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    ERR_error_string_n(code, text, sizeof text);
    sslTrace("SSL........ %s: %s\n", what, text);
    // Only the first error is kept because it is the earliest one queued. Without a record, as
    // during the context's setup, the errors go to the trace alone.
    if (first && me) snprintf(me->errorText, sizeof me->errorText, "%s: %s", what, text);
    first = false;
  }
  if (first && me) {
    if (me->socketError)
      snprintf(me->errorText, sizeof me->errorText, "%s: socket error %d", what, me->socketError);
    else
      snprintf(me->errorText, sizeof me->errorText, "%s: connection closed by the server", what);
  }
}

// ------------------------------------------------------------ the socket BIO
// The socket stays the channel's: freeing the BIO never closes it.

HTSSL* bioRecord(BIO* bio) { return static_cast<HTSSL*>(BIO_get_data(bio)); }

// The number is stored in its Windows Sockets form, because takeErrorQueue and the reader's error
// report use it after errno may have changed.
void bioSocketFailed(BIO* bio, int err) {
  if (HTSSL* me = bioRecord(bio)) me->socketError = platform::wsaErrorFromErrno(err);
}

int bioWrite(BIO* bio, const char* data, int length) {
  // OpenSSL looks at these flags after the call to tell a wait from a failure, so those of an
  // earlier would-block must go first.
  BIO_clear_retry_flags(bio);
  HTSSL* me = bioRecord(bio);
  if (!me || length <= 0) return 0;
  ssize_t sent;
  do {
    sent = send(me->sd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent >= 0) return static_cast<int>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // With this flag SSL_get_error answers SSL_ERROR_WANT_WRITE, which HTSSL_connect turns into
    // HT_WOULD_BLOCK with *wantWrite 1.
    BIO_set_retry_write(bio);
  } else {
    bioSocketFailed(bio, errno);
  }
  return -1;
}

int bioRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  HTSSL* me = bioRecord(bio);
  if (!me || length <= 0) return 0;
  ssize_t got;
  do {
    got = recv(me->sd, data, static_cast<size_t>(length), 0);
  } while (got < 0 && errno == EINTR);
  // A 0 from recv is the server's end of the stream. It goes on without a retry flag and without a
  // socket error, so OpenSSL takes it as an end and not as a wait.
  if (got >= 0) return static_cast<int>(got);
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    BIO_set_retry_read(bio);
  } else {
    bioSocketFailed(bio, errno);
  }
  return -1;
}

int bioPuts(BIO* bio, const char* text) { return bioWrite(bio, text, static_cast<int>(strlen(text))); }

// OpenSSL flushes its BIO during the handshake and takes 0 as a failure, so flush must answer 1
// although nothing is buffered here. Commands not listed answer 0, meaning unsupported.
long bioCtrl(BIO* bio, int cmd, long, void* ptr) {
  switch (cmd) {
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
      return 1;
    // Lets SSL_get_fd find the socket, together with the descriptor bit in the method's type.
    case BIO_C_GET_FD: {
      HTSSL* me = bioRecord(bio);
      if (!me) return -1;
      if (ptr) *static_cast<int*>(ptr) = me->sd;
      return me->sd;
    }
    default:
      return 0;
  }
}

int bioCreate(BIO* bio) {
  BIO_set_data(bio, nullptr);
  // The BIO stays uninitialised, and OpenSSL refuses reads and writes on it, until HTSSL_open has
  // attached the record.
  BIO_set_init(bio, 0);
  return 1;
}

// Only the link to the record is cut; the record is released by HTSSL_free.
int bioDestroy(BIO* bio) {
  if (!bio) return 0;
  BIO_set_data(bio, nullptr);
  BIO_set_init(bio, 0);
  return 1;
}

BIO_METHOD* socketMethod() {
  if (gSocketMethod) return gSocketMethod;
  BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "vexlink socket");
  if (!method) return nullptr;
  BIO_meth_set_write(method, bioWrite);
  BIO_meth_set_read(method, bioRead);
  BIO_meth_set_puts(method, bioPuts);
  BIO_meth_set_ctrl(method, bioCtrl);
  BIO_meth_set_create(method, bioCreate);
  BIO_meth_set_destroy(method, bioDestroy);
  gSocketMethod = method;
  return method;
}

// ------------------------------------------------------------ names

// The host of the address (no user information, port or brackets) into
// buffer; "" when it has none.
void hostOfAddress(const char* address, char* buffer, size_t size) {
  // Set first, so that the early return below also leaves an empty string.
  buffer[0] = '\0';
  char* part = HTParse(address, "", PARSE_HOST);
  if (!part) return;
  const char* host = strrchr(part, '@');
  host = host ? host + 1 : part;
  size_t length;
  // An IPv6 literal contains colons itself, so its end is the bracket: "[::1]:443" gives "::1".
  if (*host == '[') {
    ++host;
    const char* end = strchr(host, ']');
    length = end ? static_cast<size_t>(end - host) : strlen(host);
  } else {
    const char* colon = strchr(host, ':');
    length = colon ? static_cast<size_t>(colon - host) : strlen(host);
  }
  while (length > 0 && host[length - 1] == '.') --length;
  // A name that does not fit with its zero byte becomes empty, not shortened, since a cut name
  // would be a different host. With the 256-byte buffer of setServerName, 255 characters still
  // fit.
  if (length >= size) length = 0;
  memcpy(buffer, host, length);
  buffer[length] = '\0';
  HTMemory_free(part);
}

bool isAddressLiteral(const char* host) {
  // Sized for the larger of the two families; the parsed bytes themselves are not used.
  unsigned char address[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

// SNI carries host names only (RFC 6066 section 3), never address literals.
void setServerName(SSL* ssl, const char* address) {
  char host[256];
  if (!address) return;
  hostOfAddress(address, host, sizeof host);
  if (host[0] && !isAddressLiteral(host)) SSL_set_tlsext_host_name(ssl, host);
}

}  // namespace

void setCertificateHooks(HTNewCertInfoHook* newHook, HTFreeCertInfoHook* freeHook, HTCheckCertInfoHook* checkHook) {
  gNewHook = newHook;
  gFreeHook = freeHook;
  gCheckHook = checkHook;
}

void HTSSL_protMethod(int selector) { gProtMethod = selector; }

int HTSSL_getProtMethod() { return gProtMethod; }

int HTSSL_init() {
  char seedFile[kSeedFileNameBytes];
  if (RAND_file_name(seedFile, sizeof seedFile)) RAND_load_file(seedFile, -1);
  if (gContext) return 1;
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // Whatever the selector, the client negotiates the version.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) {
    takeErrorQueue(nullptr, "SSL_CTX_new");
    return 0;
  }
  if (gCAFile && SSL_CTX_load_verify_locations(context, gCAFile, nullptr) != 1) takeErrorQueue(nullptr, "CA file");
  // A resumed session shows no certificate to check, and a renegotiation
  // could change it after the check: neither is allowed.
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  ERR_clear_error();
  gContext = context;
  return 1;
}

SSL_CTX* HTSSL_context() { return gContext; }

void HTSSL_loadSystemRoots() {
  if (!gContext || gSystemRootsLoaded) return;
  gSystemRootsLoaded = true;
  if (SSL_CTX_set_default_verify_paths(gContext) != 1) takeErrorQueue(nullptr, "default verify paths");
  ERR_clear_error();
}

int HTSSL_setCAFile(const char* file) {
  if (!file || !*file) return 0;
  char* copy = static_cast<char*>(HTMemory_malloc(strlen(file) + 1));
  if (!copy) HT_OUTOFMEM("HTSSL_setCAFile");
  strcpy(copy, file);
  HTMemory_free(gCAFile);
  gCAFile = copy;
  // Without a context the file is not opened yet: 1 means only that the name was stored for
  // HTSSL_init.
  if (!gContext) return 1;
  ERR_clear_error();
  // Loading adds to the context's store, so authorities loaded earlier stay in force.
  if (SSL_CTX_load_verify_locations(gContext, gCAFile, nullptr) == 1) return 1;
  takeErrorQueue(nullptr, "CA file");
  return 0;
}

HTSSL* HTSSL_new(HTChannel* channel, const char* address) {
  if (!gContext || !channel) return nullptr;
  // The second user of the channel shares the open connection; its address is not looked at. Each
  // successful HTSSL_new needs one HTSSL_free.
  if (HTSSL* existing = channel->ssl) {
    existing->refcount++;
    return existing;
  }
  auto* me = static_cast<HTSSL*>(HTMemory_calloc(1, sizeof(HTSSL)));
  if (!me) HT_OUTOFMEM("HTSSL_new");
  me->sd = channel->sockfd;
  me->channel = channel;
  // The count and the channel's pointer are set only after this succeeds, so a failed record can
  // be freed at once with nobody else holding it.
  if (!HTSSL_open(me->sd, address, me)) {
    HTMemory_free(me);
    return nullptr;
  }
  me->refcount = 1;
  channel->ssl = me;
  return me;
}

int HTSSL_open(SOCKET sd, const char* address, HTSSL* me) {
  if (!me || !gContext || sd == INVSOC) return 0;
  me->sd = sd;
  ERR_clear_error();
  HTSSL_loadSystemRoots();
  SSL* ssl = SSL_new(gContext);
  if (!ssl) {
    takeErrorQueue(me, "SSL_new");
    return 0;
  }
  SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_set_connect_state(ssl);
  BIO_METHOD* method = socketMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) {
    takeErrorQueue(me, "BIO_new");
    SSL_free(ssl);
    return 0;
  }
  BIO_set_data(bio, me);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl, bio, bio);
  setServerName(ssl, address);
  me->ssl = ssl;
  me->connected = 0;
  me->checked = 0;
  me->refused = 0;
  me->socketError = 0;
  me->errorText[0] = '\0';
  // Without the hook the record stays empty and the check refuses it.
  me->certInfo = gNewHook ? gNewHook(ssl, address) : nullptr;
  return 1;
}

// May be called repeatedly, as the pointers are cleared. The error text and the refused mark stay
// readable. The checked mark stays too, so it means something only together with a non-null ssl,
// which is why other functions test both.
void HTSSL_close(HTSSL* me) {
  if (!me) return;
  if (me->ssl) SSL_free(me->ssl);
  me->ssl = nullptr;
  me->connected = 0;
  if (me->certInfo && gFreeHook) gFreeHook(me->certInfo);
  me->certInfo = nullptr;
}

void HTSSL_free(HTSSL* me) {
  if (!me) return;
  // With two holders the first release lowers the count from 2 to 1 and leaves the connection open
  // for the other.
  if (--me->refcount > 0) return;
  HTSSL_close(me);
  // Clears the channel's pointer only when it still names this record, so that HTSSL_new cannot
  // hand out freed memory.
  if (me->channel && me->channel->ssl == me) me->channel->ssl = nullptr;
  HTMemory_free(me);
}

int HTSSL_isOpen(HTSSL* me) { return me && me->ssl ? 1 : 0; }

// Meant to be called again after each HT_WOULD_BLOCK. The connected and checked marks record how
// far it got, so a finished handshake is not run twice and an accepted certificate is not judged
// again.
int HTSSL_connect(HTSSL* me, int* wantWrite) {
  if (wantWrite) *wantWrite = 0;
  if (!me) return HT_ERROR;
  if (me->checked && me->ssl) return HT_OK;
  if (!me->ssl) {
    // A reason left by the earlier failure says more than this general one and is kept.
    if (!me->errorText[0]) setErrorText(me, "the TLS connection is closed");
    return HT_ERROR;
  }
  if (!me->connected) {
    ERR_clear_error();
    int result = SSL_connect(me->ssl);
    if (result != 1) {
      int error = SSL_get_error(me->ssl, result);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        // TLS may have to write while the caller wants to read, and the reverse, so the direction
        // to wait for comes from OpenSSL.
        if (wantWrite) *wantWrite = error == SSL_ERROR_WANT_WRITE;
        return HT_WOULD_BLOCK;
      }
      takeErrorQueue(me, "TLS handshake failed");
      return HT_ERROR;
    }
    me->connected = 1;
  }
  // Runs after the handshake, when the server's certificate is known. A missing hook counts as a
  // refusal, so forgetting setCertificateHooks stops all connections instead of skipping the
  // check.
  if (!gCheckHook || !gCheckHook(me->certInfo)) {
    me->refused = 1;
    setErrorText(me, "the server certificate was refused");
    sslTrace("SSL........ %s\n", me->errorText);
    return HT_ERROR;
  }
  me->checked = 1;
  return HT_OK;
}

namespace {

// One application-data call on a checked connection: the error queue is
// cleared first, and a failure leaves its reason in the record.
template <typename Call>
int checkedIo(HTSSL* me, int* sslError, const char* failure, Call call) {
  // Lets the code below write the result code without testing for a null pointer each time.
  int ignored;
  if (!sslError) sslError = &ignored;
  if (!me || !me->ssl) {
    *sslError = HTSSL_NO_CONNECTION;
    return -1;
  }
  // This test keeps application data from moving in either direction before HTSSL_connect has
  // returned HT_OK.
  if (!me->checked) {
    *sslError = HTSSL_NOT_CHECKED;
    return -1;
  }
  // SSL_get_error also consults the error queue, so an old entry would make a plain wait look like
  // SSL_ERROR_SSL.
  ERR_clear_error();
  int result = call(me->ssl);
  *sslError = result > 0 ? SSL_ERROR_NONE : SSL_get_error(me->ssl, result);
  // Waits are not failures and leave the record's text alone; only these two codes drain the queue
  // into it.
  if (*sslError == SSL_ERROR_SSL || *sslError == SSL_ERROR_SYSCALL) takeErrorQueue(me, failure);
  // The server ended the TLS session in order, which puts nothing in the error queue, so the text
  // is set here.
  if (*sslError == SSL_ERROR_ZERO_RETURN) setErrorText(me, "TLS connection closed by the server");
  return result;
}

}  // namespace

int HTSSL_read(HTSSL* me, char* buffer, int length, int* sslError) {
  return checkedIo(me, sslError, "TLS read failed", [=](SSL* ssl) { return SSL_read(ssl, buffer, length); });
}

int HTSSL_write(HTSSL* me, const char* buffer, int length, int* sslError) {
  return checkedIo(me, sslError, "TLS write failed", [=](SSL* ssl) { return SSL_write(ssl, buffer, length); });
}

// A record that is closed or not yet checked gives 0 as well, so callers need no test of their
// own.
int HTSSL_pending(HTSSL* me) { return me && me->ssl && me->checked ? SSL_pending(me->ssl) : 0; }

const char* HTSSL_errorText(HTSSL* me) { return me ? me->errorText : ""; }
