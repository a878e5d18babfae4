// Test-host helpers for transactions: a pump loop that runs at the speed of
// the connection (as the command-line host does), a host callback that hashes
// the body as it arrives, and small readers of nginx's access log.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/ClientTestSupport.h"
#include "client/Sha256.h"

namespace vexlink_test {

// Pumps until the object completes; false when deadlineMs passed first
// (the test then fails instead of hanging).
inline bool pumpUntilComplete(Http* http, int deadlineMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  unsigned lastDownloaded = 0;
  ProtocolComponent::Status lastStatus = http->getStatus();
  while (!http->isComplete()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Http::pump();
    const unsigned downloaded = http->getContentDownloaded();
    const ProtocolComponent::Status status = http->getStatus();
    if (downloaded == lastDownloaded && status == lastStatus)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    lastDownloaded = downloaded;
    lastStatus = status;
  }
  return true;
}

// A host callback that takes the body out of the response as it arrives and
// hashes it, so that a large body is never held whole.
struct BodyDrain {
  Sha256 hash;
  std::size_t bytes = 0;
  std::string prefix;  // the first bytes, for messages
  static void callback(ProtocolComponent* component, void* self) {
    auto* drain = static_cast<BodyDrain*>(self);
    vantrel::kro::gen::MultiString& data = component->getResponse();
    while (!data.Empty()) {
      const std::size_t length = data.TopLength();
      if (drain->prefix.size() < 64) drain->prefix.append(data.Peek(), std::min<std::size_t>(length, 64));
      drain->hash.add(data.Peek(), length);
      drain->bytes += length;
      data.Pop();
    }
  }
};

// The whole response body collected so far.
inline std::string bodyOf(Http* http) {
  const char* data = http->getData();
  return data != nullptr ? std::string(data, http->getResponse().Length()) : std::string();
}

inline std::string sha256Of(const std::string& bytes) {
  Sha256 h;
  h.add(bytes.data(), bytes.size());
  return h.hex();
}

}  // namespace vexlink_test
