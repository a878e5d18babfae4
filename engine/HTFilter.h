// The engine's own filters: proxy routing, redirection and use-proxy for
// https, credentials, authentication and protocol extensions.
#pragma once

#include "engine/HTNet.h"

// Before-filters (request, parameter, mode).
int HTProxyFilter(HTRequest* request, void* param, int mode);
int HTCredentialsFilter(HTRequest* request, void* param, int mode);
int HTProxyCredentialsFilter(HTRequest* request, void* param, int mode);
int HTPEPFilter(HTRequest* request, void* param, int mode);

// After-filters (request, response, parameter, status).
int HTRedirectFilter(HTRequest* request, HTResponse* response, void* param, int status);
int HTUseProxyFilter(HTRequest* request, HTResponse* response, void* param, int status);
int HTAuthFilter(HTRequest* request, HTResponse* response, void* param, int status);
int HTPEPAfterFilter(HTRequest* request, HTResponse* response, void* param, int status);

// Authentication scheme modules, found by scheme name ignoring case, and
// protocol-extension modules, found by exact name. The engine registers none
// (the client answers challenges itself), so every lookup finds nothing unless
// a caller registers one. A module's before operation gets the context stored
// for the request in the credential tree; its after operation decides on a
// challenge (0: the request is sent again).
int HTAA_newModule(const char* scheme, HTNetBefore* before, HTNetAfter* after);
HTNetBefore* HTAA_beforeFor(const char* scheme);
HTNetAfter* HTAA_afterFor(const char* scheme);
int HTPEP_newModule(const char* name, HTNetBefore* before, HTNetAfter* after);
void HTAA_deleteAllModules();

// What the credential trees ("server-credentials", "proxy-credentials") hold
// for a realm: the scheme whose module uses it, and the module's own context.
struct HTAAElement {
  char* scheme;
  void* context;
};
constexpr char HT_SERVER_CREDENTIALS_TREE[] = "server-credentials";
constexpr char HT_PROXY_CREDENTIALS_TREE[] = "proxy-credentials";
constexpr char HT_PEP_TREE[] = "protocol-extensions";
