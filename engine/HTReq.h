// Requests: the engine's unit of work, one method on one anchor, with the
// formats and streams the response goes through, the header masks and lists
// that become the request head, the filters around it and the caller's
// context. Accessors accept a null request: getters answer their "none"
// value, setters do nothing and answer 0.
#pragma once

#include "engine/HTAssoc.h"
#include "engine/HTList.h"
#include "engine/HTNet.h"

// Body writer: called with the request and the stream the body goes into.
typedef int HTPostCallback(HTRequest* request, HTStream* target);

// Request-header mask bits.
constexpr int HT_C_ACCEPT_TYPE = 0x1;
constexpr int HT_C_ACCEPT_CHAR = 0x2;
constexpr int HT_C_ACCEPT_ENC = 0x4;
constexpr int HT_C_ACCEPT_TE = 0x8;
constexpr int HT_C_ACCEPT_LAN = 0x10;
constexpr int HT_C_AUTH = 0x20;
constexpr int HT_C_EXPECT = 0x40;
constexpr int HT_C_FROM = 0x80;
constexpr int HT_C_HOST = 0x100;
constexpr int HT_C_IMS = 0x200;
constexpr int HT_C_IF_MATCH = 0x400;
constexpr int HT_C_IF_MATCH_ANY = 0x800;
constexpr int HT_C_IF_NONE_MATCH = 0x1000;
constexpr int HT_C_IF_NONE_MATCH_ANY = 0x2000;
constexpr int HT_C_IF_RANGE = 0x4000;
constexpr int HT_C_IF_UNMOD_SINCE = 0x8000;
constexpr int HT_C_MAX_FORWARDS = 0x10000;
constexpr int HT_C_RANGE = 0x20000;
constexpr int HT_C_REFERER = 0x40000;
constexpr int HT_C_USER_AGENT = 0x80000;
constexpr int HT_DEFAULT_REQUEST_MASK = 0xC017F;

// General-header mask bits.
constexpr int HT_G_CC = 0x1;
constexpr int HT_G_CONNECTION = 0x2;
constexpr int HT_G_DATE = 0x4;
constexpr int HT_G_PRAGMA_NO_CACHE = 0x8;
constexpr int HT_G_FORWARDED = 0x10;
constexpr int HT_G_MESSAGE_ID = 0x20;
constexpr int HT_G_MIME = 0x40;
constexpr int HT_G_TRAILER = 0x80;
constexpr int HT_G_TRANSFER = 0x100;
constexpr int HT_G_EXTRA_HEADERS = 0x200;
constexpr int HT_DEFAULT_GENERAL_MASK = 0x383;

// Entity-header mask bits.
constexpr int HT_E_ALLOW = 0x1;
constexpr int HT_E_CONTENT_BASE = 0x2;
constexpr int HT_E_CONTENT_ENCODING = 0x4;
constexpr int HT_E_CONTENT_LANGUAGE = 0x8;
constexpr int HT_E_CONTENT_LENGTH = 0x10;
constexpr int HT_E_CONTENT_LOCATION = 0x20;
constexpr int HT_E_CONTENT_MD5 = 0x40;
constexpr int HT_E_CONTENT_RANGE = 0x80;
constexpr int HT_E_CTE = 0x100;
constexpr int HT_E_CONTENT_TYPE = 0x200;
constexpr int HT_E_DERIVED_FROM = 0x400;
constexpr int HT_E_ETAG = 0x800;
constexpr int HT_E_EXPIRES = 0x1000;
constexpr int HT_E_LAST_MODIFIED = 0x2000;
constexpr int HT_E_LINK = 0x4000;
constexpr int HT_E_TITLE = 0x8000;
constexpr int HT_E_URI = 0x10000;
constexpr int HT_E_VERSION = 0x20000;
constexpr int HT_DEFAULT_ENTITY_MASK = -1;

constexpr int HT_REQUEST_PRIORITY = 20;
constexpr int HT_MAX_RETRIES = 6;  // HTRequest_doRetry allows counts 0 .. 4
constexpr int HT_RELOAD_VALIDATE_RANGE = 8;

// A request. HTRequest_new sets the defaults named in brackets in the
// comments; everything else starts at zero, so the record may be zero-filled.
struct HTRequest {
  time_t date;                 // stamped by HTLoad
  HTMethod method;             // 0 until set; HTLoad makes 0 GET
  int flush;                   // force the host's output to be flushed
  int priority;                // [20]
  HTUserProfile* userprofile;  // [the library's profile]
  HTNet* net;                  // the current connection attempt
  HTResponse* response;        // made on demand by HTRequest_response
  HTList* error_stack;         // HTError records, newest first
  int retrys;                  // raised by every HTNet_newClient
  int max_forwards;            // [-1]: no Max-Forwards
  int AAretrys;                // authentication retries
  int preemptive;              // a preemptive request's socket stays blocking
  int GenMask;                 // general headers [0x383]
  int RequestMask;             // request headers [0xC017F]
  int EntityMask;              // entity headers [-1]

