// The state operations behind every transaction: haltWithError and the
// component error codes, request data and its disposition, and the object's
// own proxy with the engine's process-wide proxy lists.
#include <gtest/gtest.h>

#include <string>

#include "client/ClientTestSupport.h"
#include "engine/HTMemory.h"
#include "engine/HTProxy.h"

namespace vexlink_test {
namespace {

// Puts an object into a chosen condition, calls one state operation and checks the result in the
// public getters and in the private fields, without sending anything. The proxy cases look at two
// places: the object's own proxyInUse and the engine's lists, read through engineProxyFor. Those
// lists belong to the process and not to an object, so each proxy case empties them before it
// ends; otherwise the next test would start with a proxy set.
class StateTest : public HostTest {};

// The engine's proxy for an address, "" when none.
std::string engineProxyFor(const char* url) {
  char* found = HTProxy_find(url);
  std::string text = found != nullptr ? found : "";
  // The found string is the caller's to free, so it is copied into text first. When there is no
  // proxy, null is passed here.
  HTMemory_free(found);
  return text;
}

TEST_F(StateTest, HaltWithErrorStoresCodeAndNormalisedText) {
  struct Case {
    const char* name;
    int priorCode;
    const char* priorText;
    const char* message;
    int code;
    int storedCode;
    const char* storedText;
  };
  const Case cases[] = {
      {"component code with line end", 0, "", "Bad\r\n", 650, 650, "Bad."},
      {"code below 300", 0, "", "x", 200, 605, "Invalid response code for error."},
      {"HTTP error keeps code and text", 401, "Unauthorized", "y", 404, 401, "Unauthorized."},
      {"text already ending in a full stop", 0, "", "Server stopped responding.", 602, 602,
       "Server stopped responding."},
      {"601 gets its full stop", 0, "", "Host not found", 601, 601, "Host not found."},
      {"only line ends", 0, "", "\r\n\n", 603, 603, ""},
      {"code 600 is a component code", 200, "OK", "Edge", 600, 600, "Edge."},
      {"code 599 is an HTTP code", 500, "Server Error\r\n", "z", 599, 500, "Server Error."},
  };
  for (const Case& c : cases) {
    CreatedHttp http;
    ProtocolComponentImpl* state = http.state();
    state->responseCode = c.priorCode;
    state->responseText = c.priorText;
    state->setStatus(ProtocolComponent::AwaitingResponse);
    state->haltWithError(c.message, c.code);
    EXPECT_EQ(http->getResponseCode(), c.storedCode) << c.name;
    EXPECT_STREQ(http->getResponseString(), c.storedText) << c.name;
    EXPECT_TRUE(http->isComplete()) << c.name << ": the object is stopped";
  }
}

TEST_F(StateTest, HaltWithErrorDropsTheRequestOfAWaitingObject) {
  CreatedHttp http;
  // SendingRequest is a waiting status, so halting has a request to drop.
  http.state()->setStatus(ProtocolComponent::SendingRequest);
  http.state()->haltWithError("Server in not receiving data.", 602);
  EXPECT_EQ(http.state()->request, nullptr);
  EXPECT_EQ(http->getStatus(), ProtocolComponent::Completed);
}

TEST_F(StateTest, ZeroOrNullRequestDataChangesNothing) {
  CreatedHttp http;
  http->addRequestData("abc", 3, ProtocolComponent::ConsumeRequestData);
  // Both refused calls ask for KeepRequestData, unlike the accepted one, so a disposition changed
  // by mistake would show.
  http->addRequestData("xyz", 0, ProtocolComponent::KeepRequestData);
  http->addRequestData(nullptr, 5, ProtocolComponent::KeepRequestData);
  EXPECT_EQ(http->getRequestData().Length(), 3u);
  EXPECT_EQ(http.state()->disposition, ProtocolComponent::ConsumeRequestData);
  EXPECT_EQ(http->getResponseCode(), 0) << "the transaction goes on";
  EXPECT_FALSE(http->isComplete());
}

TEST_F(StateTest, RequestDataIsAppendedInOrder) {
  CreatedHttp http;
  http->addRequestData("ab", 2, ProtocolComponent::KeepRequestData);
  vantrel::kro::gen::MultiString more("cde", 3, 0);
  http->addRequestData(more, ProtocolComponent::KeepRequestData);
  http->addRequestData(vantrel::kro::gen::MultiString(), ProtocolComponent::KeepRequestData);
  const auto& data = http->getRequestData();
  ASSERT_EQ(data.Length(), 5u);
  char bytes[5];
  // Copies across the block boundary into a buffer without a terminator, which is why the length
  // is given again when the string is made.
  EXPECT_EQ(data.Subset(0, 5, bytes), 5u);
  EXPECT_EQ(std::string(bytes, 5), "abcde");
  EXPECT_EQ(http.state()->disposition, ProtocolComponent::KeepRequestData);
}

TEST_F(StateTest, SwitchingFromKeepToConsumeCompactsAtTheSentOffset) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  http->addRequestData("0123", 4, ProtocolComponent::KeepRequestData);
  http->addRequestData("4567", 4, ProtocolComponent::KeepRequestData);
  // Six of the eight kept bytes count as sent, which falls inside the second block, "4567".
  // Joining both blocks lets the single offset 6 point at the next byte to send, '6'. Nothing is
  // cut off: 8 kept bytes and the 2 new ones give 10.
  state->sent = 6;
  http->addRequestData("89", 2, ProtocolComponent::ConsumeRequestData);
  EXPECT_EQ(state->blockOffset, 6u);
  EXPECT_EQ(state->disposition, ProtocolComponent::ConsumeRequestData);
  EXPECT_GE(http->getRequestData().TopLength(), 8u) << "what was kept is one block";
  EXPECT_EQ(http->getRequestData().Length(), 10u);
}

TEST_F(StateTest, GetProxyAnswersUserProxyElseProxyInUse) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  state->setTransientProxy("q:2", false, false);
  EXPECT_STREQ(http->getProxy(), "http://q:2");
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "http://q:2/");
  EXPECT_EQ(engineProxyFor("https://origin.test/"), "http://q:2/");

  http->setProxy("p:1");
  // The user proxy is answered as it was given, while proxyInUse holds it with the scheme.
  EXPECT_STREQ(http->getProxy(), "p:1");
  EXPECT_TRUE(state->hasUserProxy());
  state->setTransientProxy("q:2", false, false);
  EXPECT_EQ(state->proxyInUse, "http://p:1") << "the user proxy wins over a transaction's";

  http->setProxy("");
  EXPECT_FALSE(state->hasUserProxy());
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "");
}

