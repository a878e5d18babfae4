// The request-line generator (RFC 9112 section 3): method, request target and
// version, then the request headers chosen by the request-header mask; for
// CONNECT (RFC 9110 section 9.3.6) the authority form and only Host and
// Proxy-Authorization. The head is written on first use, then data pass through.
#include "engine/HTTPReq.h"

#include "engine/HTAnchor.h"
#include "engine/HTAssoc.h"
#include "engine/HTAtom.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTParse.h"
#include "engine/HTReq.h"
#include "engine/HTString.h"
#include "engine/HTTP.h"
#include "engine/HTTPGen.h"
#include "engine/HTTPHead.h"
#include "engine/HTUser.h"
#include "engine/HTWWWStr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kHeadGrowBy = 1024;
constexpr char kProxyAuthorization[] = "Proxy-Authorization";

// Generation states.
enum : int { kHeadNotMade = 0, kHeadMade = 1, kHeadWritten = 2 };

struct HTTPReqStream {
  HTStream base;  // class "HTTPRequest"
  HTStream* target;
  HTRequest* request;
  int version;
  int state;
  char* url;  // the request target, once computed
  int transparent;
  int failed;  // the request cannot be written (error recorded once)
  HTHeadText head;
};

HTTPReqStream* asReq(HTStream* me) { return reinterpret_cast<HTTPReqStream*>(me); }

// ";q=0.5" for a quality in [0, 1); text locale-independent.
void appendQuality(HTChunk* out, double quality) {
  // A quality of 1 is the protocol's default and needs no parameter. The negated test also turns
  // away NaN, which fails both comparisons.
  if (!(quality >= 0.0 && quality < 1.0)) return;
  int tenths = static_cast<int>(std::lround(quality * 10.0));
  char text[] = ";q=0.0";
  // Rounding can reach 10 tenths, which is why the first digit is computed too: 0.5 gives ;q=0.5,
  // 0.25 gives ;q=0.3 and 0.97 gives ;q=1.0.
  text[3] = static_cast<char>('0' + tenths / 10);
  text[5] = static_cast<char>('0' + tenths % 10);
  HTChunk_puts(out, text);
}

// The request target: origin form, the absolute form for a proxy, "*" for
// OPTIONS on "/", the authority form for CONNECT.
char* requestTarget(HTRequest* request) {
  HTParentAnchor* anchor = HTRequest_anchor(request);
  const char* address = HTAnchor_physical(anchor);
  // The null result is not reported here; makeHead refuses the request when isTargetText sees it.
  if (!address) return nullptr;
  HTMethod method = HTRequest_method(request);
  if (method == METHOD_CONNECT) {
    char* authority = HTHead_authority(address);
    // Only an authority without a colon gets the port: host becomes host:443, while host:8443
    // stays as it is.
    if (authority && !strchr(authority, ':')) HTSACat(&authority, ":443");
    return authority;
  }
  // Tested before the OPTIONS case, so an OPTIONS request that needs the full address keeps the
  // absolute form and never turns into an asterisk.
  if (HTRequest_fullURI(request)) return HTHead_addressWithoutUserInfo(address);
  char* path = HTParse(address, "", PARSE_PATH | PARSE_PUNCTUATION);
  if (path && method == METHOD_OPTIONS && strcmp(path, "/") == 0) HTSACopy(&path, "*");
  return path;
}

// A request target must be one token of visible characters.
bool isTargetText(const char* text) {
  if (!text || !*text) return false;
  // Bytes are read as unsigned so that values from 0x80 up are not taken for negative ones and
  // refused. A space has to be refused as well as control characters, because it would end the
  // target early in the request line.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p <= ' ' || *p == 0x7F) return false;
  return true;
}

