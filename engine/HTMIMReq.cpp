// The entity-header generator (RFC 9110 section 8, RFC 9112 section 6):
// Content-Length or chunked framing, Content-Type and the other entity headers
// of a request body, then the blank line; it pauses after the head of a request
// that carries a body and never lets more body bytes out than the length says.
#include "engine/HTMIMReq.h"

#include "engine/HTAnchor.h"
#include "engine/HTAssoc.h"
#include "engine/HTAtom.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTLink.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTNet.h"
#include "engine/HTParse.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTString.h"
#include "engine/HTTPGen.h"
#include "engine/HTTPHead.h"
#include "engine/HTWWWStr.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Sits as a stream between the writer of a request body and the target stream. The first put,
// flush or free composes the head text, sends it to the target and sets transparent; later blocks
// go straight on, or through a chunk encoder whose output returns by way of the forwarder. The
// flags made, transparent, failed and chunked record how far a request has come, and
// HTMIMERequest_rewind clears them so that the same chain can send the request again.
constexpr int kHeadGrowBy = 512;

struct MIMEReqStream;

// What the chunk encoder writes into: forwards to the generator's target and
// owns nothing, so the encoder can be dropped without touching the chain.
struct BodyForwarder {
  // Must stay the first member: the forward functions cast the HTStream pointer they get back to
  // the whole record.
  HTStream base;  // class "MIMERequestBody"
  MIMEReqStream* owner;
};

struct MIMEReqStream {
  HTStream base;      // class "MIMERequest"
  HTStream* target;   // where the head and the body go
  HTStream* general;  // the HTTPGen stream made with the chain (rewound with it)
  HTRequest* request;
  int endHeader;
  int transparent;
  int made;
  int failed;
  int chunked;  // the body goes through the chunk encoder
  HTStream* encoder;
  BodyForwarder forwarder;
  int64_t bodyBytes;  // body bytes the target has taken
  HTHeadText head;
};

MIMEReqStream* asMime(HTStream* me) { return reinterpret_cast<MIMEReqStream*>(me); }

int forwardPutBlock(HTStream* me, const char* b, int l) {
  MIMEReqStream* owner = reinterpret_cast<BodyForwarder*>(me)->owner;
  return (*owner->target->isa->put_block)(owner->target, b, l);
}
int forwardPutCharacter(HTStream* me, char c) { return forwardPutBlock(me, &c, 1); }
int forwardPutString(HTStream* me, const char* s) {
  return forwardPutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0);
}
int forwardFlush(HTStream* me) {
  MIMEReqStream* owner = reinterpret_cast<BodyForwarder*>(me)->owner;
  return (*owner->target->isa->flush)(owner->target);
}
// Leaves the target alone because mimeFree frees it itself after dropping the encoder; passing the
// call on would free it twice.
int forwardFree(HTStream*) { return HT_OK; }
int forwardAbort(HTStream*, HTList*) { return HT_ERROR; }

const HTStreamClass kBodyForwarderClass = {"MIMERequestBody",   forwardFlush,     forwardFree,    forwardAbort,
                                           forwardPutCharacter, forwardPutString, forwardPutBlock};

bool isIdentityCoding(const char* name) {
  return name && (!strcasecomp(name, "binary") || !strcasecomp(name, "identity") || !strcasecomp(name, "7bit") ||
                  !strcasecomp(name, "8bit"));
}

// Joins the atom names with commas into one header. With stopAtIdentity the first identity name
// ends the list, so gzip, identity, deflate gives just "gzip".
bool appendAtomList(HTChunk* out, const char* header, HTList* atoms, bool stopAtIdentity) {
  HTChunk* line = HTChunk_new(128);
  HTList* cur = atoms;
  HTAtom* atom;
  bool any = false;
  while ((atom = static_cast<HTAtom*>(HTList_nextObject(&cur)))) {
    const char* name = HTAtom_name(atom);
    if (!name) continue;
    if (stopAtIdentity && isIdentityCoding(name)) break;
    if (any) HTChunk_puts(line, ",");
    HTChunk_puts(line, name);
    any = true;
  }
  // Without a single name no header is written, and that counts as success.
  bool ok = !any || HTHead_field(out, header, HTChunk_data(line));
  HTChunk_delete(line);
  return ok;
}

