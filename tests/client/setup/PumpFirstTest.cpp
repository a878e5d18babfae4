// Http::pump before any object exists sets the HTTP layer up (not the
// protocol engine, which waits for the first protocol component) and
// answers 0.
#include <gtest/gtest.h>

#include "client/ClientTestSupport.h"
#include "client/Setup.h"
#include "client/setup/SetupChecks.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::httpLayerReady;
using vantrel::Vexlink::protocolEngineReady;

class PumpFirstTest : public HostTest {};

TEST_F(PumpFirstTest, PumpWithoutObjectsSetsTheHttpLayerUpAndAnswersZero) {
  EXPECT_EQ(Http::pump(), 0);
  EXPECT_TRUE(httpLayerReady());
  EXPECT_FALSE(protocolEngineReady());
  expectHttpLayerSetUp();

  CreatedHttp http;
  ASSERT_NE(http.get(), nullptr);
  EXPECT_TRUE(protocolEngineReady());
  expectEngineSetUp();
  EXPECT_EQ(Http::pump(), 1) << "an idle object is live";
}

}  // namespace
}  // namespace vexlink_test
