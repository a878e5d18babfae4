// Registration of HTTPS: the "secure_tcp" transport with the SSL reader and
// writer, the "https" protocol on it (port 443, the HTTP module as loader)
// and the engine's filters for "https://*" addresses.
#include "engine/ssl/HTSSLhttps.h"

#include "engine/HTFilter.h"
#include "engine/HTNet.h"
#include "engine/HTProt.h"
#include "engine/HTTP.h"
#include "engine/HTTrans.h"
#include "engine/ssl/HTSSL.h"
#include "engine/ssl/HTSSLReader.h"
#include "engine/ssl/HTSSLWriter.h"

namespace {

constexpr const char* kTransport = "secure_tcp";
constexpr const char* kHttpsTemplate = "https://*";
constexpr uint16_t kHttpsPort = 443;
constexpr int kRedirectStatuses[] = {301, 302, 303, 307};

bool gRegistered = false;

}  // namespace

int HTSSLhttps_init(int preemptive) {
  if (gRegistered) return 0;
  gRegistered = true;
  HTSSL_init();
  HTTransport_add(kTransport, HT_TP_SINGLE, HTSSLReader_new, HTSSLWriter_new);
  HTProtocol_add("https", kTransport, kHttpsPort, preemptive, HTLoadHTTP, nullptr);

  HTNet_addBefore(HTCredentialsFilter, kHttpsTemplate, nullptr, HT_FILTER_LATE);
  HTNet_addBefore(HTPEPFilter, kHttpsTemplate, nullptr, HT_FILTER_LATE);
  HTNet_addAfter(HTAuthFilter, kHttpsTemplate, nullptr, -401, HT_FILTER_MIDDLE);
  HTNet_addAfter(HTAuthFilter, kHttpsTemplate, nullptr, -418, HT_FILTER_MIDDLE);
  HTNet_addAfter(HTPEPAfterFilter, kHttpsTemplate, nullptr, HT_ALL, HT_FILTER_MIDDLE);
  for (int status : kRedirectStatuses)
    HTNet_addAfter(HTRedirectFilter, kHttpsTemplate, nullptr, status, HT_FILTER_MIDDLE);
  HTNet_addAfter(HTUseProxyFilter, kHttpsTemplate, nullptr, 305, HT_FILTER_MIDDLE);
  return 1;
}
