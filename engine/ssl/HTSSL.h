// TLS connections of the "secure_tcp" transport (OpenSSL): the process-wide
// context and one record per connection, which belongs to the connection's
// channel, with the certificate hooks run on every connection.
#pragma once

#include <openssl/ssl.h>

#include "engine/HTUtils.h"

// The certificate checker's per-connection record.
struct CertInfo;

// Certificate hooks: made when a connection opens (arming peer verification),
// judged after the handshake and before any application byte, freed with the
// connection.
typedef CertInfo* HTNewCertInfoHook(SSL* ssl, const char* url);
typedef void HTFreeCertInfoHook(CertInfo* info);
typedef bool HTCheckCertInfoHook(CertInfo* info);

// Stores the three hooks process-wide for the SSL transport.
void setCertificateHooks(HTNewCertInfoHook* newHook, HTFreeCertInfoHook* freeHook, HTCheckCertInfoHook* checkHook);

constexpr int HTSSL_ERROR_TEXT_SIZE = 256;

struct HTSSL {
  SSL* ssl;  // the OpenSSL connection, or null once closed
  SOCKET sd;
  int connected;  // the handshake has completed
  int refcount;   // the reader and the writer hold one each
  CertInfo* certInfo;
  int checked;                            // checkCertInfo has accepted the connection
  HTChannel* channel;                     // the channel the record belongs to
  int refused;                            // the certificate check refused the connection
  int socketError;                        // Windows Sockets number of the last failed send or recv, 0 none
  char errorText[HTSSL_ERROR_TEXT_SIZE];  // why the connection failed, "" none
};

// What HTSSL_read and HTSSL_write report besides OpenSSL's SSL_get_error
// codes: the record has no OpenSSL connection (closed), or its handshake and
// certificate check have not passed yet.
constexpr int HTSSL_NO_CONNECTION = -1;
constexpr int HTSSL_NOT_CHECKED = -2;

// Protocol-method selector (stored; the context always negotiates the version).
void HTSSL_protMethod(int selector);
int HTSSL_getProtMethod();
// Makes the process-wide context once; 1, 0 when it cannot be made.
int HTSSL_init();
// The channel's record with its count raised, or a new one opened for the
// channel's socket and stored on the channel; address is the URL being served
// (it names the host the certificate must match and the SNI name). Null
// without a context or channel, or when opening fails ("HTSSL_new").
HTSSL* HTSSL_new(HTChannel* channel, const char* address);
// Opens the OpenSSL connection on the socket for the record (newCertInfo
// arms verification); 1, 0 on failure.
int HTSSL_open(SOCKET sd, const char* address, HTSSL* htssl);
// Frees the OpenSSL connection and the certificate record; the record stays.
void HTSSL_close(HTSSL* htssl);
// Lowers the count; the last release frees everything and detaches the record
// from its channel.
void HTSSL_free(HTSSL* htssl);
int HTSSL_isOpen(HTSSL* htssl);

// A CA file (PEM) trusted besides the system's roots: loaded into the context
// now, or when it is made. 1, 0 when the file cannot be loaded.
int HTSSL_setCAFile(const char* file);
// The process-wide context, null before HTSSL_init.
SSL_CTX* HTSSL_context();
// Reads the system's trust roots into the context, once (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured). The first TLS connection does it: reading the
// system's bundle takes milliseconds that plain HTTP requests should not pay.
void HTSSL_loadSystemRoots();

// One step of the handshake followed, once it has completed, by the
// certificate check (the check hook; none set refuses). HT_OK when the
// connection may carry data; HT_WOULD_BLOCK while the handshake must wait for
// the socket (*wantWrite 1 when it waits to write, 0 to read); HT_ERROR when
// the handshake failed or the check refused (refused and errorText say which).
// The caller closes the connection after a failure.
int HTSSL_connect(HTSSL* htssl, int* wantWrite);
// SSL_read and SSL_write on a checked connection with the error queue cleared
// first: the byte count, or 0 or less with *sslError set to SSL_get_error's
// code, HTSSL_NO_CONNECTION or HTSSL_NOT_CHECKED.
int HTSSL_read(HTSSL* htssl, char* buffer, int length, int* sslError);
int HTSSL_write(HTSSL* htssl, const char* buffer, int length, int* sslError);
// Bytes decrypted and not yet read; 0 for null.
int HTSSL_pending(HTSSL* htssl);
// Why the connection failed ("" when it has not), never null.
const char* HTSSL_errorText(HTSSL* htssl);
// Where a failed handshake or a refused certificate is recorded on the
// request, besides the reader's or writer's own place: its parameter is the
// reason (HTSSL_errorText). Such a connection was never made.
#define HTSSL_CONNECT_FAILURE "SSLCONNECT"
// Where a connection that ended without TLS's closure alert (a TCP close or
// reset, or an error) is recorded on the request of its last read: data that
// ends with such an end may have been cut short by anyone on the way
// (RFC 8446 section 6.1).
#define HTSSL_TRUNCATED "SSLTRUNCATED"
