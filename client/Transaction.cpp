// Starting a transaction on an object: connection reuse, building the engine
// request, trying the proxies for the URL in order, and redoing a transaction
// after an authentication challenge or a lost connection.
#include <mutex>

#include "client/HttpImplInternals.h"

namespace vantrel {
namespace Vexlink {

// Still to come: the URL checks, connection reuse and doTransaction.
void HttpImpl::startTransaction(Transaction, const char*, const char*, const vantrel::kro::gen::MultiString&,
                                unsigned, const vantrel::kro::gen::CFilePath&, const vantrel::kro::gen::CFilePath&) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::startTransaction()] ");
}

// Still to come: building and launching the engine request over the proxies.
void HttpImpl::doTransaction(Transaction, const char*, const char*, const vantrel::kro::gen::MultiString&, unsigned,
                             const vantrel::kro::gen::CFilePath&, const vantrel::kro::gen::CFilePath&) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::doTransaction()] ");
}

// Still to come: redoing with the kept parameters.
void HttpImpl::doTransaction(const TransParams&) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::doTransaction()] ");
}

// Still to come: stop, reset with the retry count kept, and doTransaction.
void HttpImpl::redoTransaction() {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::redoTransaction()] ");
}

}  // namespace Vexlink
}  // namespace vantrel
