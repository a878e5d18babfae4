// The CONNECT tunnel filters (RFC 9110 section 9.3.6): on the proxy's 2xx the
// request is re-issued through the tunnel on the same connection; a 407 is
// handed to an authentication module (none here: it reaches the client); a
// TLS start that failed on a proxied connection is retried as a new CONNECT.
#include "engine/HTTunnel.h"

#include "engine/HTFilter.h"
#include "engine/HTNet.h"
#include "engine/HTReq.h"
#include "engine/HTResponse.h"

namespace {

void restoreProxyFilter() {
  HTNet_deleteBefore(HTProxyFilter);
  HTNet_addBefore(HTProxyFilter, nullptr, nullptr, HT_FILTER_LATE);
}

}  // namespace

int HTTunnelFilter(HTRequest* request, HTResponse*, void*, int status) {
  if (status != HT_LOADED) return status;
  HTRequest_setTunnel(request, 1);
  HTRequest_setFullURI(request, 0);
  HTNet_deleteBefore(HTProxyFilter);
  HTMethod saved = HTRequest_savedMethod(request);
  HTRequest_setMethod(request, saved == METHOD_CONNECT ? METHOD_GET : saved);
  HTRequest_deleteAfter(request, HTTunnelFilter);
  HTLoad(request, 0);
  HTNet_addBefore(HTProxyFilter, nullptr, nullptr, HT_FILTER_LATE);
  return -1;
}

int HTTunnelAuthFilter(HTRequest* request, HTResponse* response, void*, int status) {
  HTNetAfter* module = HTAA_afterFor(HTResponse_scheme(response));
  if (!module || (*module)(request, response, nullptr, status) != 0) return 0;
  HTRequest_setMethod(request, METHOD_CONNECT);
  HTRequest_setTunnel(request, 0);
  HTRequest_deleteAfter(request, HTTunnelFilter);
  restoreProxyFilter();
  HTRequest_deleteAfter(request, HTTunnelAuthFilter);
  HTLoad(request, 0);
  return -1;
}

int HTTunnelRetryFilter(HTRequest* request, HTResponse*, void*, int) {
  // The proxy filter turns the request into a CONNECT again; giving it back its
  // own method keeps that method for the request sent through the new tunnel.
  HTMethod saved = HTRequest_savedMethod(request);
  HTRequest_setMethod(request, saved && saved != METHOD_CONNECT ? saved : METHOD_CONNECT);
  HTRequest_setTunnel(request, 0);
  HTRequest_setTunnelHost(request, nullptr);
  HTRequest_deleteAfter(request, HTTunnelFilter);
  restoreProxyFilter();
  HTRequest_deleteAfter(request, HTTunnelRetryFilter);
  HTLoad(request, 0);
  return -1;
}
