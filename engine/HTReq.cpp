// Requests: the engine's unit of work. Holds the method and anchor, the
// streams the response goes through, the header masks and lists that become
// the request head, the request's own filters and the caller's context.
#include "engine/HTReq.h"

#include <cstring>

#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTLib.h"
#include "engine/HTMIMReq.h"
#include "engine/HTMemory.h"
#include "engine/HTResponse.h"
#include "engine/HTStrmLib.h"
#include "engine/HTString.h"
#include "engine/HTTPGen.h"

namespace {

// The error stream is ruled out by address first, so it can't be taken for a wrapper and freed.
bool isNoFreeWrapper(HTStream* stream) {
  return stream && stream != HTErrorStream() && stream->isa && stream->isa->name &&
         strcmp(stream->isa->name, "NoFreeStream") == 0;
}

// The engine's own NoFreeStream wrapper: its _free frees nothing, so the
// record goes here.
void freeWrapper(HTStream** wrapper) {
  // A stream that isn't a wrapper is left alone, but the caller's pointer is cleared either way.
  if (isNoFreeWrapper(*wrapper)) HTMemory_free(*wrapper);
  *wrapper = nullptr;
}

void freeCallerStream(HTStream* stream) {
  if (stream && stream->isa && stream->isa->_free) stream->isa->_free(stream);
}

// Clearing the pointer lets a later add see that there is no list and build a new one.
void deleteAssoc(HTAssocList** list) {
  HTAssocList_delete(*list);
  *list = nullptr;
}

// A header name or value that would break the request head.
bool breaksHead(const char* text) { return text && strpbrk(text, "\r\n") != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

HTRequest* HTRequest_new() {
  HTRequest* me = static_cast<HTRequest*>(HTMemory_calloc(1, sizeof(HTRequest)));
  if (!me) HT_OUTOFMEM("HTRequest_new()");
  // calloc has zeroed the record, so only fields whose starting value isn't zero or null are set
  // here.
  me->priority = HT_REQUEST_PRIORITY;
  me->userprofile = HTLib_userProfile();
  me->max_forwards = -1;
  me->GenMask = HT_DEFAULT_GENERAL_MASK;
  me->RequestMask = HT_DEFAULT_REQUEST_MASK;
  me->EntityMask = HT_DEFAULT_ENTITY_MASK;
  me->output_format = HTAtom_for("www/present");
  me->debug_format = HTAtom_for("www/debug");
  return me;
}

void HTRequest_delete(HTRequest* me) {
  if (!me) return;
  if (me->net) {
    // The protocol sees CLOSE and ends the net, which clears our pointer.
    HTNet_kill(me->net);
    // A protocol that did not end its net must not keep a pointer to a
    // request that is about to go.
    if (me->net) HTNet_delete(me->net, HT_IGNORE);
  }
  me->connected = 0;

  if (me->orig_output_stream) freeCallerStream(me->orig_output_stream);
  if (me->orig_debug_stream && me->orig_debug_stream != me->orig_output_stream) freeCallerStream(me->orig_debug_stream);
  me->orig_output_stream = me->orig_debug_stream = nullptr;
  freeWrapper(&me->output_stream);
  freeWrapper(&me->debug_stream);

  HTError_deleteAll(me->error_stack);
  HTNetCall_deleteAfterAll(me->afters);
  HTNetCall_deleteBeforeAll(me->befores);
  HTMemory_free(me->default_put_name);
  HTMemory_free(me->realm);
  deleteAssoc(&me->credentials);
  deleteAssoc(&me->cache_control);
  deleteAssoc(&me->byte_ranges);
  deleteAssoc(&me->connection);
  deleteAssoc(&me->expect);
  HTMemory_free(me->proxy);
  deleteAssoc(&me->extra_headers);
  HTResponse_delete(me->response);

  HTRequest_setTunnelHost(me, nullptr);
  HTRequest_setEntityAnchor(me, nullptr);
  HTRequest_setAnchor(me, nullptr);
  HTMemory_free(me);
}

// Starts the request on a new client net. A recursive load, one that continues earlier work, keeps
// the anchor's physical address and the errors collected so far; a fresh load drops both. Without
// an anchor nothing starts and the result is 0.
int HTLoad(HTRequest* me, int recursive) {
  if (!me || !me->anchor) return 0;
  if (!recursive) {
    HTAnchor_clearPhysical(me->anchor);
    HTError_deleteAll(me->error_stack);
    me->error_stack = nullptr;
  }
  if (me->method == METHOD_INVALID) me->method = METHOD_GET;
  // The old response must not leak into this run; HTRequest_response builds a new one on demand.
  HTResponse_delete(me->response);
  me->response = nullptr;
  me->date = time(nullptr);
  return HTNet_newClient(me);
}

// Prepares the request to be sent again: the old response is dropped and the input stream's
// generator is set back.
int HTRequest_rewind(HTRequest* me) {
  if (!me) return 0;
  HTResponse_delete(me->response);
  me->response = nullptr;
  // The input stream is gone once the net that built it has ended.
  if (HTStream* input = me->input_stream) {
    // The class name picks the rewind function, as the two generators keep their state in
    // different stream types.
    if (input->isa && input->isa->name && strcmp(input->isa->name, "MIMERequest") == 0)
      HTMIMERequest_rewind(input);
    else
      HTTPGen_rewind(input);
  }
  me->flush = 0;
  return 1;
}

// Here me is the destination: the source's output is led into this request's input stream. Returns
// 1 once the last expected destination is linked, else 0, also when there is no input stream or
// source, or the source is me itself.
int HTRequest_linkDestination(HTRequest* me) {
  if (!me || !me->input_stream || !me->source || me->source == me) return 0;
  HTRequest* source = me->source;
  HTStream* pipe = HTStreamStack(source->output_format, me->input_format, me->input_stream, me);
  // The replaced output is either a wrapper, whose _free frees nothing and which needs
  // freeWrapper, or a real stream that ends through its own _free.
  if (isNoFreeWrapper(source->output_stream))
    freeWrapper(&source->output_stream);
  else
    freeCallerStream(source->output_stream);
  // When no conversion stack could be built, the source writes straight into the input stream.
  source->output_stream = pipe ? pipe : me->input_stream;
  // READ is registered when the number of linked streams reaches destRequests. With one expected
  // destination that is the first call; with two, the first call returns 0 and leaves READ alone.
  if (++source->destStreams == source->destRequests) {
    HTNet* net = source->net;
    if (net) HTHost_register(HTNet_host(net), net, HTEvent_READ);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Plain fields.

int HTRequest_setMethod(HTRequest* me, HTMethod method) {
  if (!me) return 0;
  me->method = method;
  return 1;
}

HTMethod HTRequest_method(HTRequest* me) { return me ? me->method : METHOD_INVALID; }

int HTRequest_setFlush(HTRequest* me, int flush) {
  if (!me) return 0;
  me->flush = flush;
  return 1;
}

int HTRequest_flush(HTRequest* me) { return me ? me->flush : 0; }

int HTRequest_setDate(HTRequest* me, time_t date) {
  if (!me) return 0;
  me->date = date;
  return 1;
}

time_t HTRequest_date(HTRequest* me) { return me ? me->date : -1; }

int HTRequest_priority(HTRequest* me) { return me ? me->priority : -1; }

HTUserProfile* HTRequest_userProfile(HTRequest* me) { return me ? me->userprofile : nullptr; }

int HTRequest_setNet(HTRequest* me, HTNet* net) {
  if (!me) return 0;
  me->net = net;
  // No net, no connection: the stream stack built on it is gone too.
  if (!net) me->connected = 0;
  return 1;
}

HTNet* HTRequest_net(HTRequest* me) { return me ? me->net : nullptr; }

// Creates the response on first use. Callers that only want to look at what is there use
// HTRequest_currentResponse, which can return null.
HTResponse* HTRequest_response(HTRequest* me) {
  if (!me) return nullptr;
  if (!me->response) me->response = HTResponse_new();
  return me->response;
}

HTResponse* HTRequest_currentResponse(HTRequest* me) { return me ? me->response : nullptr; }

HTList* HTRequest_error(HTRequest* me) { return me ? me->error_stack : nullptr; }

int HTRequest_addError(HTRequest* me, int severity, int ignore, int element, const void* par, int length,
                       const char* where) {
  if (!me) return 0;
  if (!me->error_stack) me->error_stack = HTList_new();
  return HTError_add(me->error_stack, severity, ignore, element, par, length, where);
}

int HTRequest_addSystemError(HTRequest* me, int severity, int errornumber, int ignore, const char* syscall) {
  if (!me) return 0;
  if (!me->error_stack) me->error_stack = HTList_new();
  return HTError_addSystem(me->error_stack, severity, errornumber, ignore, syscall);
}

int HTRequest_retrys(HTRequest* me) { return me ? me->retrys : 0; }

int HTRequest_addRetry(HTRequest* me) {
  if (!me) return 0;
  // The test uses the count before the increment: the first call moves it from 0 to 1 and returns
  // 0, the second moves it to 2 and returns 1. The result therefore tells whether there was a
  // retry before this one.
  return me->retrys++ != 0 ? 1 : 0;
}

// Compares the count of retries already made. If HT_MAX_RETRIES were 3, counts 0 and 1 would allow
// another try and 2 would not.
int HTRequest_doRetry(HTRequest* me) { return me && me->retrys < HT_MAX_RETRIES - 1 ? 1 : 0; }

int HTRequest_AARetrys(HTRequest* me) { return me ? me->AAretrys : 0; }

int HTRequest_addAARetry(HTRequest* me) {
  if (!me) return 0;
  // Works like HTRequest_addRetry but on its own counter, so authentication rounds don't use up
  // the ordinary retries.
  return me->AAretrys++ != 0 ? 1 : 0;
}

int HTRequest_maxForwards(HTRequest* me) { return me ? me->max_forwards : -1; }

int HTRequest_setMaxForwards(HTRequest* me, int count) {
  if (!me) return 0;
  me->max_forwards = count;
  return 1;
}

int HTRequest_setPreemptive(HTRequest* me, int preemptive) {
  if (!me) return 0;
  me->preemptive = preemptive;
  return 1;
}

int HTRequest_preemptive(HTRequest* me) { return me ? me->preemptive : 0; }

// Adds bits to those already set, while HTRequest_setGnHd replaces the whole mask: adding 4 to a
// mask of 1 gives 5, setting 4 gives 4.
int HTRequest_addGnHd(HTRequest* me, int mask) {
  if (!me) return 0;
  me->GenMask |= mask;
  return 1;
}

int HTRequest_gnHd(HTRequest* me) { return me ? me->GenMask : 0; }

int HTRequest_setGnHd(HTRequest* me, int mask) {
  if (!me) return 0;
  me->GenMask = mask;
  return 1;
}

int HTRequest_rqHd(HTRequest* me) { return me ? me->RequestMask : 0; }

int HTRequest_setRqHd(HTRequest* me, int mask) {
  if (!me) return 0;
  me->RequestMask = mask;
  return 1;
}

int HTRequest_enHd(HTRequest* me) { return me ? me->EntityMask : 0; }

int HTRequest_setEnHd(HTRequest* me, int mask) {
  if (!me) return 0;
  me->EntityMask = mask;
  return 1;
}

// Returns the request's own list, which may be null, and passes its generators_local flag out
// through override. A caller that doesn't need the flag may pass null.
HTList* HTRequest_generator(HTRequest* me, int* override) {
  if (!me) return nullptr;
  if (override) *override = me->generators_local;
  return me->generators;
}

HTList* HTRequest_parser(HTRequest* me, int* override) {
  if (!me) return nullptr;
  if (override) *override = me->parsers_local;
  return me->parsers;
}

HTList* HTRequest_conversion(HTRequest* me) { return me ? me->conversions : nullptr; }
HTList* HTRequest_encoding(HTRequest* me) { return me ? me->encodings : nullptr; }
HTList* HTRequest_transfer(HTRequest* me) { return me ? me->tes : nullptr; }
HTList* HTRequest_language(HTRequest* me) { return me ? me->languages : nullptr; }
HTList* HTRequest_charset(HTRequest* me) { return me ? me->charsets : nullptr; }

int HTRequest_setFullURI(HTRequest* me, int full) {
  if (!me) return 0;
  me->full_uri = full;
  return 1;
}

int HTRequest_fullURI(HTRequest* me) { return me ? me->full_uri : 0; }

// Stores a copy, so the caller keeps its own string, for example the heap copy from HTProxy_find.
// Null is refused; HTRequest_deleteProxy clears the value.
int HTRequest_setProxy(HTRequest* me, const char* proxy) {
  if (!me || !proxy) return 0;
  HTSACopy(&me->proxy, proxy);
  return 1;
}

// This is the request's own string, not a copy: callers must not free it, and it is gone after
// HTRequest_deleteProxy.
char* HTRequest_proxy(HTRequest* me) { return me ? me->proxy : nullptr; }

int HTRequest_deleteProxy(HTRequest* me) {
  if (!me) return 0;
  HTMemory_free(me->proxy);
  me->proxy = nullptr;
  return 1;
}

int HTRequest_reloadMode(HTRequest* me) { return me ? me->reload : 0; }

int HTRequest_deleteDefaultPutName(HTRequest* me) {
  if (!me) return 0;
  HTMemory_free(me->default_put_name);
  me->default_put_name = nullptr;
  return 1;
}

HTAssocList* HTRequest_cacheControl(HTRequest* me) { return me ? me->cache_control : nullptr; }
HTAssocList* HTRequest_range(HTRequest* me) { return me ? me->byte_ranges : nullptr; }
HTAssocList* HTRequest_connection(HTRequest* me) { return me ? me->connection : nullptr; }
HTAssocList* HTRequest_expect(HTRequest* me) { return me ? me->expect : nullptr; }

int HTRequest_addConnection(HTRequest* me, const char* token, const char* value) {
  if (!me || !token) return 0;
  if (!me->connection) me->connection = HTAssocList_new();
  // Replaces the value stored for the token, where HTRequest_addExtraHeader adds another entry to
  // its list.
  return HTAssocList_replaceObject(me->connection, token, value);
}

char* HTRequest_realm(HTRequest* me) { return me ? me->realm : nullptr; }

HTAssocList* HTRequest_credentials(HTRequest* me) { return me ? me->credentials : nullptr; }

// Credentials and realm go together, so that no realm is left behind without the credentials that
// belong to it.
int HTRequest_deleteCredentialsAll(HTRequest* me) {
  if (!me) return 0;
  deleteAssoc(&me->credentials);
  HTMemory_free(me->realm);
  me->realm = nullptr;
  return 1;
}

// Returns 0 for an empty name and for a name or value with a line break, and then leaves the list
// as it was. A null value passes the check and goes on to the list.
int HTRequest_addExtraHeader(HTRequest* me, const char* name, const char* value) {
  if (!me || !name || !*name) return 0;
  // A CR or LF would let the caller write a header of its own (or end the
  // head early): such a header never reaches the wire.
  if (breaksHead(name) || breaksHead(value)) return 0;
  if (!me->extra_headers) me->extra_headers = HTAssocList_new();
  return HTAssocList_addObject(me->extra_headers, name, value);
}

HTAssocList* HTRequest_extraHeader(HTRequest* me) { return me ? me->extra_headers : nullptr; }

// Returns 0 when there was nothing to delete, so a second call in a row gives 0.
int HTRequest_deleteExtraHeaderAll(HTRequest* me) {
  if (!me || !me->extra_headers) return 0;
  deleteAssoc(&me->extra_headers);
  return 1;
}

// ---------------------------------------------------------------------------
// Anchors. The request holds its anchor and entity anchor; the last holder
// to let an anchor go deletes it, so anchors do not pile up transaction by
// transaction.

int HTRequest_setAnchor(HTRequest* me, HTAnchor* anchor) {
  if (!me) return 0;
  HTParentAnchor* parent = HTAnchor_parent(anchor);
  HTParentAnchor* old = me->anchor;
  HTAnchor_hold(parent);
  me->anchor = parent;
  me->childAnchor = anchor && anchor != static_cast<HTAnchor*>(parent) ? static_cast<HTChildAnchor*>(anchor) : nullptr;
  HTAnchor_release(old);
  return 1;
}

HTParentAnchor* HTRequest_anchor(HTRequest* me) { return me ? me->anchor : nullptr; }

HTChildAnchor* HTRequest_childAnchor(HTRequest* me) { return me ? me->childAnchor : nullptr; }

int HTRequest_setParent(HTRequest* me, HTParentAnchor* parent) {
  if (!me) return 0;
  // Unlike the anchor and the entity anchor, the parent is stored without a hold, and
  // HTRequest_delete doesn't release it.
  me->parentAnchor = parent;
  return 1;
}

HTParentAnchor* HTRequest_parent(HTRequest* me) { return me ? me->parentAnchor : nullptr; }

int HTRequest_setEntityAnchor(HTRequest* me, HTParentAnchor* anchor) {
  if (!me) return 0;
  HTParentAnchor* old = me->source_anchor;
  // Hold before release, for the same reason as in HTRequest_setAnchor; setting the same anchor
  // twice must not delete it.
  HTAnchor_hold(anchor);
  me->source_anchor = anchor;
  HTAnchor_release(old);
  return 1;
}

HTParentAnchor* HTRequest_entityAnchor(HTRequest* me) {
  if (!me) return nullptr;
  // Without an entity anchor of its own, the request's entity is described by its main anchor.
  return me->source_anchor ? me->source_anchor : me->anchor;
}

// ---------------------------------------------------------------------------
// Streams.

HTStream* HTRequest_setOutputStream(HTRequest* me, HTStream* stream) {
  if (!me) return nullptr;
  // A wrapper or caller stream that is replaced goes now, unless a net may
  // still be writing into it.
  if (!me->net) {
    freeWrapper(&me->output_stream);
    // The former caller stream is freed only when a different one takes over. It is spared when it
    // also serves as the debug stream, which HTRequest_delete would otherwise free again.
    if (stream && me->orig_output_stream && me->orig_output_stream != stream &&
        me->orig_output_stream != me->orig_debug_stream) {
      freeCallerStream(me->orig_output_stream);
      me->orig_output_stream = nullptr;
    }
  }
  if (!stream) {
    me->output_stream = nullptr;  // the caller's stream stays
    return nullptr;
  }
  // The engine writes to a wrapper whose _free frees nothing, so the end of a load leaves the
  // caller's stream alive for a retry. The real stream is kept in orig_output_stream and freed
  // with the request.
  me->output_stream = HTNoFree(stream);
  me->orig_output_stream = stream;
  return me->output_stream;
}

HTStream* HTRequest_outputStream(HTRequest* me) { return me ? me->output_stream : nullptr; }

HTStream* HTRequest_origOutputStream(HTRequest* me) { return me ? me->orig_output_stream : nullptr; }

int HTRequest_setOutputFormat(HTRequest* me, HTAtom* format) {
  if (!me) return 0;
  me->output_format = format;
  return 1;
}

HTAtom* HTRequest_outputFormat(HTRequest* me) { return me ? me->output_format : nullptr; }

HTStream* HTRequest_debugStream(HTRequest* me) { return me ? me->debug_stream : nullptr; }

HTAtom* HTRequest_debugFormat(HTRequest* me) { return me ? me->debug_format : nullptr; }

// Stores the pointer without freeing the former stream; HTRequest_delete doesn't free it either,
// as it belongs to the net that built it.
int HTRequest_setInputStream(HTRequest* me, HTStream* stream) {
  if (!me) return 0;
  me->input_stream = stream;
  return 1;
}

HTStream* HTRequest_inputStream(HTRequest* me) { return me ? me->input_stream : nullptr; }

// ---------------------------------------------------------------------------
// The request's own filters.

HTList* HTRequest_before(HTRequest* me, int* override) {
  if (!me) return nullptr;
  if (override) *override = me->befores_local;
  return me->befores;
}

HTList* HTRequest_after(HTRequest* me, int* override) {
  if (!me) return nullptr;
  if (override) *override = me->afters_local;
  return me->afters;
}

int HTRequest_addAfter(HTRequest* me, HTNetAfter* filter, const char* tmplate, void* param, int status,
                       HTFilterOrder order, int override) {
  if (!me) return 0;
  me->afters_local = override;
  if (!filter) return 1;
  if (!me->afters) me->afters = HTList_new();
  return HTNetCall_addAfter(me->afters, filter, tmplate, param, status, order);
}

// Returns 1 whenever the request has a list, whether or not the filter was found in it.
int HTRequest_deleteAfter(HTRequest* me, HTNetAfter* filter) {
  if (!me || !me->afters) return 0;
  HTNetCall_deleteAfter(me->afters, filter);
  return 1;
}

int HTRequest_addBefore(HTRequest* me, HTNetBefore* filter, const char* tmplate, void* param, HTFilterOrder order,
                        int override) {
  if (!me) return 0;
  me->befores_local = override;
  if (!filter) return 1;
  if (!me->befores) me->befores = HTList_new();
  return HTNetCall_addBefore(me->befores, filter, tmplate, param, order);
}

int HTRequest_deleteBefore(HTRequest* me, HTNetBefore* filter) {
  if (!me || !me->befores) return 0;
  HTNetCall_deleteBefore(me->befores, filter);
  return 1;
}

// ---------------------------------------------------------------------------
// Context, connection state, body writer, tunnel.

int HTRequest_setContext(HTRequest* me, void* context) {
  if (!me) return 0;
  // The context is the caller's: the request hands the pointer back as it got it and doesn't free
  // it on deletion.
  me->context = context;
  return 1;
}

void* HTRequest_context(HTRequest* me) { return me ? me->context : nullptr; }

// Besides this setter, HTRequest_setNet with a null net resets the flag to 0.
int HTRequest_setOutputConnected(HTRequest* me, int connected) {
  if (!me) return 0;
  me->connected = connected;
  return 1;
}

int HTRequest_isConnected(HTRequest* me) { return me ? me->connected : 0; }

int HTRequest_setPostCallback(HTRequest* me, HTPostCallback* callback) {
  if (!me) return 0;
  me->PostCallback = callback;
  return 1;
}

HTPostCallback* HTRequest_postCallback(HTRequest* me) { return me ? me->PostCallback : nullptr; }

int HTRequest_setTunnel(HTRequest* me, int tunnel) {
  if (!me) return 0;
  me->tunnel = tunnel;
  return 1;
}

int HTRequest_tunnel(HTRequest* me) { return me ? me->tunnel : 0; }

int HTRequest_setTunnelHost(HTRequest* me, HTHost* host) {
  if (!me) return 0;
  HTHost* old = me->tunnel_host;
  // Setting the same host again leaves its holds as they are. Otherwise the new host is held
  // before the old one is released, and null simply gives up the current host.
  if (old == host) return 1;
  HTHost_holdTunnel(host);
  me->tunnel_host = host;
  HTHost_releaseTunnel(old);
  return 1;
}

HTHost* HTRequest_tunnelHost(HTRequest* me) { return me ? me->tunnel_host : nullptr; }

// Keeps a second copy of the method, which HTRequest_setMethod leaves alone, so the saved one can
// be read back after the method has been changed.
int HTRequest_saveMethod(HTRequest* me) {
  if (!me) return 0;
  me->saved_method = me->method;
  return 1;
}

HTMethod HTRequest_savedMethod(HTRequest* me) { return me ? me->saved_method : METHOD_INVALID; }

int HTRequest_connectTries(HTRequest* me) { return me ? me->connect_tries : 0; }

int HTRequest_addConnectTry(HTRequest* me) {
  if (!me) return 0;
  // Returns the new count, so the first call gives 1, unlike HTRequest_addRetry, which gives 0 the
  // first time.
  return ++me->connect_tries;
}
