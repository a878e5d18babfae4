// Parsing the raw response the engine captures: the status line, the header
// block (RFC 9112 sections 4 and 5) and the body delimited by Content-Length,
// chunked transfer coding (section 7.1) or the end of the connection.
#include <mutex>

#include "client/ProtocolComponentImpl.h"
#include "hostbridge/NoCase.h"

namespace vantrel {
namespace Vexlink {

// Still to come: the status line parser.
void HttpImpl::parseStatusLine(const char*, int, int*) {}

// Still to come: the header block parser.
void HttpImpl::parseHeaders(const char*, int, int*) {}

// Still to come: cutting the header block into the header map.
void HttpImpl::setResponseHeaders(const char*) {}

// Still to come: deciding the transfer coding of the body.
void HttpImpl::determineIfTransferIsChunked(const char*, unsigned long) {}

const char* HttpImpl::getStatusLine() {
  std::lock_guard<Sync> hold(*this);
  return statusLine_.c_str();
}

const char* HttpImpl::getResponseHeaders() {
  std::lock_guard<Sync> hold(*this);
  return rawHeaders_.c_str();
}

// The first header, in the map's byte order of names, whose name matches
// ignoring case; "" when none does.
const char* HttpImpl::getResponseHeader(const char* name) {
  std::lock_guard<Sync> hold(*this);
  if (name != nullptr) {
    for (const auto& header : headerMap_) {
      if (equalsNoCase(header.first, name)) return header.second.c_str();
    }
  }
  return "";
}

unsigned HttpImpl::declaredContentLength() {
  std::lock_guard<Sync> hold(*this);
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(this);
  if (state == nullptr || state->status < TransferringResponseData) return 0;
  const uint64_t cached = cachedContentLength_ > 0 ? static_cast<uint64_t>(cachedContentLength_) : 0;
  const uint64_t length = state->status == Completed ? state->downloaded : cached;
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(length);
}

}  // namespace Vexlink
}  // namespace vantrel
