// The default authentication callback's algorithm: the opening call of every
// transaction sends cached credentials at once, each 401 or 407 of it is
// answered from the cache or the host's interview, and the stored values go
// into the transaction's transient request headers.
#include "auth/AuthUrl.h"
#include "auth/Authenticator.h"

namespace vantrel {
namespace Vexlink {

bool runDefaultAuthentication(IAuthenticator& authenticator, AuthTransaction& transaction, void* userData,
                              bool useCache) {
  const int retry = transaction.retryCount();
  if (retry < kFirstAuthRetry || retry > kLastAuthRetry) return false;
  const std::string url = transaction.url();
  const std::string server = serverKeyOf(url);
  const AuthContext context = transaction.context(useCache);

  if (retry == kFirstAuthRetry) {
    if (authenticator.startTransaction(server, url, transaction.realmExtension(), transaction.methodName(), context))
      transaction.setTransientHeaders(
          authenticator.applyStoredHeaders(transaction.transientHeaders(), server, context));
    return true;
  }

  if (!authenticator.authenticate(transaction.interview(), userData, transaction.responseHeaders(), server, url,
                                  transaction.realmExtension(), transaction.methodName(), retry, context))
    return false;
  transaction.setTransientHeaders(authenticator.applyStoredHeaders(transaction.transientHeaders(), server, context));
  return true;
}

}  // namespace Vexlink
}  // namespace vantrel
