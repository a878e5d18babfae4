// The general-header generator (RFC 9110 sections 7.6.1 and 6.6.1): Connection,
// Date, Cache-Control and the caller's extra headers, chosen by the request's
// general-header mask. Framing headers the engine writes itself are never
// repeated from the extra headers; a CONNECT carries only the connection tokens
// and Proxy-Authorization, and a request inside a tunnel never the latter.
#include "engine/HTTPGen.h"

#include "engine/HTAssoc.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTString.h"
#include "engine/HTTP.h"
#include "engine/HTTPHead.h"
#include "engine/HTTPReq.h"
#include "engine/HTWWWStr.h"

#include <cstring>
#include <ctime>

namespace {

constexpr int kHeadGrowBy = 1024;
constexpr char kProxyAuthorization[] = "Proxy-Authorization";

struct HTTPGenStream {
  HTStream base;  // class "HTTPGen"
  HTStream* target;
  HTRequest* request;
  int version;
  int endHeader;
  // Set once the head has reached the target; from then on genPutBlock hands data straight
  // through. It stays 0 while HTHeadText_emit returns anything but HT_OK, so the next call tries
  // the emit again.
  int transparent;
  // Kept apart from transparent so that a head held up on its way out is emitted again from the
  // same text, not composed a second time.
  int made;    // the header text has been composed
  int failed;  // the request cannot be written (error recorded once)
  HTHeadText head;
};

HTTPGenStream* asGen(HTStream* me) { return reinterpret_cast<HTTPGenStream*>(me); }

bool listHolds(HTAssocList* list, const char* name) {
  HTList* cur = list;
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur))))
    if (HTHead_sameName(HTAssoc_name(pair), name)) return true;
  return false;
}

// "Name: a, b=c" over an association list; false when a pair holds CR or LF.
bool appendTokenList(HTChunk* out, const char* header, HTAssocList* list) {
  // An empty list counts as success and leaves the field out altogether, so no header with an
  // empty value is written.
  if (HTList_isEmpty(list)) return true;
  HTChunk* line = HTChunk_new(128);
  HTList* cur = list;
  HTAssoc* pair;
  bool any = false;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    if (any) HTChunk_puts(line, ",");
    HTChunk_puts(line, HTAssoc_name(pair));
    const char* value = HTAssoc_value(pair);
    // A pair with a null or empty value is written as its bare name: max-age with "0" followed by
    // no-cache with "" gives "max-age=0,no-cache".
    if (value && *value) {
      HTChunk_puts(line, "=");
      HTChunk_puts(line, value);
    }
    any = true;
  }
  bool ok = HTHead_field(out, header, HTChunk_data(line));
  HTChunk_delete(line);
  return ok;
}

// Which extra headers this request may carry.
bool extraHeaderAllowed(HTRequest* request, const char* name) {
  bool proxyAuth = HTHead_sameName(name, kProxyAuthorization);
  // Tested before the tunnel rule, so a CONNECT keeps its Proxy-Authorization even when
  // HTRequest_tunnel is true for the request.
  if (HTRequest_method(request) == METHOD_CONNECT) return proxyAuth;
  if (proxyAuth && HTRequest_tunnel(request)) return false;
  if (HTHead_sameName(name, "Host") || HTHead_sameName(name, "Content-Length")) return false;
  if (HTHead_sameName(name, "Content-Type") && HTHead_writesContentType(request)) return false;
  return true;
}

// Returns false, which fails the whole head, when a name or value is not field text. A pair with
// no name, or one that extraHeaderAllowed refuses, is merely skipped.
bool appendExtraHeaders(HTChunk* out, HTRequest* request) {
  HTList* cur = HTRequest_extraHeader(request);
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    char* name = HTAssoc_name(pair);
    char* value = HTAssoc_value(pair);
    if (!name || !*name) continue;
    if (!HTHead_isFieldText(name) || !HTHead_isFieldText(value)) return false;
    // Whitespace is replaced in place through the pointers the pair returned, so a name such as "X
    // Foo" becomes "X_Foo". This runs before extraHeaderAllowed, which therefore compares the name
    // as it will be sent.
    for (char* p = name; *p; ++p)
      if (HTAscii_isspace(static_cast<unsigned char>(*p))) *p = '_';
    for (char* p = value; p && *p; ++p)
      if (HTAscii_isspace(static_cast<unsigned char>(*p))) *p = ' ';
    if (!extraHeaderAllowed(request, name)) continue;
    HTHead_field(out, name, value);
  }
  return true;
}

// Header generators registered on the request write into a collector, so that
// their text is checked like everything else before it goes out.
bool appendGenerated(HTChunk* out, HTRequest* request) {
  int override = 0;
  HTList* cur = HTRequest_generator(request, &override);
  void* object;
  while ((object = HTList_nextObject(&cur))) {
    auto* generator = reinterpret_cast<HTHeaderGenerator*>(object);
    HTChunk* text = nullptr;
    HTStream* collector = HTStreamToChunk(request, &text, 0);
    (*generator)(request, collector);
    (*collector->isa->_free)(collector);
    // The search covers the counted size because a string function would stop at the first NUL and
    // miss it. A generator that wrote nothing passes and adds nothing.
    bool ok = !text || !HTChunk_data(text) || !memchr(HTChunk_data(text), '\0', HTChunk_size(text));
    if (ok && text && HTChunk_size(text) > 0) HTChunk_putb(out, HTChunk_data(text), HTChunk_size(text));
    HTChunk_delete(text);
    if (!ok) return false;
  }
  return true;
}