bool appendContentType(HTChunk* out, HTParentAnchor* entity) {
  HTAtom* format = HTAnchor_format(entity);
  const char* type = HTAtom_name(format);
  // A missing or unknown type still yields a header, with the general binary type.
  if (!type || !strcmp(type, "www/unknown")) type = "application/octet-stream";
  HTChunk* line = HTChunk_new(128);
  HTChunk_puts(line, type);
  HTList* cur = HTAnchor_formatParam(entity);
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    HTChunk_puts(line, ";");
    HTChunk_puts(line, HTAssoc_name(pair));
    HTChunk_puts(line, "=");
    HTHead_append(line, HTAssoc_value(pair));
  }
  bool ok = HTHead_field(out, "Content-Type", HTChunk_data(line));
  HTChunk_delete(line);
  return ok;
}

bool appendLinks(HTChunk* out, HTRequest* request, HTParentAnchor* entity) {
  HTLink* first = HTAnchor_mainLink(entity);
  // The main link decides: when it is absent or untyped no Link header is written, even if
  // sub-links have types.
  if (!HTLink_type(first)) return true;
  char* self = HTAnchor_address(HTRequest_anchor(request));
  HTChunk* line = HTChunk_new(256);
  HTList* cur = HTAnchor_subLinks(entity);
  HTLink* link = first;
  bool any = false;
  // The main link is not in the sub-link list, so the first pass handles it and the loop then goes
  // through the list, skipping untyped links.
  do {
    if (HTLink_type(link)) {
      char* dest = HTAnchor_address(HTLink_destination(link));
      char* relative = dest ? HTRelative(dest, self) : nullptr;
      HTChunk_puts(line, any ? ", \"" : "\"");
      HTHead_append(line, relative);
      HTChunk_puts(line, "\";rel=\"");
      HTChunk_puts(line, HTAtom_name(HTLink_type(link)));
      HTChunk_puts(line, "\"");
      HTMemory_free(relative);
      HTMemory_free(dest);
      any = true;
    }
  } while ((link = static_cast<HTLink*>(HTList_nextObject(&cur))));
  bool ok = HTHead_field(out, "Link", HTChunk_data(line));
  HTChunk_delete(line);
  HTMemory_free(self);
  return ok;
}

bool appendText(HTChunk* out, const char* name, const char* value) { return !value || HTHead_field(out, name, value); }

// False means that a field was refused, which makeHead passes on to HTHeadText_take together with
// the text.
bool composeHead(MIMEReqStream* me, HTChunk* out) {
  HTRequest* request = me->request;
  if (HTHead_hasEntityHeaders(request)) {
    HTParentAnchor* entity = HTRequest_entityAnchor(request);
    int mask = HTRequest_enHd(request);
    long length = HTAnchor_length(entity);
    if ((mask & HT_E_CONTENT_ENCODING) && !appendAtomList(out, "Content-Encoding", HTAnchor_encoding(entity), true))
      return false;
    if (mask & HT_E_CTE) {
      const char* cte = HTAtom_name(HTAnchor_transferEncoding(entity));
      if (cte && !isIdentityCoding(cte) && !HTHead_field(out, "Content-Transfer-Encoding", cte)) return false;
    }
    if ((mask & HT_E_CONTENT_LANGUAGE) && !appendAtomList(out, "Content-Language", HTAnchor_language(entity), false))
      return false;
    // A request with transfer codings of its own gets neither header here, and me->chunked stays
    // 0.
    if ((mask & HT_E_CONTENT_LENGTH) && HTList_isEmpty(HTRequest_transfer(request))) {
      if (length >= 0) {
        char text[32];
        snprintf(text, sizeof text, "%ld", length);
        HTHead_field(out, "Content-Length", text);
      } else {
        HTHead_field(out, "Transfer-Encoding", "chunked");
        // Has to go with the header above: mimePutBlock stacks the encoder on this flag, and
        // without it the body would go out unframed.
        me->chunked = 1;
      }
    }
    if ((mask & HT_E_CONTENT_TYPE) && !appendContentType(out, entity)) return false;
    if ((mask & HT_E_DERIVED_FROM) && !appendText(out, "Derived-From", HTAnchor_derived(entity))) return false;
    if ((mask & HT_E_EXPIRES) && HTAnchor_expires(entity) != -1)
      HTHead_field(out, "Expires", HTDateTimeStr(HTAnchor_expires(entity), 0));
    if ((mask & HT_E_LAST_MODIFIED) && HTAnchor_lastModified(entity) != -1)
      HTHead_field(out, "Last-Modified", HTDateTimeStr(HTAnchor_lastModified(entity), 0));
    if ((mask & HT_E_LINK) && !appendLinks(out, request, entity)) return false;
    if ((mask & HT_E_TITLE) && !appendText(out, "Title", HTAnchor_title(entity))) return false;
    if ((mask & HT_E_VERSION) && !appendText(out, "Content-Version", HTAnchor_version(entity))) return false;
  }
  // Stands outside the entity branch, so a request without entity headers gets its blank line too.
  if (me->endHeader) HTChunk_puts(out, "\r\n");
  return true;
}