  HTList* parsers;  // header parsers, with their override flag
  int parsers_local;
  HTList* conversions;
  HTList* encodings;  // content codings
  HTList* tes;        // transfer codings
  HTList* languages;
  HTList* charsets;

  HTList* befores;  // before-filters, with their override flag
  int befores_local;
  HTList* afters;  // after-filters, with their override flag
  int afters_local;

  char* proxy;   // proxy URL, or null
  int full_uri;  // the request line carries the whole URL
  int reload;    // reload mode (8: range validation)

  HTAssocList* cache_control;
  HTAssocList* byte_ranges;
  HTAssocList* connection;
  HTAssocList* expect;

  char* default_put_name;
  char* realm;
  HTAssocList* credentials;
  HTAssocList* extra_headers;  // newest first

  HTList* generators;  // header generators, with their override flag
  int generators_local;

  HTParentAnchor* anchor;        // the anchor the request is about (held)
  HTChildAnchor* childAnchor;    // the fragment anchor, or null
  HTParentAnchor* parentAnchor;  // referring anchor (Referer)

  HTStream* output_stream;       // NoFreeStream around the caller's stream
  HTStream* orig_output_stream;  // the caller's stream
  HTAtom* output_format;         // ["www/present"]
  int connected;                 // the stream stack is built on a connection

  HTStream* debug_stream;
  HTStream* orig_debug_stream;
  HTAtom* debug_format;  // ["www/debug"]

  HTStream* input_stream;  // carries request head and body to the connection
  HTAtom* input_format;

  HTPostCallback* PostCallback;
  void* context;  // the caller's pointer

  int tunnel;             // re-issued through an established CONNECT tunnel
  HTMethod saved_method;  // the method that CONNECT replaced
  int connect_tries;      // new tunnels asked for by the SSL transport
  HTHost* tunnel_host;    // the connection that carried the CONNECT, or null

  HTRequest* source;              // source request of a destination link
  HTParentAnchor* source_anchor;  // entity anchor: its document is the body (held)
  int destRequests;               // destinations of a source
  int destStreams;                // destinations linked so far
};

// Life cycle.
HTRequest* HTRequest_new();  // "HTRequest_new()" on out of memory
void HTRequest_delete(HTRequest* request);
// Starts the request: 1 when a net was started or the filters decided, 0
// without anchor or without protocol, load callback or transport.
int HTLoad(HTRequest* request, int recursive);
// Prepares a request that has a connection for sending again; 1, 0 for null.
int HTRequest_rewind(HTRequest* request);
int HTRequest_linkDestination(HTRequest* request);

// Accessors.
int HTRequest_setMethod(HTRequest* request, HTMethod method);
HTMethod HTRequest_method(HTRequest* request);
int HTRequest_setFlush(HTRequest* request, int flush);
int HTRequest_flush(HTRequest* request);
int HTRequest_setDate(HTRequest* request, time_t date);
time_t HTRequest_date(HTRequest* request);   // -1 for null
int HTRequest_priority(HTRequest* request);  // -1 for null
HTUserProfile* HTRequest_userProfile(HTRequest* request);
int HTRequest_setNet(HTRequest* request, HTNet* net);
HTNet* HTRequest_net(HTRequest* request);
HTResponse* HTRequest_response(HTRequest* request);         // made when missing
HTResponse* HTRequest_currentResponse(HTRequest* request);  // never made
HTList* HTRequest_error(HTRequest* request);
int HTRequest_addError(HTRequest* request, int severity, int ignore, int element, const void* par, int length,
                       const char* where);
