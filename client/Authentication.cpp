// The exported authentication functions and the view of an HttpImpl that the
// authenticator works on: which object it is, the proxy its request went
// through, the CONNECT target of a tunnel, and the request body that a qop
// auth-int answer hashes (RFC 2617 section 3.2.2.3).
#include "client/Authentication.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <type_traits>
#include <vector>

#include "auth/AuthText.h"
#include "auth/AuthUrl.h"
#include "auth/Authenticator.h"
#include "auth/Md5.h"
#include "client/HttpImplInternals.h"
#include "client/LiveObjects.h"
#include "client/TraceLog.h"
#include "engine/HTMemory.h"
#include "engine/HTReq.h"
#include "engine/HTTPHead.h"

namespace vantrel {
namespace Vexlink {

static_assert(std::is_same<Http::InterviewCallback, InterviewFunction>::value,
              "the authenticator calls the host's interview callback as Http declares it");

namespace {

// The body is hashed in pieces of this size.
constexpr std::size_t kHashPieceBytes = 65536;
constexpr const char* kDefaultTunnelPort = ":443";

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

// The component object that a callback's http argument names: the pump
// passes the HttpImpl, a host the Http it was given. Anything else (a
// pointer to an object already destroyed) names none.
HttpImpl* objectNamed(void* http) {
  if (http == nullptr) return nullptr;
  for (std::list<HttpImpl*>* list : {&liveObjects(), &deleteSoonObjects()}) {
    for (HttpImpl* object : *list) {
      if (static_cast<void*>(object) == http || static_cast<void*>(static_cast<Http*>(object)) == http ||
          static_cast<void*>(static_cast<ProtocolComponent*>(object)) == http) {
        return object;
      }
    }
  }
  return nullptr;
}

// The stored values of objects that are gone are forgotten.
void forgetGoneObjects(IAuthenticator& authenticator) {
  std::set<uint64_t> keys;
  for (std::list<HttpImpl*>* list : {&liveObjects(), &deleteSoonObjects()}) {
    for (HttpImpl* object : *list) keys.insert(authenticationObjectKey(*object));
  }
  authenticator.keepObjects(keys);
}

void hashBuffer(Md5Context& md5, const kro::gen::MultiString& data) {
  std::vector<char> piece(kHashPieceBytes);
  const std::size_t total = data.Length();
  for (std::size_t from = 0; from < total;) {
    const std::size_t to = total - from > kHashPieceBytes ? from + kHashPieceBytes : total;
    const std::size_t got = data.Subset(from, to, piece.data());
    if (got == 0) break;
    md5Update(md5, piece.data(), got);
    from += got;
  }
}

// pread leaves the descriptor's offset to the file transfer that uses it.
void hashFile(Md5Context& md5, int descriptor) {
  std::vector<char> piece(kHashPieceBytes);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(descriptor, piece.data(), piece.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    md5Update(md5, piece.data(), static_cast<std::size_t>(got));
    offset += got;
  }
}

// The CONNECT request-target of an https URL as the engine writes it: the
// URL's authority without user information, ":443" added when it names no
// port.
std::string connectTargetOf(const std::string& url) {
  char* authority = HTHead_authority(url.c_str());
  if (authority == nullptr) return std::string();
  std::string target = authority;
  HTMemory_free(authority);
  if (target.find(':') == std::string::npos) target += kDefaultTunnelPort;
  return target;
}

bool isHttpsUrl(const std::string& url) {
  constexpr std::string_view kHttps = "https://";
  return url.size() >= kHttps.size() && equalsNoCase(std::string_view(url).substr(0, kHttps.size()), kHttps);
}

class HttpAuthTransaction : public AuthTransaction {
 public:
  HttpAuthTransaction(HttpImpl& object, ProtocolComponentImpl& state) : object_(object), state_(state) {}

  int retryCount() override { return object_.getRetryCount(); }
  std::string url() override { return textOf(object_.getURL()); }
  std::string methodName() override { return textOf(object_.getMethodName()); }
  std::string responseHeaders() override { return textOf(object_.getResponseHeaders()); }
  std::string realmExtension() override { return textOf(object_.getRealmExtension()); }
  InterviewFunction interview() override { return object_.getAuthenticationInterviewCallback(); }
  std::string transientHeaders() override { return textOf(object_.getTransientRequestHeaders()); }
  void setTransientHeaders(const std::string& headers) override { object_.setTransientRequestHeaders(headers.c_str()); }

