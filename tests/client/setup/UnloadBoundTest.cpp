// The tear-down while the host is still bound deletes the host objects the
// set-ups made: the empty byte buffer and the set-up mutexes.
#include <gtest/gtest.h>

#include "client/ClientTestSupport.h"
#include "client/Setup.h"
#include "engine/HTLib.h"
#include "hostframework/Control.h"

namespace vexlink_test {
namespace {

using standin::Kind;

TEST(UnloadBoundTest, TearDownWhileBoundDeletesTheSetUpHostObjects) {
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  {
    CreatedHttp http;
    ASSERT_NE(http.get(), nullptr);
  }
  Http::setProxyScriptURL("");
  const long buffers = standin::liveObjects(Kind::MultiString);
  const long mutexes = standin::liveObjects(Kind::Mutex);
  ASSERT_GE(mutexes, 2) << "the set-up mutex and setProxyScriptURL's";

  vantrel::Vexlink::tearDownLibrary();
  EXPECT_EQ(standin::liveObjects(Kind::MultiString), buffers - 1);
  EXPECT_EQ(standin::liveObjects(Kind::Mutex), mutexes - 2);
  EXPECT_FALSE(HTLib_isInitialized());
  EXPECT_FALSE(vantrel::Vexlink::protocolEngineReady());
  EXPECT_FALSE(vantrel::Vexlink::httpLayerReady());
  VexlinkHttpTerminate();
}

}  // namespace
}  // namespace vexlink_test