void appendCodings(HTChunk* out, const char* header, HTList* global, HTList* local, bool te) {
  bool any = false;
  // The flag spans both lists, so the global and the request's own entries share one line: gzip at
  // quality 1 in the first and deflate at 0.5 in the second give gzip,deflate;q=0.5 after the
  // header name.
  for (HTList* list : {global, local}) {
    HTList* cur = list;
    HTCoding* coding;
    while ((coding = static_cast<HTCoding*>(HTList_nextObject(&cur)))) {
      const char* name = HTCoding_name(coding);
      if (!name || !HTHead_isFieldText(name)) continue;
      // The header name is written with the first usable entry, so empty lists, or lists whose
      // names are all skipped, leave no line behind.
      HTChunk_puts(out, any ? "," : header);
      // In TE the chunked coding is not listed, since HTTP/1.1 recipients must accept it anyway;
      // its entry is used to announce that trailers are accepted.
      HTChunk_puts(out, te && strcasecomp(name, "chunked") == 0 ? "trailers" : name);
      appendQuality(out, HTCoding_quality(coding));
      any = true;
    }
  }
  if (any) HTChunk_puts(out, "\r\n");
}

// Works like appendCodings, but the entries are HTAcceptNode records whose names are atoms. It
// serves both charsets and languages, so both kinds of list must hold that record type.
void appendPreferences(HTChunk* out, const char* header, HTList* global, HTList* local) {
  bool any = false;
  for (HTList* list : {global, local}) {
    HTList* cur = list;
    HTAcceptNode* node;
    while ((node = static_cast<HTAcceptNode*>(HTList_nextObject(&cur)))) {
      const char* name = HTAtom_name(node->atom);
      if (!name || !HTHead_isFieldText(name)) continue;
      HTChunk_puts(out, any ? "," : header);
      HTChunk_puts(out, name);
      appendQuality(out, node->quality);
      any = true;
    }
  }
  if (any) HTChunk_puts(out, "\r\n");
}

void appendAccept(HTChunk* out, HTRequest* request) {
  HTAtom* format = HTRequest_outputFormat(request);
  if (!format) return;
  HTAtom* present = HTAtom_for("www/present");
  if (format != present) {
    // A specific output format is sent as the only accepted type. Formats under www/ are the
    // engine's internal ones and mean nothing to a server, so they produce no Accept line.
    if (!HTMIMEMatch(HTAtom_for("www/*"), format) && HTHead_isFieldText(HTAtom_name(format)))
      HTHead_field(out, "Accept", HTAtom_name(format));
    return;
  }
  bool any = false;
  for (HTList* list : {HTFormat_conversion(), HTRequest_conversion(request)}) {
    HTList* cur = list;
    HTPresentation* pres;
    while ((pres = static_cast<HTPresentation*>(HTList_nextObject(&cur)))) {
      // Only conversions that end in presentation tell the server what can be shown; entries with
      // a quality above 1 are left out.
      if (pres->rep_out != present || pres->quality > 1.0) continue;
      const char* name = HTAtom_name(pres->rep);
      if (!name || !HTHead_isFieldText(name)) continue;
      HTChunk_puts(out, any ? "," : "Accept: ");
      HTChunk_puts(out, name);
      appendQuality(out, pres->quality);
      any = true;
    }
  }
  if (any) HTChunk_puts(out, "\r\n");
}

// "a, b=c" from an association list (value left out when empty).
void appendPairs(HTChunk* out, HTAssocList* list, const char* separator) {
  HTList* cur = list;
  HTAssoc* pair;
  bool any = false;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    if (any) HTChunk_puts(out, separator);
    HTChunk_puts(out, HTAssoc_name(pair));
    const char* value = HTAssoc_value(pair);
    if (value && *value) {
      HTChunk_puts(out, "=");
      HTChunk_puts(out, value);
    }
    any = true;
  }
}

// appendPairs writes names and values unchecked, so this has to pass before it is called.
bool pairsAreFieldText(HTAssocList* list) {
  HTList* cur = list;
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur))))
    if (!HTHead_isFieldText(HTAssoc_name(pair)) || !HTHead_isFieldText(HTAssoc_value(pair))) return false;
  return true;
}

