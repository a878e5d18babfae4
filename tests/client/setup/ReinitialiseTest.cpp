// The set-ups outlive the host's initialisation count: after the count
// returns to 0 and the host binds again, objects are made without a new
// set-up.
#include <gtest/gtest.h>

#include "client/ClientTestSupport.h"
#include "client/Setup.h"
#include "client/setup/SetupChecks.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::httpLayerReady;
using vantrel::Vexlink::protocolEngineReady;

TEST(ReinitialiseTest, CreateWorksAfterTerminateAndInitialiseWithoutNewSetUp) {
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  {
    CreatedHttp http;
    ASSERT_NE(http.get(), nullptr);
  }
  const EngineRegistrations first = engineRegistrations();
  VexlinkHttpTerminate();
  EXPECT_TRUE(protocolEngineReady());
  EXPECT_TRUE(httpLayerReady());

  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  {
    CreatedHttp http;
    ASSERT_NE(http.get(), nullptr);
    EXPECT_EQ(http->getStatus(), ProtocolComponent::Idle);
  }
  const EngineRegistrations later = engineRegistrations();
  EXPECT_EQ(later.beforeFilters, first.beforeFilters);
  EXPECT_EQ(later.afterFilters, first.afterFilters);
  EXPECT_EQ(later.transferCodings, first.transferCodings);
  VexlinkHttpTerminate();
}

}  // namespace
}  // namespace vexlink_test