int makeHead(MIMEReqStream* me) {
  if (me->failed) return HT_ERROR;
  HTChunk* out = HTChunk_new(kHeadGrowBy);
  return HTHeadText_take(&me->head, out, composeHead(me, out), me->request, "entity header holding CR or LF",
                         "MIMERequest", &me->failed, &me->made);
}

// After the head: the chunk encoder for a body of unknown length.
void stackEncoder(MIMEReqStream* me) {
  me->forwarder.base.isa = &kBodyForwarderClass;
  me->forwarder.owner = me;
  HTStream* encoder = HTTransferCodingStack(HTAtom_for("chunked"), &me->forwarder.base, me->request, nullptr, 1);
  if (!encoder || encoder == HTBlackHole() || encoder == &me->forwarder.base) {
    (*me->target->isa->abort)(me->target, nullptr);
    me->target = HTErrorStream();
    me->general = nullptr;
    return;
  }
  me->encoder = encoder;
}

// Methods whose head goes out on its own before the caller writes the body.
bool pausesForBody(HTRequest* request) {
  if (!HTMethod_hasEntity(HTRequest_method(request)) || !request->source_anchor) return false;
  const char* type = HTHost_class(HTNet_host(HTRequest_net(request)));
  return type && strcmp(type, "http") == 0;
}

// Declared ahead because mimePutBlock and mimeFlush call each other.
int mimeFlush(HTStream* stream);

int mimePutBlock(HTStream* stream, const char* b, int l) {
  MIMEReqStream* me = asMime(stream);
  HTRequest* request = me->request;
  if (!me->transparent) {
    if (!me->made) {
      int status = makeHead(me);
      if (status != HT_OK) return status;
    }
    int status = HTHeadText_emit(&me->head, me->target);
    // Leaves transparent at 0, so the next call comes back to the emit step with the head already
    // made.
    if (status != HT_OK) return status;
    // Set before the mimeFlush below, whose nested mimePutBlock would otherwise enter this branch
    // again.
    me->transparent = 1;
    if (me->chunked) stackEncoder(me);
    if (pausesForBody(request)) {
      mimeFlush(stream);
      HTNet* net = HTRequest_net(request);
      // Read after the flush and before any body byte is passed on, so what has been counted so
      // far is marked as header.
      HTNet_setHeaderBytesWritten(net, HTNet_bytesWritten(net));
      // The block given with this call has not been passed on or counted; the caller has to write
      // it again.
      return HT_PAUSE;
    }
  }
  if (!b || l <= 0) return HT_OK;
  // A CONNECT has no content (RFC 9110 section 9.3.6).
  if (HTRequest_method(request) == METHOD_CONNECT) return HT_LOADED;

  HTParentAnchor* entity = HTRequest_entityAnchor(request);
  // -1 stands for no limit, as with a chunked body.
  int64_t length = HTHead_hasEntityHeaders(request) ? HTAnchor_length(entity) : -1;
  bool clipped = false;
  if (length >= 0) {
    if (me->bodyBytes >= length) return HT_LOADED;
    if (me->bodyBytes + l > length) {
      // With length 10, 8 bytes sent and a block of 5, l becomes 2; once they are taken the result
      // is HT_LOADED, and a further block returns HT_LOADED at once.
      l = static_cast<int>(length - me->bodyBytes);
      clipped = true;
    }
  }
  HTStream* out = me->encoder ? me->encoder : me->target;
  int status = (*out->isa->put_block)(out, b, l);
  // Only a block that was taken counts, so one refused with HT_WOULD_BLOCK can be offered again
  // unchanged.
  if (status == HT_OK || status == HT_LOADED) me->bodyBytes += l;
  if (status == HT_OK && clipped) return HT_LOADED;
  return status;
}

