// The method entry points of HttpImpl (one per HTTP and WebDAV method, with
// the body from memory or a file and the response into a file), and the
// static one-call functions that run a whole transaction on a private object.
#include <mutex>

#include "client/HttpImplInternals.h"

namespace vantrel {
namespace Vexlink {

namespace {

// What the one-call functions answer while they cannot run a transaction.
constexpr int kInternalErrorCode = 605;

}  // namespace

// Still to come, for every entry point below: its checks and startTransaction.
void HttpImpl::head(const char*, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::head()] ");
}

void HttpImpl::get(const char*, const FileSpec* const, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::get()] ");
}

void HttpImpl::get(const char*, const FileSpec&, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::get()] ");
}

void HttpImpl::get(const char*, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::get()] ");
}

void HttpImpl::post(const char*, unsigned, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::post()] ");
}

void HttpImpl::post(const char*, const FileSpec* const, const FileSpec* const, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::post()] ");
}

void HttpImpl::post(const char*, const FileSpec&, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::post()] ");
}

void HttpImpl::post(const char*, const vantrel::kro::gen::MultiString&, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::post()] ");
}

void HttpImpl::post(const char*, const char*, unsigned, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::post()] ");
}

void HttpImpl::options(const char*, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::options()] ");
}

void HttpImpl::put(const char*, unsigned, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::put()] ");
}

void HttpImpl::put(const char*, const FileSpec* const, const FileSpec* const, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::put()] ");
}

void HttpImpl::put(const char*, const FileSpec&, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::put()] ");
}

void HttpImpl::put(const char*, const vantrel::kro::gen::MultiString&, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::put()] ");
}

void HttpImpl::put(const char*, const char*, unsigned, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::put()] ");
}

void HttpImpl::del(const char*, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::del()] ");
}

void HttpImpl::trace(const char*, const char*) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::trace()] ");
}

void HttpImpl::method(Transaction, const char*, const char*, const vantrel::kro::gen::MultiString&) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::method()] ");
}

void HttpImpl::method(Transaction, const char*, const char*, const char*, int) {
  std::lock_guard<Sync> hold(*this);
  endNotYetBuilt(this, "[HttpImpl::method()] ");
}

// Still to come, for the one-call functions: create, start, wait, answer the code.
int Http::saveUrlToFile(const char*, const FileSpec&, const char*, Callback, void*) { return kInternalErrorCode; }

int Http::postUrlFromFile(const FileSpec&, const char*, const char*, Callback, void*) { return kInternalErrorCode; }

int Http::putUrlFromFile(const FileSpec&, const char*, const char*, Callback, void*) { return kInternalErrorCode; }

int Http::saveURLToFile(const char*, const FileSpec* const, const char*, Callback, void*) {
  return kInternalErrorCode;
}

int Http::postURLFromFile(const FileSpec* const, const char*, const char*, const FileSpec* const, Callback, void*) {
  return kInternalErrorCode;
}

int Http::putURLFromFile(const FileSpec* const, const char*, const char*, const FileSpec* const, Callback, void*) {
  return kInternalErrorCode;
}

}  // namespace Vexlink
}  // namespace vantrel