// Credentials: every pair as a header; a CONNECT carries only the proxy's, a
// request inside a tunnel never the proxy's.
bool appendCredentials(HTChunk* out, HTRequest* request) {
  bool connect = HTRequest_method(request) == METHOD_CONNECT;
  bool tunnel = HTRequest_tunnel(request) != 0;
  HTList* cur = HTRequest_credentials(request);
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    bool proxyAuth = HTHead_sameName(HTAssoc_name(pair), kProxyAuthorization);
    // Skipping is not a failure: a CONNECT passes over the origin server's credentials so that the
    // proxy does not get them, and the other pairs in the list are still looked at.
    if ((connect && !proxyAuth) || (tunnel && proxyAuth)) continue;
    if (!HTHead_field(out, HTAssoc_name(pair), HTAssoc_value(pair))) return false;
  }
  return true;
}

// The prefix must already hold the opening quote; the closing quote and the line end are added
// here. The tag is written unchecked, so appendConditionals tests it first.
void appendQuotedTag(HTChunk* out, const char* prefix, const char* tag) {
  HTChunk_puts(out, prefix);
  HTChunk_puts(out, tag);
  HTChunk_puts(out, "\"\r\n");
}

void appendDate(HTChunk* out, const char* name, time_t date) { HTHead_field(out, name, HTDateTimeStr(date, 0)); }

bool appendConditionals(HTChunk* out, int mask, HTParentAnchor* anchor) {
  const char* tag = HTAnchor_etag(anchor);
  if (!HTHead_isFieldText(tag)) return false;
  time_t modified = HTAnchor_lastModified(anchor);
  // These four exclude one another, and the first that applies wins: with a tag abc and both the
  // If-Range and If-Match bits set, only If-Range: "abc" is written. Without a tag the same mask
  // writes neither, and the chain goes on to the date test.
  if ((mask & HT_C_IF_RANGE) && tag) {
    appendQuotedTag(out, "If-Range: \"", tag);
  } else if (mask & HT_C_IF_MATCH_ANY) {
    HTChunk_puts(out, "If-Match: *\r\n");
  } else if ((mask & HT_C_IF_MATCH) && tag) {
    appendQuotedTag(out, "If-Match: \"", tag);
  } else if ((mask & HT_C_IF_UNMOD_SINCE) && modified > 0) {
    appendDate(out, "If-Unmodified-Since", modified);
  }
  // Chosen independently of the group above, so one request can carry a header from each.
  // If-Modified-Since below is a further separate choice and needs a known date, that is, one
  // above 0.
  if (mask & HT_C_IF_NONE_MATCH_ANY)
    HTChunk_puts(out, "If-None-Match: *\r\n");
  else if ((mask & HT_C_IF_NONE_MATCH) && tag)
    appendQuotedTag(out, "If-None-Match: \"", tag);
  if ((mask & HT_C_IMS) && modified > 0) appendDate(out, "If-Modified-Since", modified);
  return true;
}

bool appendReferer(HTChunk* out, HTRequest* request) {
  HTParentAnchor* parent = HTRequest_parent(request);
  // Having no parent is normal and counts as success; false is kept for a value that must not be
  // written.
  if (!parent) return true;
  char* from = HTAnchor_address(parent);
  char* self = HTAnchor_address(HTRequest_anchor(request));
  // The referring address is expressed relative to the requested one. An empty result writes no
  // header.
  char* relative = from ? HTRelative(from, self) : nullptr;
  bool ok = true;
  if (relative && *relative) ok = HTHead_field(out, "Referer", relative);
  HTMemory_free(relative);
  HTMemory_free(self);
  HTMemory_free(from);
  return ok;
}

