// The method entry points of HttpImpl (one per HTTP and WebDAV method, with
// the body from memory or a file and the response into a file), and the
// static one-call functions that run a whole transaction on a private object.
#include <cstring>
#include <memory>
#include <mutex>

#include "client/ComponentErrors.h"
#include "client/FileTransfer.h"
#include "client/HttpImplInternals.h"
#include "client/TraceLog.h"

namespace vantrel {
namespace Vexlink {

namespace {

using kro::gen::CFilePath;
using kro::gen::MultiString;

bool urlMissing(const char* url) { return url == nullptr || *url == '\0'; }

// Ends the object's transaction before anything is sent.
void refuse(HttpImpl& object, const ComponentError& error) {
  if (ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object)) {
    state->haltWithError(error);
  }
}

// For use inside a catch block. The transaction is ended, not only traced:
// an object left as it was would keep a host waiting for it for ever.
void refuseOnException(HttpImpl& object, const char* prefix) {
  const std::string message = prefix + currentExceptionText();
  if (ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(&object)) {
    state->haltWithError(message, kInternalErrorCode);
  } else {
    traceLine(message, kTraceLevelErrors);
  }
}

// A file fileSpec behind a pointer; a null pointer is an empty file fileSpec.
Http::FileSpec specAt(const Http::FileSpec* fileSpec) { return fileSpec != nullptr ? *fileSpec : Http::FileSpec(); }

}  // namespace

// ---------------------------------------------------------------- no body

void HttpImpl::head(const char* url, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(HEAD, url, headers, MultiString(), 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::head()] ");
  }
}

void HttpImpl::get(const char* url, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(GET, url, headers, MultiString(), 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::get()] ");
  }
}

void HttpImpl::options(const char* url, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(OPTIONS, url, headers, MultiString(), 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::options()] ");
  }
}

void HttpImpl::del(const char* url, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(DELETE, url, headers, MultiString(), 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::del()] ");
  }
}

void HttpImpl::trace(const char* url, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(TRACE, url, headers, MultiString(), 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::trace()] ");
  }
}

// ---------------------------------------------------------------- into a file

// A pointer to an empty file fileSpec names no target either: the host asked for a
// file, and a body left in memory would pass for one saved.
void HttpImpl::get(const char* url, const FileSpec* const out, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    get(url, specAt(out), headers);
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::get()] ");
  }
}

void HttpImpl::get(const char* url, const FileSpec& out, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (urlMissing(url)) return refuse(*this, kNoUrlSpecified);
    if (out.IsNull()) return refuse(*this, kNoTargetPath);
    startTransaction(GET, url, headers, MultiString(), 0, CFilePath(), CFilePath(out));
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::get()] ");
  }
}

// ---------------------------------------------------------------- POST

void HttpImpl::post(const char* url, unsigned length, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(POST, url, headers, MultiString(), length, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::post()] ");
  }
}

void HttpImpl::post(const char* url, const char* data, unsigned length, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    post(url, MultiString(data, length, 0), headers);
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::post()] ");
  }
}

void HttpImpl::post(const char* url, const MultiString& data, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (data.Empty()) return refuse(*this, kEmptyPostData);
    startTransaction(POST, url, headers, data, 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::post()] ");
  }
}

void HttpImpl::post(const char* url, const FileSpec& in, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (urlMissing(url)) return refuse(*this, kNoUrlSpecified);
    if (in.IsNull()) return refuse(*this, kNoInputData);
    startTransaction(POST, url, headers, MultiString(), 0, CFilePath(in), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::post()] ");
  }
}

// The second file is not used: the response of an upload stays in memory.
void HttpImpl::post(const char* url, const FileSpec* const in, const FileSpec* const, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    post(url, specAt(in), headers);
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::post()] ");
  }
}

// ---------------------------------------------------------------- PUT

void HttpImpl::put(const char* url, unsigned length, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(PUT, url, headers, MultiString(), length, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::put()] ");
  }
}

void HttpImpl::put(const char* url, const char* data, unsigned length, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    put(url, MultiString(data, length, 0), headers);
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::put()] ");
  }
}

void HttpImpl::put(const char* url, const MultiString& data, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (data.Empty()) return refuse(*this, kEmptyPutData);
    startTransaction(PUT, url, headers, data, 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::put()] ");
  }
}