  AuthContext context(bool useCache) override {
    AuthContext context;
    context.object = authenticationObjectKey(object_);
    context.useCache = useCache;
    const char* proxy = state_.request != nullptr ? HTRequest_proxy(state_.request) : nullptr;
    if (proxy != nullptr && *proxy != '\0') {
      context.proxy = serverKeyOf(proxy);
      const std::string target = url();
      if (isHttpsUrl(target)) context.connectUri = connectTargetOf(target);
    }
    context.bodyHash = [this] { return bodyHash(); };
    return context;
  }

 private:
  // The body the request carries: the data given to the transaction, else
  // the data added to the object, else the input file.
  std::string bodyHash() {
    Md5Context md5;
    md5Init(md5);
    HttpImpl::TransParams& params = HttpImplInternals::transParams(object_);
    if (!params.data.Empty()) {
      hashBuffer(md5, params.data);
    } else if (!state_.requestData.Empty()) {
      hashBuffer(md5, state_.requestData);
    } else if (params.inputOpen && params.inputDescriptor >= 0) {
      hashFile(md5, params.inputDescriptor);
    }
    uint8_t digest[kMd5DigestBytes];
    md5Final(md5, digest);
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  }

  HttpImpl& object_;
  ProtocolComponentImpl& state_;
};

void traceFailure(const char* prefix) {
  try {
    traceLine(std::string(prefix) + currentExceptionText(), kTraceLevelErrors);
  } catch (...) {
  }
}

void defaultCallback(void* http, void* userData, bool useCache, const char* prefix) {
  try {
    HttpImpl* object = objectNamed(http);
    if (object == nullptr) return;
    ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(object);
    if (state == nullptr) return;
    std::lock_guard<Sync> hold(*object);
    DavAuthenticator& authenticator = processAuthenticator();
    forgetGoneObjects(authenticator);
    HttpAuthTransaction transaction(*object, *state);
    if (!runDefaultAuthentication(authenticator, transaction, userData, useCache)) {
      traceLine(std::string(prefix) + "The challenge is not answered.", kTraceLevelActivity);
      object->stop();
    }
  } catch (...) {
    traceFailure(prefix);
  }
}

}  // namespace

uint64_t authenticationObjectKey(const HttpImpl& object) {
  // The id is never given twice, so an object made where a destroyed one
  // stood does not find that one's values.
  const ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object);
  return state != nullptr ? state->id : 0;
}

}  // namespace Vexlink
}  // namespace vantrel

using vantrel::Vexlink::processAuthenticator;

extern "C" {

void VexlinkDefaultAuthenticationCallback(void* http, void* userData) {
  vantrel::Vexlink::defaultCallback(http, userData, true, "[VexlinkDefaultAuthenticationCallback()] ");
}

void VexlinkDefaultAuthenticationCallbackNoCache(void* http, void* userData) {
  vantrel::Vexlink::defaultCallback(http, userData, false, "[VexlinkDefaultAuthenticationCallbackNoCache()] ");
}

void VexlinkFlushAuthHeaders(void) {
  try {
    processAuthenticator().flushAuthHeaders();
  } catch (...) {
    vantrel::Vexlink::traceFailure("[VexlinkFlushAuthHeaders()] ");
  }
}

void VexlinkFlushAuthHeadersForServer(const char* server) {
  try {
    if (server != nullptr) processAuthenticator().flushAuthHeadersForServer(server);
  } catch (...) {
    vantrel::Vexlink::traceFailure("[VexlinkFlushAuthHeadersForServer()] ");
  }
}

void VexlinkFlushAuthHeadersForRealmExtension(const char* extension) {
  try {
    if (extension != nullptr) processAuthenticator().flushAuthHeadersForRealmExtension(extension);
  } catch (...) {
    vantrel::Vexlink::traceFailure("[VexlinkFlushAuthHeadersForRealmExtension()] ");
  }
}
}
