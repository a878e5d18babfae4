// The first Http::create performs both one-time set-ups; later calls find
// them done and register nothing again.
#include <gtest/gtest.h>

#include "client/ClientTestSupport.h"
#include "client/Setup.h"
#include "client/setup/SetupChecks.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::httpLayerReady;
using vantrel::Vexlink::protocolEngineReady;

// Shows that creating the first object sets up both the protocol engine and the HTTP layer, and
// that later calls add no registrations. The counts are recorded after the first creation and
// compared again after a second object, more pumping and a proxy script change.
class FirstCreateTest : public HostTest {};

TEST_F(FirstCreateTest, FirstCreateSetsBothLayersUpAndLaterCallsFindThemDone) {
  // Holds only while nothing earlier in the same process has triggered a set-up, so tests that
  // create objects must not run before this one.
  EXPECT_FALSE(protocolEngineReady());
  EXPECT_FALSE(httpLayerReady());

  Http* http = Http::create();
  ASSERT_NE(http, nullptr);
  EXPECT_TRUE(protocolEngineReady());
  EXPECT_TRUE(httpLayerReady());
  expectEngineSetUp();
  expectHttpLayerSetUp();
  const EngineRegistrations first = engineRegistrations();

  http->deleteSoon();
  EXPECT_EQ(Http::pump(), 0);
  Http* second = Http::create();
  ASSERT_NE(second, nullptr);
  second->deleteSoon();
  Http::pump();
  Http::setProxyScriptURL("http://127.0.0.1:1/proxy.pac");
  const EngineRegistrations later = engineRegistrations();
  EXPECT_EQ(later.beforeFilters, first.beforeFilters);
  EXPECT_EQ(later.afterFilters, first.afterFilters);
  EXPECT_EQ(later.transferCodings, first.transferCodings);
  EXPECT_EQ(HttpImpl::proxyScriptURL, "http://127.0.0.1:1/proxy.pac");
  EXPECT_TRUE(HttpImpl::proxyScriptSpecifiedByUser);
  // A null URL clears the setting and also the mark that the user chose it.
  Http::setProxyScriptURL(nullptr);
  EXPECT_EQ(HttpImpl::proxyScriptURL, "");
  EXPECT_FALSE(HttpImpl::proxyScriptSpecifiedByUser);
}

TEST_F(FirstCreateTest, ExportedConstants) {
  EXPECT_EQ(HttpImpl::msecsToSleep, 5);
  EXPECT_EQ(HttpImpl::sixtiethsOfASecToSleep, 1ul);
}

}  // namespace
}  // namespace vexlink_test
