// The engine's own filters: proxy routing (an https request through a proxy
// becomes a CONNECT tunnel, RFC 9110 section 9.3.6), redirection and use-proxy
// for https (RFC 9110 section 15.4), credentials, authentication and protocol
// extensions, with the module registries these consult.
#include "engine/HTFilter.h"

#include "engine/HTAccess.h"
#include "engine/HTAlert.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTError.h"
#include "engine/HTLib.h"
#include "engine/HTLink.h"
#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "engine/HTProxy.h"
#include "engine/HTReq.h"
#include "engine/HTResponse.h"
#include "engine/HTString.h"
#include "engine/HTTPHead.h"
#include "engine/HTTunnel.h"
#include "engine/HTUTree.h"

#include <cstdlib>
#include <cstring>

namespace {

// Decides where a request is sent and what credentials it carries, and after an answer whether it
// is sent again. The before filters look up the request's address in the proxy and gateway rules
// or in a URL tree, and call the handler registered for the scheme or extension found there. The
// after filters return -1 when they have restarted the request through HTLoad or HTLoadAnchor, and
// 0 to let the answer stand. Handlers come from two process-wide registries, so a module must be
// registered before the requests that need it.
constexpr int kPepHashSize = 67;
constexpr int kDefaultCredentialPort = 80;

// One registered handler pair. Either callback may be null, but not both, so callers test the one
// they need.
struct Module {
  char* name;
  HTNetBefore* before;
  HTNetAfter* after;
};

HTList* aaModules = nullptr;
HTList* pepModules[kPepHashSize];

Module* newModule(const char* name, HTNetBefore* before, HTNetAfter* after) {
  auto* module = static_cast<Module*>(HTMemory_calloc(1, sizeof(Module)));
  if (!module) HT_OUTOFMEM("HTModule_new");
  HTSACopy(&module->name, name);
  module->before = before;
  module->after = after;
  return module;
}

// Yields an index from 0 to 66. Case matters here and in findPEP's strcmp, whereas findAA ignores
// case, so "Basic" finds a module registered as "basic".
int pepHash(const char* name) {
  unsigned hash = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    hash = (hash * 3 + *p) % kPepHashSize;
  return static_cast<int>(hash);
}

Module* findAA(const char* scheme) {
  if (!scheme) return nullptr;
  HTList* cur = aaModules;
  Module* module;
  while ((module = static_cast<Module*>(HTList_nextObject(&cur))))
    if (strcasecomp(module->name, scheme) == 0) return module;
  return nullptr;
}

Module* findPEP(const char* name) {
  if (!name) return nullptr;
  HTList* cur = pepModules[pepHash(name)];
  Module* module;
  while ((module = static_cast<Module*>(HTList_nextObject(&cur))))
    if (strcmp(module->name, name) == 0) return module;
  return nullptr;
}

const char* addressOf(HTRequest* request) { return HTAnchor_physical(HTRequest_anchor(request)); }

bool hasScheme(const char* address, const char* prefix) {
  return address && strncasecomp(address, prefix, static_cast<int>(strlen(prefix))) == 0;
}

// The node a URL tree holds for the address (host and port, 80 when none; path).
void* treeNode(const char* treeName, const char* address, const char* realm) {
  char* authority = HTHead_authority(address);
  if (!authority) return nullptr;
  int port = kDefaultCredentialPort;
  char* colon = strrchr(authority, ':');
  // "example.org:8080" is split into the host "example.org" and port 8080. A port text that atoi
  // reads as 0 or less leaves the default in place.
  if (colon) {
    int given = atoi(colon + 1);
    if (given > 0) port = given;
    *colon = '\0';
  }
  void* node = nullptr;
  HTUTree* tree = HTUTree_find(treeName, authority, port);
  if (tree) {
    char* path = HTParse(address, "", PARSE_PATH | PARSE_PUNCTUATION);
    node = HTUTree_findNode(tree, realm, path);
    HTMemory_free(path);
  }
  HTMemory_free(authority);
  return node;
}

// A result of 0 means that the handler returned 0 or that there was nothing to run: no element for
// the address, no module for its scheme, or a module without a before callback.
int runCredentials(const char* treeName, const char* address, HTRequest* request, int mode) {
  auto* element = static_cast<HTAAElement*>(treeNode(treeName, address, HTRequest_realm(request)));
  if (!element) return 0;
  Module* module = findAA(element->scheme);
  if (!module || !module->before) return 0;
  return (*module->before)(request, element->context, mode);
}

// Returns the callback's own answer, or -1 when no confirm callback is registered. The callers
// treat -1 differently: HTRedirectFilter goes on, HTUseProxyFilter declines.
int confirm(HTRequest* request, int message) {
  HTAlertCallback* cbf = HTAlert_find(HT_A_CONFIRM);
  return cbf ? (*cbf)(request, HT_A_CONFIRM, message, nullptr, nullptr, nullptr) : -1;
}

const char* redirectionType(int status) {
  switch (status) {
    case 301:
      return "PERMANENT_REDIRECTION";
    case 303:
      return "SEE_OTHER";
    default:
      return "TEMPORARY_REDIRECTION";
  }
}

}  // namespace

