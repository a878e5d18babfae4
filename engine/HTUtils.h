// Shared vocabulary of the protocol engine: result codes, event types, method
// codes, filter orders, the socket type and forward declarations of the
// engine records. Every engine header includes this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// ---------------------------------------------------------------------------
// Result codes of engine operations and callbacks (HTResultCode).
// An HTTP error status is carried as its negative (-400 ... -505).
typedef int HTResultCode;

constexpr int HT_OK = 0;
constexpr int HT_ERROR = -1;
constexpr int HT_CONTINUE = 100;      // a 100 Continue was read; read again
constexpr int HT_UPGRADE = 101;       // a 101 Switching Protocols was read
constexpr int HT_LOADED = 200;        // the whole object is done
constexpr int HT_IGNORE = 900;        // end a net without running after-filters
constexpr int HT_CLOSED = 901;        // the connection is closed
constexpr int HT_PENDING = 902;       // queued, waiting for a connection
constexpr int HT_WOULD_BLOCK = -901;  // try again later with the same data
constexpr int HT_INTERRUPTED = -902;
constexpr int HT_PAUSE = -903;         // stop feeding for now
constexpr int HT_RECOVER_PIPE = -904;  // re-send the pipeline on a new connection
constexpr int HT_TIMEOUT = -905;
constexpr int HT_NO_HOST = -906;       // the host name could not be resolved
constexpr int HT_TUNNEL_RETRY = -908;  // TLS could not start: retry through a CONNECT

// After-filters registered for this status see every status.
constexpr int HT_ALL = 1;

// ---------------------------------------------------------------------------
// Event types: event bit in the low 16 bits, event class in the high 16 bits.
// Classes 0..2 are socket events; class 3 is delivered by the engine itself.
typedef int HTEventType;

constexpr int HTEvent_READ = 0x1;
constexpr int HTEvent_ACCEPT = 0x2;
constexpr int HTEvent_CLOSE = 0x4;
constexpr int HTEvent_WRITE = 0x10008;
constexpr int HTEvent_CONNECT = 0x10010;
constexpr int HTEvent_OOB = 0x20020;
constexpr int HTEvent_BEGIN = 0x30000;
constexpr int HTEvent_TIMEOUT = 0x30040;
constexpr int HTEvent_END = 0x30080;
constexpr int HTEvent_FLUSH = 0x30100;
constexpr int HTEvent_RESET = 0x30200;

// Number of socket event classes (read, write/connect, out-of-band).
constexpr int HTEvent_TYPES = 3;

// The class of an event type (READ 0, WRITE/CONNECT 1, OOB 2, engine events 3).
inline int HTEvent_INDEX(HTEventType type) { return (type >> 16) & 0xFFFF; }
// The event bit of an event type (its low 16 bits).
inline int HTEvent_BITS(HTEventType type) { return type & 0xFFFF; }

// ---------------------------------------------------------------------------
// Method codes: indexes into the 33-entry method table (HTMethod.h).
typedef int HTMethod;

enum : int {
  METHOD_INVALID = 0,
  METHOD_GET = 1,
  METHOD_HEAD = 2,
  METHOD_POST = 3,
  METHOD_PUT = 4,
  METHOD_PATCH = 5,
  METHOD_DELETE = 6,
  METHOD_TRACE = 7,
  METHOD_OPTIONS = 8,
  METHOD_PROPFIND = 9,
  METHOD_PROPPATCH = 10,
  METHOD_MKCOL = 11,
  METHOD_COPY = 12,
  METHOD_MOVE = 13,
  METHOD_LOCK = 14,
  METHOD_UNLOCK = 15,
  METHOD_CONNECT = 16,
  METHOD_CWD = 17,
  METHOD_PWD = 18,
  METHOD_NLST = 19,
  METHOD_LIST = 20,
  METHOD_RMD = 21,
  METHOD_MKD = 22,
  METHOD_RETR = 23,
  METHOD_STOR = 24,
  METHOD_DELE = 25,
  METHOD_PASV = 26,
  METHOD_RNFR = 27,
  METHOD_RNTO = 28,
  METHOD_TYPE = 29,
  METHOD_NOOP = 30,
  METHOD_SYST = 31,
  METHOD_SITE_CHMOD = 32,
  HT_METHOD_COUNT = 33
};

// ---------------------------------------------------------------------------
// Filter orders: 0..0xFFFF, lower runs first.
typedef int HTFilterOrder;

constexpr int HT_FILTER_FIRST = 0;
constexpr int HT_FILTER_MIDDLE = 0x7FFF;
constexpr int HT_FILTER_LATE = 0xBFFE;
constexpr int HT_FILTER_LAST = 0xFFFF;

// ---------------------------------------------------------------------------
// Sockets are POSIX descriptors; -1 is "no socket".
typedef int SOCKET;
constexpr int INVSOC = -1;

// ---------------------------------------------------------------------------
// Engine records (plain structs; their definitions are in the module headers).
struct HTList;
struct HTAtom;
struct HTAssoc;
struct HTChunk;
struct HTLink;
struct HTAnchor;
struct HTParentAnchor;
struct HTChildAnchor;
struct HTRequest;
struct HTResponse;
struct HTNet;
struct HTHost;
struct HTChannel;
struct HTdns;
struct HTEvent;
struct HTTimer;
struct HTUserProfile;
struct HTProtocol;
struct HTTransport;
struct HTCoding;
struct HTPresentation;
struct HTStream;
struct HTStreamClass;
struct HTInputStream;
struct HTInputStreamClass;
struct HTOutputStreamClass;
struct HTError;
struct HTUTree;
struct HTSSL;

typedef HTList HTAssocList;
// An output transport stream is a stream whose class adds close (HTStream.h).
typedef HTStream HTOutputStream;
