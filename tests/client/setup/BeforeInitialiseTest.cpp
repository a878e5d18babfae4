// A set-up that fails because the host is not bound yet is tried again in
// full by the next caller once it is.
#include <gtest/gtest.h>

#include "client/ClientTestSupport.h"
#include "client/Setup.h"
#include "client/setup/SetupChecks.h"

namespace vexlink_test {
namespace {

using vantrel::Vexlink::httpLayerReady;

TEST(BeforeInitialiseTest, FailedSetUpIsTriedAgainOnceTheHostIsBound) {
  TraceLevel level(2);
  TraceCapture trace;
  EXPECT_EQ(Http::pump(), 0);
  EXPECT_EQ(Http::create(), nullptr);
  EXPECT_FALSE(httpLayerReady());
  EXPECT_EQ(trace.text(),
            "[Http::pump()] Could not initialize library\n"
            "[Http::Create()] Could not initialize library\n");

  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  EXPECT_EQ(Http::pump(), 0);
  EXPECT_TRUE(httpLayerReady());
  expectHttpLayerSetUp();
  {
    CreatedHttp http;
    EXPECT_NE(http.get(), nullptr);
  }
  VexlinkHttpTerminate();
}

}  // namespace
}  // namespace vexlink_test