// A scheme registered twice is not replaced. The newer module goes to the head of the list, so
// findAA meets it first.
int HTAA_newModule(const char* scheme, HTNetBefore* before, HTNetAfter* after) {
  if (!scheme || (!before && !after)) return 0;
  if (!aaModules) aaModules = HTList_new();
  HTList_addObject(aaModules, newModule(scheme, before, after));
  return 1;
}

HTNetBefore* HTAA_beforeFor(const char* scheme) {
  Module* module = findAA(scheme);
  return module ? module->before : nullptr;
}

HTNetAfter* HTAA_afterFor(const char* scheme) {
  Module* module = findAA(scheme);
  return module ? module->after : nullptr;
}

int HTPEP_newModule(const char* name, HTNetBefore* before, HTNetAfter* after) {
  if (!name || (!before && !after)) return 0;
  int hash = pepHash(name);
  if (!pepModules[hash]) pepModules[hash] = HTList_new();
  HTList_addObject(pepModules[hash], newModule(name, before, after));
  return 1;
}

// Empties both registries, authentication and extensions. Each head is set to null afterwards, so
// a later registration starts a new list.
void HTAA_deleteAllModules() {
  auto drop = [](HTList** list) {
    HTList* cur = *list;
    Module* module;
    while ((module = static_cast<Module*>(HTList_nextObject(&cur)))) {
      HTMemory_free(module->name);
      HTMemory_free(module);
    }
    HTList_delete(*list);
    *list = nullptr;
  };
  drop(&aaModules);
  for (HTList*& bucket : pepModules) drop(&bucket);
}

int HTProxyFilter(HTRequest* request, void* param, int mode) {
  const char* address = addressOf(request);
  if (!address) return 0;
  if (hasScheme(address, "https://")) {
    // Through the tunnel the request reaches the origin server itself, so its request line does
    // not carry the full address.
    HTRequest_setFullURI(request, 0);
    char* proxy = HTProxy_find(address);
    if (!proxy) {
      HTRequest_deleteProxy(request);
      return 0;
    }
    // The proxy must be set before HTProxyCredentialsFilter runs, since that filter reads it back
    // from the request and does nothing without one.
    HTRequest_setProxy(request, proxy);
    HTMemory_free(proxy);
    HTRequest_addConnection(request, "Keep-Alive", "");
    // The method is saved before CONNECT overwrites it; in the other order the request's own
    // method would be lost.
    HTRequest_saveMethod(request);
    HTProxyCredentialsFilter(request, param, mode);
    HTRequest_setMethod(request, METHOD_CONNECT);
    // Both filters are removed before they are added, so a request that passes here again on a
    // retry does not collect them twice.
    HTRequest_deleteAfter(request, HTTunnelAuthFilter);
    HTRequest_deleteAfter(request, HTTunnelFilter);
    HTRequest_addAfter(request, HTTunnelAuthFilter, nullptr, nullptr, -407, HT_FILTER_MIDDLE, 0);
    HTRequest_addAfter(request, HTTunnelFilter, nullptr, nullptr, HT_ALL, HT_FILTER_MIDDLE, 0);
    return 0;
  }
  char* proxy = HTProxy_find(address);
  if (proxy) {
    // A proxy needs the full address in the request line to know which server is meant. A proxy
    // found here also ends the search, so the gateway rules apply only to addresses without one.
    HTRequest_setFullURI(request, 1);
    HTRequest_setProxy(request, proxy);
    HTMemory_free(proxy);
    return 0;
  }
  // A request that goes direct must not keep the routing of an earlier attempt.
  HTRequest_setFullURI(request, 0);
  HTRequest_deleteProxy(request);
  char* gateway = HTGateway_find(address);
  if (gateway) {
    char* rest = HTParse(address, "", PARSE_HOST | PARSE_PATH | PARSE_PUNCTUATION);
    // One leading slash is dropped, and the remainder is resolved with the gateway as its base.
    // The result becomes the anchor's physical address, which later filters read through
    // addressOf.
    const char* relative = rest && rest[0] == '/' ? rest + 1 : rest;
    char* physical = HTParse(relative ? relative : "", gateway, PARSE_ALL);
    HTAnchor_setPhysical(HTRequest_anchor(request), physical);
    HTMemory_free(physical);
    HTMemory_free(rest);
    HTMemory_free(gateway);
  }
  return 0;
}

// An address without stored credentials passes with 0. Only a non-zero result from the scheme's
// handler records the fatal error and returns -1.
int HTCredentialsFilter(HTRequest* request, void*, int mode) {
  if (runCredentials(HT_SERVER_CREDENTIALS_TREE, addressOf(request), request, mode) != 0) {
    HTRequest_addError(request, ERR_FATAL, 0, HTERR_UNAUTHORIZED, nullptr, 0, "HTCredentialsFilter");
    return -1;
  }
  return 0;
}