void HttpImpl::put(const char* url, const FileSpec& in, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (urlMissing(url)) return refuse(*this, kNoUrlSpecified);
    if (in.IsNull()) return refuse(*this, kNoInputData);
    startTransaction(PUT, url, headers, MultiString(), 0, CFilePath(in), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::put()] ");
  }
}

// The second file is not used: the response of an upload stays in memory.
void HttpImpl::put(const char* url, const FileSpec* const in, const FileSpec* const, const char* headers) {
  std::lock_guard<Sync> hold(*this);
  try {
    put(url, specAt(in), headers);
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::put()] ");
  }
}

// ---------------------------------------------------------------- any method

void HttpImpl::method(Transaction transaction, const char* url, const char* headers, const MultiString& data) {
  std::lock_guard<Sync> hold(*this);
  try {
    startTransaction(transaction, url, headers, data, 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::method()] ");
  }
}

// length -1 takes data up to its NUL. Any other negative length names no
// amount of bytes that could be copied: it is refused, not read past data.
void HttpImpl::method(Transaction transaction, const char* url, const char* headers, const char* data, int length) {
  std::lock_guard<Sync> hold(*this);
  try {
    if (data != nullptr && length < -1) return refuse(*this, kNoInputData);
    MultiString body;
    const std::size_t count = data == nullptr ? 0 : length == -1 ? std::strlen(data) : static_cast<std::size_t>(length);
    if (count != 0) body.AppendCopyOfBuffer(data, count);
    startTransaction(transaction, url, headers, body, 0, CFilePath(), CFilePath());
  } catch (...) {
    refuseOnException(*this, "[HttpImpl::method()] ");
  }
}

// ---------------------------------------------------------------- one call

namespace {

// Runs one whole transaction on a private object, started by start, and
// answers its response code. The object is destroyed here, not handed to
// the pump: nothing outside knows of it.
template <typename Start>
int runOneCall(const char* prefix, Http::Callback callback, void* userData, Start start) {
  try {
    std::unique_ptr<Http> object(Http::create());
    if (object == nullptr) return kInternalErrorCode;
    object->setCallback(callback, userData, 0);
    start(*object);
    object->blockTillDone();
    return object->getResponseCode();
  } catch (...) {
    traceLine(prefix + currentExceptionText(), kTraceLevelErrors);
    return kInternalErrorCode;
  }
}

}  // namespace

int Http::saveUrlToFile(const char* url, const FileSpec& out, const char* headers, Callback callback, void* userData) {
  return runOneCall("[HttpImpl::saveURLToFile()] ", callback, userData,
                    [&](Http& object) { object.get(url, out, headers); });
}

int Http::postUrlFromFile(const FileSpec& in, const char* url, const char* headers, Callback callback, void* userData) {
  return runOneCall("[HttpImpl::postUrlFromFile()] ", callback, userData,
                    [&](Http& object) { object.post(url, in, headers); });
}

int Http::putUrlFromFile(const FileSpec& in, const char* url, const char* headers, Callback callback, void* userData) {
  return runOneCall("[HttpImpl::putUrlFromFile()] ", callback, userData,
                    [&](Http& object) { object.put(url, in, headers); });
}

// A null pointer is an empty file fileSpec, which the transaction refuses with its
// own code (607 for a target, 606 for an input).
int Http::saveURLToFile(const char* url, const FileSpec* const out, const char* headers, Callback callback,
                        void* userData) {
  try {
    return saveUrlToFile(url, specAt(out), headers, callback, userData);
  } catch (...) {
    traceLine("[HttpImpl::saveURLToFile()] " + currentExceptionText(), kTraceLevelErrors);
    return kInternalErrorCode;
  }
}

int Http::postURLFromFile(const FileSpec* const in, const char* url, const char* headers, const FileSpec* const,
                          Callback callback, void* userData) {
  try {
    return postUrlFromFile(specAt(in), url, headers, callback, userData);
  } catch (...) {
    traceLine("[HttpImpl::postURLFromFile()] " + currentExceptionText(), kTraceLevelErrors);
    return kInternalErrorCode;
  }
}

int Http::putURLFromFile(const FileSpec* const in, const char* url, const char* headers, const FileSpec* const,
                         Callback callback, void* userData) {
  try {
    return putUrlFromFile(specAt(in), url, headers, callback, userData);
  } catch (...) {
    traceLine("[HttpImpl::putURLFromFile()] " + currentExceptionText(), kTraceLevelErrors);
    return kInternalErrorCode;
  }
}

}  // namespace Vexlink
}  // namespace vantrel