// The request line and the request headers, each header written when its bit
// of the request mask is set, in the order of the bits (HT_C_ACCEPT_TYPE first).
bool composeHead(HTTPReqStream* me, HTChunk* out) {
  HTRequest* request = me->request;
  HTMethod method = HTRequest_method(request);
  HTChunk_puts(out, method ? HTMethod_name(method) : "GET");
  HTChunk_puts(out, " ");
  HTChunk_puts(out, me->url);
  HTChunk_puts(out, me->version == HTTP_10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");

  int mask = HTRequest_rqHd(request);
  HTParentAnchor* anchor = HTRequest_anchor(request);
  if (method == METHOD_CONNECT) mask &= HT_C_AUTH | HT_C_HOST;

  if (mask & HT_C_ACCEPT_TYPE) appendAccept(out, request);
  if (mask & HT_C_ACCEPT_CHAR)
    appendPreferences(out, "Accept-Charset: ", HTFormat_charset(), HTRequest_charset(request));
  if (mask & HT_C_ACCEPT_ENC)
    appendCodings(out, "Accept-Encoding: ", HTFormat_contentCoding(), HTRequest_encoding(request), false);
  if (mask & HT_C_ACCEPT_TE) appendCodings(out, "TE: ", HTFormat_transferCoding(), HTRequest_transfer(request), true);
  if (mask & HT_C_ACCEPT_LAN)
    appendPreferences(out, "Accept-Language: ", HTFormat_language(), HTRequest_language(request));
  if ((mask & HT_C_AUTH) && !appendCredentials(out, request)) return false;
  if ((mask & HT_C_EXPECT) && !HTList_isEmpty(HTRequest_expect(request))) {
    if (!pairsAreFieldText(HTRequest_expect(request))) return false;
    HTChunk_puts(out, "Expect: ");
    appendPairs(out, HTRequest_expect(request), ",");
    HTChunk_puts(out, "\r\n");
  }
  if (mask & HT_C_FROM) {
    const char* mail = HTUserProfile_email(HTRequest_userProfile(request));
    if (mail && !HTHead_field(out, "From", mail)) return false;
  }
  if (mask & HT_C_HOST) {
    char* authority = HTHead_authority(HTAnchor_physical(anchor));
    bool ok = !authority || isTargetText(authority);
    if (authority && ok) HTHead_field(out, "Host", authority);
    HTMemory_free(authority);
    if (!ok) return false;
  }
  if (!appendConditionals(out, mask, anchor)) return false;
  if ((mask & HT_C_MAX_FORWARDS) && HTRequest_maxForwards(request) >= 0) {
    char count[24];
    snprintf(count, sizeof count, "%d", HTRequest_maxForwards(request));
    HTHead_field(out, "Max-Forwards", count);
  }
  if (mask & HT_C_RANGE) {
    HTList* cur = HTRequest_range(request);
    HTAssoc* pair;
    while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
      if (!HTHead_isFieldText(HTAssoc_name(pair)) || !HTHead_isFieldText(HTAssoc_value(pair))) return false;
      HTChunk_puts(out, "Range: ");
      HTChunk_puts(out, HTAssoc_name(pair));
      HTChunk_puts(out, "=");
      HTHead_append(out, HTAssoc_value(pair));
      HTChunk_puts(out, "\r\n");
    }
  }
  if ((mask & HT_C_REFERER) && !appendReferer(out, request)) return false;
  return true;
}

int refuse(HTTPReqStream* me, const char* why) {
  // The flag keeps repeated writes to a refused stream from adding the same error to the request
  // again.
  if (!me->failed) {
    me->failed = 1;
    HTRequest_addError(me->request, ERR_FATAL, 0, HTERR_BAD_REQUEST, why, 0, "HTTPRequest");
  }
  return HT_ERROR;
}

// Composes the head on first use; -1 when the request cannot be written safely.
int makeHead(HTTPReqStream* me) {
  // A refusal is final until HTTPRequest_rewind clears the flag.
  if (me->failed) return HT_ERROR;
  // The target must be computed and checked before composeHead, which writes me->url into the
  // request line as it stands.
  if (!me->url) me->url = requestTarget(me->request);
  if (!isTargetText(me->url)) return refuse(me, "request target missing or holding a control character");
  HTChunk* out = HTChunk_new(kHeadGrowBy);
  // composeHead may fail after several lines were appended. The whole chunk is dropped, so the
  // target never sees part of a refused head.
  if (!composeHead(me, out)) {
    HTChunk_delete(out);
    return refuse(me, "request header holding CR or LF");
  }
  // The chunk now belongs to head, which frees it once it is fully written or cleared.
  me->head.text = out;
  me->head.offset = 0;
  me->state = kHeadMade;
  return HT_OK;
}