bool composeHead(HTTPGenStream* me, HTChunk* out) {
  HTRequest* request = me->request;
  int mask = HTRequest_gnHd(request);
  bool connect = HTRequest_method(request) == METHOD_CONNECT;
  if (connect) mask &= HT_G_CONNECTION | HT_G_EXTRA_HEADERS;

  if ((mask & HT_G_CC) && !appendTokenList(out, "Cache-Control", HTRequest_cacheControl(request))) return false;
  if ((mask & HT_G_CONNECTION) && !appendTokenList(out, "Connection", HTRequest_connection(request))) return false;
  if (mask & HT_G_DATE) {
    time_t date = HTRequest_date(request);
    HTHead_field(out, "Date", HTDateTimeStr(date > 0 ? date : time(nullptr), 0));
  }
  if (mask & HT_G_PRAGMA_NO_CACHE) HTHead_field(out, "Pragma", "no-cache");
  if (mask & HT_G_MESSAGE_ID) {
    const char* id = HTMessageIdStr(HTRequest_userProfile(request));
    if (id && *id && !HTHead_field(out, "Message-ID", id)) return false;
  }
  if (mask & HT_G_MIME) HTHead_field(out, "MIME-Version", "MIME/1.0");
  if ((mask & HT_G_EXTRA_HEADERS) && !appendExtraHeaders(out, request)) return false;
  if (!connect && !appendGenerated(out, request)) return false;
  if (me->endHeader) HTChunk_puts(out, "\r\n");
  return true;
}

int makeHead(HTTPGenStream* me) {
  // A failure sticks: later writes get HT_ERROR without composing again, until HTTPGen_rewind
  // clears the flag.
  if (me->failed) return HT_ERROR;
  HTChunk* out = HTChunk_new(kHeadGrowBy);
  return HTHeadText_take(&me->head, out, composeHead(me, out), me->request, "request header holding CR or LF",
                         "HTTPGen", &me->failed, &me->made);
}

// The first call, even one without data, composes the head and emits it ahead of the body. If
// either step returns something other than HT_OK, none of b has been passed on, so the caller must
// offer the same block again.
int genPutBlock(HTStream* stream, const char* b, int l) {
  HTTPGenStream* me = asGen(stream);
  if (!me->transparent) {
    if (!me->made) {
      int status = makeHead(me);
      if (status != HT_OK) return status;
    }
    int status = HTHeadText_emit(&me->head, me->target);
    if (status != HT_OK) return status;
    me->transparent = 1;
  }
  if (!b || l <= 0) return HT_OK;
  return (*me->target->isa->put_block)(me->target, b, l);
}

int genPutCharacter(HTStream* me, char c) { return genPutBlock(me, &c, 1); }
int genPutString(HTStream* me, const char* s) { return genPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0); }

int genFlush(HTStream* stream) {
  HTTPGenStream* me = asGen(stream);
  // The empty block forces the head out even when no body was ever written, as for a request that
  // consists of headers alone.
  int status = genPutBlock(stream, nullptr, 0);
  if (status != HT_OK) return status;
  return (*me->target->isa->flush)(me->target);
}

void genDelete(HTTPGenStream* me) {
  HTHeadText_clear(&me->head);
  HTMemory_free(me);
}

int genFree(HTStream* stream) {
  HTTPGenStream* me = asGen(stream);
  int status = genFlush(stream);
  // On HT_WOULD_BLOCK nothing has been released and the stream stays valid, so the caller must
  // call again. Any other flush status goes on to free the target and this stream.
  if (status == HT_WOULD_BLOCK) return status;
  status = (*me->target->isa->_free)(me->target);
  if (status == HT_WOULD_BLOCK) return status;
  genDelete(me);
  return HT_OK;
}

int genAbort(HTStream* stream, HTList*) {
  HTTPGenStream* me = asGen(stream);
  (*me->target->isa->abort)(me->target, nullptr);
  // Only this stream's own memory is released here; the target was ended by its own abort just
  // before, and a head not yet emitted is dropped.
  genDelete(me);
  return HT_ERROR;
}

const HTStreamClass kHTTPGenClass = {"HTTPGen",       genFlush,     genFree,    genAbort,
                                     genPutCharacter, genPutString, genPutBlock};

}  // namespace

HTStream* HTTPGen_new(HTRequest* request, HTStream* target, int endHeader, int version) {
  // The zeroed memory is what starts made, failed and transparent at 0. Composing waits for the
  // first write, so the Connection tokens added to the request below still get into the head.
  auto* me = static_cast<HTTPGenStream*>(HTMemory_calloc(1, sizeof(HTTPGenStream)));
  if (!me) HT_OUTOFMEM("HTTPGen_new");
  me->base.isa = &kHTTPGenClass;
  me->target = target ? target : HTErrorStream();
  me->request = request;
  me->version = version;
  me->endHeader = endHeader;

  // An HTTP/1.0 server closes after each response unless asked to keep it open.
  if (version == HTTP_10 && !HTRequest_proxy(request) && !listHolds(HTRequest_connection(request), "close"))
    HTRequest_addConnection(request, "Keep-Alive", "");
  // RFC 9110 section 10.1.4: a TE header must be listed in Connection.
  if (!HTList_isEmpty(HTFormat_transferCoding()) || !HTList_isEmpty(HTRequest_transfer(request)))
    HTRequest_addConnection(request, "TE", "");
  return &me->base;
}

// Returns 0 and changes nothing for null or for a stream of another class. Otherwise the head is
// composed afresh from the request's current headers at the next write, and the target is rewound
// too. The Connection tokens are not added again, since only HTTPGen_new does that.
int HTTPGen_rewind(HTStream* stream) {
  if (!stream || strcmp(stream->isa->name, "HTTPGen") != 0) return 0;
  HTTPGenStream* me = asGen(stream);
  me->transparent = 0;
  me->made = 0;
  me->failed = 0;
  HTHeadText_clear(&me->head);
  HTTPRequest_rewind(me->target);
  return 1;
}