TEST_F(StateTest, ProxyWithSchemeIsUsedAsGiven) {
  CreatedHttp http;
  http.state()->setTransientProxy("http://r:3", false, false);
  EXPECT_EQ(http.state()->proxyInUse, "http://r:3");
  http.state()->setTransientProxy("", false, false);
  EXPECT_EQ(http.state()->proxyInUse, "");
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "");
}

TEST_F(StateTest, DisabledProxiesLeaveTheEngineListsAlone) {
  CreatedHttp http;
  ProtocolComponentImpl* state = http.state();
  http->setProxy("p:1");
  // Takes the user proxy out of the engine's lists but keeps it in the object, which lets
  // enableProxies restore it below.
  http->disableProxies();
  EXPECT_FALSE(http->proxiesEnabled());
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "");
  state->setTransientProxy("q:2", false, false);
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "");
  EXPECT_EQ(state->proxyInUse, "");

  http->enableProxies();
  EXPECT_TRUE(http->proxiesEnabled());
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "http://p:1/") << "enabling puts the user proxy back";
  http->setProxy("");
}

TEST_F(StateTest, SetProxyWhileDisabledIsRememberedForLater) {
  CreatedHttp http;
  http->disableProxies();
  http->setProxy("later:8");
  // The getter answers the remembered proxy although the engine has none yet.
  EXPECT_STREQ(http->getProxy(), "later:8");
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "");
  http->enableProxies();
  EXPECT_EQ(engineProxyFor("http://origin.test/"), "http://later:8/");
  http->setProxy("");
}

}  // namespace
}  // namespace vexlink_test