int reqPutBlock(HTStream* stream, const char* b, int l) {
  HTTPReqStream* me = asReq(stream);
  if (!me->target) return HT_WOULD_BLOCK;
  if (!me->transparent) {
    if (me->state == kHeadNotMade) {
      int status = makeHead(me);
      if (status != HT_OK) return status;
    }
    // If the target blocks here, none of the caller's data has been used yet, so the caller must
    // offer the same block again.
    int status = HTHeadText_emit(&me->head, me->target);
    if (status != HT_OK) return status;
    me->state = kHeadWritten;
    me->transparent = 1;
  }
  // A call without data still gets the head written; reqFlush relies on this.
  if (!b || l <= 0) return HT_OK;
  return (*me->target->isa->put_block)(me->target, b, l);
}

int reqPutCharacter(HTStream* me, char c) { return reqPutBlock(me, &c, 1); }
// A null string counts as length 0, so it writes at most the head.
int reqPutString(HTStream* me, const char* s) { return reqPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0); }

int reqFlush(HTStream* stream) {
  HTTPReqStream* me = asReq(stream);
  // Makes sure the head goes out even when no body was ever written. A null target also ends here
  // with HT_WOULD_BLOCK, so the flush below has a target to call.
  int status = reqPutBlock(stream, nullptr, 0);
  if (status != HT_OK) return status;
  return (*me->target->isa->flush)(me->target);
}

void reqDelete(HTTPReqStream* me) {
  HTHeadText_clear(&me->head);
  HTMemory_free(me->url);
  HTMemory_free(me);
}

int reqFree(HTStream* stream) {
  HTTPReqStream* me = asReq(stream);
  if (me->target) {
    int status = reqFlush(stream);
    // On HT_WOULD_BLOCK the stream stays alive and the caller must call again. Any other flush
    // failure still goes on to free the target and this stream, and HT_OK is returned.
    if (status == HT_WOULD_BLOCK) return status;
    status = (*me->target->isa->_free)(me->target);
    if (status == HT_WOULD_BLOCK) return status;
  }
  reqDelete(me);
  return HT_OK;
}

int reqAbort(HTStream* stream, HTList*) {
  HTTPReqStream* me = asReq(stream);
  // Nothing is flushed: an unwritten head is dropped. The stream is gone afterwards, although the
  // result is HT_ERROR.
  if (me->target) (*me->target->isa->abort)(me->target, nullptr);
  reqDelete(me);
  return HT_ERROR;
}

const HTStreamClass kHTTPRequestClass = {"HTTPRequest",   reqFlush,     reqFree,    reqAbort,
                                         reqPutCharacter, reqPutString, reqPutBlock};

}  // namespace

HTStream* HTTPRequest_new(HTRequest* request, HTStream* target, int endHeader, int version) {
  // The zeroed record gives the starting state: no url, no head text, not failed and not
  // transparent.
  auto* me = static_cast<HTTPReqStream*>(HTMemory_calloc(1, sizeof(HTTPReqStream)));
  if (!me) HT_OUTOFMEM("HTTPRequest_new");
  me->base.isa = &kHTTPRequestClass;
  me->target = target;
  me->request = request;
  me->version = version;
  me->state = kHeadNotMade;
  // The caller gets the general-header stream, not this one. Data pass through it first and arrive
  // here, where the request line is put in front.
  return HTTPGen_new(request, &me->base, endHeader, version);
}

int HTTPRequest_rewind(HTStream* stream) {
  // Recognised by class name, so a stream of another class, or null, is left untouched and gives
  // 0.
  if (!stream || strcmp(stream->isa->name, "HTTPRequest") != 0) return 0;
  HTTPReqStream* me = asReq(stream);
  me->transparent = 0;
  me->failed = 0;
  me->state = kHeadNotMade;
  // The target is dropped so that the next write computes it again from the request, which may
  // have changed before the re-send. A partly written head is dropped too, so the new one starts
  // at its first byte.
  HTMemory_free(me->url);
  me->url = nullptr;
  HTHeadText_clear(&me->head);
  return 1;
}