int HTProxyCredentialsFilter(HTRequest* request, void*, int) {
  const char* proxy = HTRequest_proxy(request);
  if (!proxy) return 0;
  // The lookup uses the proxy's address, not the target's, and the handler gets -407 in place of
  // the caller's mode.
  return runCredentials(HT_PROXY_CREDENTIALS_TREE, proxy, request, -407);
}

int HTAuthFilter(HTRequest* request, HTResponse* response, void*, int status) {
  const char* scheme = HTResponse_scheme(response);
  if (!HTResponse_challenge(response)) {
    // A challenge-less 401/407 is taken as Basic for a realm the engine names.
    scheme = "basic";
    if (!HTResponse_realm(response)) HTResponse_setRealm(response, HTLib_appName());
  }
  Module* module = findAA(scheme);
  if (!module || !module->after) return 0;
  // Old credentials go before the handler runs; clearing them afterwards would also wipe any that
  // the handler puts on the request.
  HTRequest_deleteCredentialsAll(request);
  HTRequest_addAARetry(request);
  // A handler result of 0 restarts the request. With any other result, or without a module, the
  // 401 or 407 answer stands.
  if ((*module->after)(request, response, nullptr, status) == 0) {
    HTLoad(request, 0);
    return -1;
  }
  return 0;
}

int HTPEPFilter(HTRequest* request, void*, int mode) {
  auto* names = static_cast<HTList*>(treeNode(HT_PEP_TREE, addressOf(request), nullptr));
  HTList* cur = names;
  const char* name;
  while ((name = static_cast<const char*>(HTList_nextObject(&cur)))) {
    Module* module = findPEP(name);
    // Names without a module are skipped, and the first handler that returns non-zero ends the
    // walk. The filter itself still returns 0, so an extension cannot stop the request this way.
    if (module && module->before && (*module->before)(request, nullptr, mode) != 0) break;
  }
  return 0;
}

// Walks the extensions named in the response rather than those stored for the address, with the
// same stop at the first non-zero result.
int HTPEPAfterFilter(HTRequest* request, HTResponse* response, void*, int status) {
  HTList* cur = response ? response->protocol : nullptr;
  HTAssoc* pair;
  while ((pair = static_cast<HTAssoc*>(HTList_nextObject(&cur)))) {
    Module* module = findPEP(HTAssoc_name(pair));
    if (module && module->after && (*module->after)(request, response, nullptr, status) != 0) break;
  }
  return 0;
}

int HTRedirectFilter(HTRequest* request, HTResponse* response, void*, int status) {
  HTAnchor* target = HTResponse_redirection(response);
  if (!target) return 0;
  HTMethod method = HTRequest_method(request);
  // GET and HEAD follow a redirection without asking. For other methods, 303 switches the request
  // to GET, while other statuses keep the method and ask first; an answer of 0 leaves the
  // redirection unfollowed.
  if (method != METHOD_GET && method != METHOD_HEAD) {
    if (status == 303)
      HTRequest_setMethod(request, METHOD_GET);
    else if (confirm(request, HT_MSG_REDIRECTION) == 0)
      return 0;
  }
  // The local method still holds the value from before a switch to GET, so the link records the
  // method that was redirected.
  HTLink_add(HTRequest_anchor(request), target, HTAtom_for(redirectionType(status)), method);
  // Credentials chosen for the old address must not travel to the target, which may be another
  // server.
  HTRequest_deleteCredentialsAll(request);
  if (HTRequest_doRetry(request)) {
    HTLoadAnchor(target, request);
    return -1;
  }
  HTRequest_addError(request, ERR_FATAL, 0, HTERR_METHOD_UNKNOWN, nullptr, 0, "HTRedirectFilter");
  return 0;
}

int HTUseProxyFilter(HTRequest* request, HTResponse* response, void*, int) {
  HTAnchor* proxyAnchor = HTResponse_redirection(response);
  if (!proxyAnchor) return 0;
  // Only an explicit 1 accepts the proxy; a refusal or a missing callback records the error and
  // changes no routing.
  if (confirm(request, HT_MSG_PROXY) != 1) {
    HTRequest_addError(request, ERR_FATAL, 0, HTERR_NO_AUTO_PROXY, nullptr, 0, "HTUseProxyFilter");
    return 0;
  }
  char* address = HTAnchor_address(proxyAnchor);
  // The proxy is registered for the http scheme, not on this request. Loading the same anchor
  // again then lets HTProxyFilter find it through HTProxy_find.
  HTProxy_add("http", address);
  HTMemory_free(address);
  if (HTRequest_doRetry(request)) {
    HTLoadAnchor(HTRequest_anchor(request), request);
    return -1;
  }
  HTRequest_addError(request, ERR_FATAL, 0, HTERR_METHOD_UNKNOWN, nullptr, 0, "HTRedirectFilter");
  return 0;
}