int HTRequest_addSystemError(HTRequest* request, int severity, int errornumber, int ignore, const char* syscall);
int HTRequest_retrys(HTRequest* request);
int HTRequest_addRetry(HTRequest* request);  // 1 when the count was not 0 before
int HTRequest_doRetry(HTRequest* request);   // 1 while retries are left
int HTRequest_AARetrys(HTRequest* request);
int HTRequest_addAARetry(HTRequest* request);   // 1 when the count was not 0 before
int HTRequest_maxForwards(HTRequest* request);  // -1 for null
int HTRequest_setMaxForwards(HTRequest* request, int count);
int HTRequest_setPreemptive(HTRequest* request, int preemptive);
int HTRequest_preemptive(HTRequest* request);
int HTRequest_addGnHd(HTRequest* request, int mask);  // ORs
int HTRequest_gnHd(HTRequest* request);
int HTRequest_setGnHd(HTRequest* request, int mask);
int HTRequest_rqHd(HTRequest* request);
int HTRequest_setRqHd(HTRequest* request, int mask);
int HTRequest_enHd(HTRequest* request);
int HTRequest_setEnHd(HTRequest* request, int mask);
HTList* HTRequest_generator(HTRequest* request, int* override);
HTList* HTRequest_parser(HTRequest* request, int* override);
HTList* HTRequest_conversion(HTRequest* request);
HTList* HTRequest_encoding(HTRequest* request);
HTList* HTRequest_transfer(HTRequest* request);
HTList* HTRequest_language(HTRequest* request);
HTList* HTRequest_charset(HTRequest* request);
int HTRequest_setFullURI(HTRequest* request, int full);
int HTRequest_fullURI(HTRequest* request);
int HTRequest_setProxy(HTRequest* request, const char* proxy);  // copies; refuses null
char* HTRequest_proxy(HTRequest* request);
int HTRequest_deleteProxy(HTRequest* request);
int HTRequest_reloadMode(HTRequest* request);
int HTRequest_deleteDefaultPutName(HTRequest* request);
HTAssocList* HTRequest_cacheControl(HTRequest* request);
HTAssocList* HTRequest_range(HTRequest* request);
HTAssocList* HTRequest_connection(HTRequest* request);
HTAssocList* HTRequest_expect(HTRequest* request);
// Replaces the value of a matching token (prefix match ignoring case), else adds.
int HTRequest_addConnection(HTRequest* request, const char* token, const char* value);
char* HTRequest_realm(HTRequest* request);
HTAssocList* HTRequest_credentials(HTRequest* request);
int HTRequest_deleteCredentialsAll(HTRequest* request);
// Always adds (newest first); name required.
int HTRequest_addExtraHeader(HTRequest* request, const char* name, const char* value);
HTAssocList* HTRequest_extraHeader(HTRequest* request);
int HTRequest_deleteExtraHeaderAll(HTRequest* request);  // 1 when there was a list
// Stores the anchor's parent (held) and, for a child, the child.
int HTRequest_setAnchor(HTRequest* request, HTAnchor* anchor);
HTParentAnchor* HTRequest_anchor(HTRequest* request);
HTChildAnchor* HTRequest_childAnchor(HTRequest* request);
int HTRequest_setParent(HTRequest* request, HTParentAnchor* parent);
HTParentAnchor* HTRequest_parent(HTRequest* request);
// Non-null: wraps the stream in a new NoFreeStream and returns the wrapper.
// Null: clears the wrapper only (the caller's stream stays).
HTStream* HTRequest_setOutputStream(HTRequest* request, HTStream* stream);
HTStream* HTRequest_outputStream(HTRequest* request);
HTStream* HTRequest_origOutputStream(HTRequest* request);
int HTRequest_setOutputFormat(HTRequest* request, HTAtom* format);
HTAtom* HTRequest_outputFormat(HTRequest* request);
HTStream* HTRequest_debugStream(HTRequest* request);
HTAtom* HTRequest_debugFormat(HTRequest* request);
int HTRequest_setInputStream(HTRequest* request, HTStream* stream);
HTStream* HTRequest_inputStream(HTRequest* request);
HTList* HTRequest_before(HTRequest* request, int* override);
HTList* HTRequest_after(HTRequest* request, int* override);
// Stores override even for a null filter (then 1 without adding).
int HTRequest_addAfter(HTRequest* request, HTNetAfter* filter, const char* tmplate, void* param, int status,
                       HTFilterOrder order, int override);
int HTRequest_deleteAfter(HTRequest* request, HTNetAfter* filter);
int HTRequest_addBefore(HTRequest* request, HTNetBefore* filter, const char* tmplate, void* param, HTFilterOrder order,
                        int override);
int HTRequest_deleteBefore(HTRequest* request, HTNetBefore* filter);
int HTRequest_setContext(HTRequest* request, void* context);
void* HTRequest_context(HTRequest* request);
int HTRequest_setOutputConnected(HTRequest* request, int connected);
int HTRequest_isConnected(HTRequest* request);
int HTRequest_setPostCallback(HTRequest* request, HTPostCallback* callback);
HTPostCallback* HTRequest_postCallback(HTRequest* request);
// Holds the entity anchor (releasing the previous one).
int HTRequest_setEntityAnchor(HTRequest* request, HTParentAnchor* anchor);
// The entity anchor, else the anchor.
HTParentAnchor* HTRequest_entityAnchor(HTRequest* request);
int HTRequest_setTunnel(HTRequest* request, int tunnel);
int HTRequest_tunnel(HTRequest* request);
int HTRequest_setTunnelHost(HTRequest* request, HTHost* host);
HTHost* HTRequest_tunnelHost(HTRequest* request);
int HTRequest_saveMethod(HTRequest* request);
HTMethod HTRequest_savedMethod(HTRequest* request);
int HTRequest_connectTries(HTRequest* request);
int HTRequest_addConnectTry(HTRequest* request);