int mimePutCharacter(HTStream* me, char c) { return mimePutBlock(me, &c, 1); }
int mimePutString(HTStream* me, const char* s) { return mimePutBlock(me, s, s ? static_cast<int>(strlen(s)) : 0); }

int mimeFlush(HTStream* stream) {
  MIMEReqStream* me = asMime(stream);
  // The empty put sends a head that is still waiting. If that ends in HT_PAUSE, the put has
  // already flushed, and the status goes to the caller.
  int status = mimePutBlock(stream, nullptr, 0);
  if (status != HT_OK) return status;
  HTStream* out = me->encoder ? me->encoder : me->target;
  return (*out->isa->flush)(out);
}

void dropEncoder(MIMEReqStream* me) {
  if (me->encoder) {
    (*me->encoder->isa->_free)(me->encoder);
    me->encoder = nullptr;
  }
}

void mimeDelete(MIMEReqStream* me) {
  HTHeadText_clear(&me->head);
  HTMemory_free(me);
}

int mimeFree(HTStream* stream) {
  MIMEReqStream* me = asMime(stream);
  int status = mimeFlush(stream);
  // The stream stays alive so that the caller can free it again later; other statuses, errors
  // included, do not stop the release.
  if (status == HT_WOULD_BLOCK) return status;
  // Comes before the target is freed, since anything the encoder writes while closing passes
  // through the forwarder to the target.
  dropEncoder(me);
  status = (*me->target->isa->_free)(me->target);
  if (status == HT_WOULD_BLOCK) return status;
  mimeDelete(me);
  return HT_OK;
}

int mimeAbort(HTStream* stream, HTList*) {
  MIMEReqStream* me = asMime(stream);
  if (me->encoder) {
    (*me->encoder->isa->abort)(me->encoder, nullptr);
    me->encoder = nullptr;
  }
  (*me->target->isa->abort)(me->target, nullptr);
  // The stream is gone after an abort, whatever the streams behind it returned.
  mimeDelete(me);
  return HT_ERROR;
}

const HTStreamClass kMIMERequestClass = {"MIMERequest",    mimeFlush,     mimeFree,    mimeAbort,
                                         mimePutCharacter, mimePutString, mimePutBlock};

}  // namespace

HTStream* HTMIMERequest_new(HTRequest* request, HTStream* target, int endHeader) {
  // The zero fill matters: it gives the flags, the byte count and the encoder their starting
  // state.
  auto* me = static_cast<MIMEReqStream*>(HTMemory_calloc(1, sizeof(MIMEReqStream)));
  if (!me) HT_OUTOFMEM("HTMIMERequest_new");
  me->base.isa = &kMIMERequestClass;
  me->target = target ? target : HTErrorStream();
  me->general = target;
  me->request = request;
  me->endHeader = endHeader;
  return &me->base;
}

int HTMIMERequest_rewind(HTStream* stream) {
  // Any other stream class is refused by its name, because the cast below fits only this record.
  if (!stream || strcmp(stream->isa->name, "MIMERequest") != 0) return 0;
  MIMEReqStream* me = asMime(stream);
  dropEncoder(me);
  me->transparent = 0;
  me->made = 0;
  me->failed = 0;
  me->chunked = 0;
  // Left at 10 for a body of length 10, the count would make the repeated request answer HT_LOADED
  // without sending a body byte.
  me->bodyBytes = 0;
  HTHeadText_clear(&me->head);
  HTTPGen_rewind(me->general);
  return 1;
}
