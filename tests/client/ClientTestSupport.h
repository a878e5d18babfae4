// Shared by the client and proxy tests: binding to the host framework
// stand-in for a test, reading what the trace log gained, and handing test
// objects back to the component the way a host does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "client/ProtocolComponentImpl.h"
#include "client/TraceLog.h"
#include "client/VexlinkHttp.h"
#include "hostframework/StandIn.h"

namespace vexlink_test {

using vantrel::Vexlink::Http;
using vantrel::Vexlink::HttpImpl;
using vantrel::Vexlink::ProtocolComponent;
using vantrel::Vexlink::ProtocolComponentImpl;

// Binds the host for each test and lets it go afterwards.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1); }
  void TearDown() override { VexlinkHttpTerminate(); }
};

// The whole trace log so far.
inline std::string traceText() {
  std::ostrstream& log = vantrel::Vexlink::traceStream();
  std::string text(log.str(), static_cast<std::size_t>(log.pcount()));
  log.freeze(false);
  return text;
}

// What the trace log gains from construction on.
class TraceCapture {
 public:
  TraceCapture() : start_(traceText().size()) {}
  std::string text() const { return traceText().substr(start_); }

 private:
  std::size_t start_;
};

// Sets the process-wide trace level for one scope.
class TraceLevel {
 public:
  explicit TraceLevel(int level) : saved_(vantrel::Vexlink::traceLevel()) { vantrel::Vexlink::setTraceLevel(level); }
  ~TraceLevel() { vantrel::Vexlink::setTraceLevel(saved_); }
  TraceLevel(const TraceLevel&) = delete;
  TraceLevel& operator=(const TraceLevel&) = delete;

 private:
  int saved_;
};

// A created object, handed back with deleteSoon and destroyed by a pump
// when the scope ends (as a host does it).
class CreatedHttp {
 public:
  CreatedHttp() : http_(Http::create()) {}
  ~CreatedHttp() {
    if (http_ != nullptr) {
      http_->deleteSoon();
      Http::pump();
    }
  }
  CreatedHttp(const CreatedHttp&) = delete;
  CreatedHttp& operator=(const CreatedHttp&) = delete;

  Http* get() const { return http_; }
  Http* operator->() const { return http_; }
  ProtocolComponentImpl* state() const { return ProtocolComponentImpl::getProtocolComponentImpl(http_); }

 private:
  Http* http_;
};

inline std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

}  // namespace vexlink_test
