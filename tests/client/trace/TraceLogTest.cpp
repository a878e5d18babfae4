// The trace log seen by a host: which lines each level writes for a create,
// a status change and an error, their exact texts, and the level setter.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "client/ClientTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::engineTraceCallback;

class TraceLogTest : public HostTest {};

constexpr const char* kCreateLine = "[Http::Create()] Created Http object\n";
constexpr const char* kStatusLine = "[ProtocolComponentImpl::setStatus()]Connecting\n";
constexpr const char* kStopLine = "[ProtocolComponent::stop()] \n";
constexpr const char* kErrorLine = "][ERROR] 602Server stopped responding.\n";

TEST_F(TraceLogTest, EachLevelWritesItsLines) {
  struct Case {
    int level;
    bool errors;
    bool activity;
  };
  const Case cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const Case& c : cases) {
    TraceLevel level(c.level);
    TraceCapture trace;
    {
      CreatedHttp http;
      ASSERT_NE(http.get(), nullptr);
      http.state()->setStatus(ProtocolComponent::Connecting);
      http.state()->haltWithError("Server stopped responding.", 602);
    }
    const std::string text = trace.text();
    if (c.level == 1) {
      EXPECT_EQ(text, "") << "level 1 writes nothing, not even errors";
    }
    EXPECT_EQ(countOf(text, kErrorLine), c.errors ? 1u : 0u) << "level " << c.level << ":\n" << text;
    EXPECT_EQ(countOf(text, kCreateLine), c.activity ? 1u : 0u) << "level " << c.level;
    EXPECT_EQ(countOf(text, kStatusLine), c.activity ? 1u : 0u) << "level " << c.level;
    EXPECT_EQ(countOf(text, kStopLine) > 0, c.activity) << "level " << c.level;
  }
}

TEST_F(TraceLogTest, ErrorLineNamesTheObjectId) {
  TraceLevel level(2);
  CreatedHttp http;
  TraceCapture trace;
  http.state()->haltWithError("Server stopped responding.", 602);
  const std::string expected = "[ID: " + std::to_string(http.state()->id) + "][ERROR] 602Server stopped responding.\n";
  EXPECT_EQ(trace.text(), expected);
}

TEST_F(TraceLogTest, ErrorLineShowsTheGivenCodeAndTheStoredText) {
  TraceLevel level(2);
  CreatedHttp http;
  TraceCapture trace;
  http.state()->haltWithError("x", 200);
  const std::string expected =
      "[ID: " + std::to_string(http.state()->id) + "][ERROR] 200Invalid response code for error.\n";
  EXPECT_EQ(trace.text(), expected);
}

TEST_F(TraceLogTest, IdsOutsideTheTracedRangeAreWrittenAsZero) {
  TraceLevel level(2);
  CreatedHttp http;
  for (uint32_t id : {1000000u, 0u}) {
    http.state()->id = id;
    TraceCapture trace;
    http.state()->haltWithError("Host not found", 601);
    EXPECT_EQ(trace.text(), "[ID: 0][ERROR] 601Host not found.\n") << "id " << id;
  }
  http.state()->id = 999999;
  TraceCapture trace;
  http.state()->haltWithError("Host not found", 601);
  EXPECT_EQ(trace.text(), "[ID: 999999][ERROR] 601Host not found.\n");
}

TEST_F(TraceLogTest, UnchangedStatusStillWritesItsLine) {
  TraceLevel level(3);
  CreatedHttp http;
  http.state()->setStatus(ProtocolComponent::Connecting);
  http.state()->statusChanged = false;
  TraceCapture trace;
  http.state()->setStatus(ProtocolComponent::Connecting);
  EXPECT_EQ(trace.text(), kStatusLine);
  EXPECT_FALSE(http.state()->statusChanged);
}

TEST_F(TraceLogTest, EveryStatusHasItsName) {
  TraceLevel level(3);
  CreatedHttp http;
  const char* const names[] = {"Invalid",
                               "Idle",
                               "Connecting",
                               "Sending request",
                               "Awaiting response",
                               "Transferring head",
                               "Transferring responseData",
                               "Completed"};
  for (int status = 0; status <= 7; ++status) {
    TraceCapture trace;
    http.state()->setStatus(static_cast<ProtocolComponent::Status>(status));
    EXPECT_EQ(trace.text(), std::string("[ProtocolComponentImpl::setStatus()]") + names[status] + "\n");
  }
}

TEST_F(TraceLogTest, TraceModeOutsideOneToFourIsIgnored) {
  CreatedHttp http;
  http->setTraceMode(ProtocolComponent::TraceErrors);
  for (int mode : {0, 5, -1, 100}) {
    http->setTraceMode(static_cast<ProtocolComponent::TraceMode>(mode));
    EXPECT_EQ(http->getTraceMode(), ProtocolComponent::TraceErrors) << "mode " << mode;
  }
  http->setTraceMode(ProtocolComponent::TraceSilent);
  EXPECT_EQ(http->getTraceMode(), ProtocolComponent::TraceSilent);
}

TEST_F(TraceLogTest, LevelIsSharedByAllObjects) {
  CreatedHttp first;
  CreatedHttp second;
  first->setTraceMode(ProtocolComponent::TraceActivity);
  EXPECT_EQ(second->getTraceMode(), ProtocolComponent::TraceActivity);
  EXPECT_EQ(&first->getTraceLog(), &second->getTraceLog());
  first->setTraceMode(ProtocolComponent::TraceSilent);
}

TEST_F(TraceLogTest, LifeCycleLinesAreBarePrefixes) {
  TraceLevel level(3);
  CreatedHttp http;
  TraceCapture trace;
  http->setTimeout(10);
  http->setCallback(nullptr, nullptr, 0);
  http->reset();
  http->deleteSoon();
  const std::string text = trace.text();
  for (const char* line : {"[ProtocolComponent::setTimeout()] \n", "[ProtocolComponent::setCallback()] \n",
                           "[HttpImpl::reset()] \n", "[ProtocolComponent::reset()] \n", "[Http::deleteSoon()] \n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from:\n" << text;
  }
}

TEST_F(TraceLogTest, CaughtExceptionsAreTracedWithTheOperationPrefix) {
  TraceLevel level(2);
  CreatedHttp http;
  TraceCapture trace;
  http->addRequestData(nullptr, 0, ProtocolComponent::ConsumeRequestData);
  EXPECT_EQ(trace.text(), "[ProtocolComponent::addRequestData()] Invalid request data.\n");
}

int callEngineTrace(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = engineTraceCallback(format, arguments);
  va_end(arguments);
  return result;
}

TEST_F(TraceLogTest, EngineMessagesOnlyAtLevelFourAfterCapture) {
  CreatedHttp http;
  {
    TraceLevel level(3);
    TraceCapture trace;
    EXPECT_EQ(callEngineTrace("net %d", 7), 0);
    EXPECT_EQ(trace.text(), "");
  }
  TraceLevel level(4);
  http->getTraceLog();
  TraceCapture trace;
  EXPECT_EQ(callEngineTrace("net %d", 7), 5);
  EXPECT_EQ(trace.text(), "net 7") << "appended without a line end";
}

TEST_F(TraceLogTest, EngineMessagesAreCutAt2047Characters) {
  CreatedHttp http;
  TraceLevel level(4);
  http->getTraceLog();
  const std::string longText(5000, 'x');
  TraceCapture trace;
  callEngineTrace("%s", longText.c_str());
  EXPECT_EQ(trace.text().size(), 2047u);
}

}  // namespace
}  // namespace vexlink_test
