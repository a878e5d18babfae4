// The tear-down at unload: it runs in order, leaves objects still live
// alone, calls the host only while the host is bound, and may run again
// (the library's own destructor runs it at exit) without harm.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/ClientTestSupport.h"
#include "client/LiveObjects.h"
#include "client/Setup.h"
#include "engine/HTLib.h"
#include "hostframework/Control.h"

namespace vexlink_test {
namespace {

using standin::Kind;
using vantrel::Vexlink::tearDownLibrary;

// Objects a host never handed back; kept reachable so that they are not
// counted as leaks.
Http* gLive = nullptr;
Http* gScheduled = nullptr;

TEST(UnloadTest, ExitWhileBoundWithObjectsLeftRunsTheTearDown) {
  EXPECT_EXIT(
      {
        if (VexlinkHttpInitialize(&standinLookup) != 1) std::exit(2);
        gLive = Http::create();
        gScheduled = Http::create();
        if (gLive == nullptr || gScheduled == nullptr) std::exit(3);
        gScheduled->deleteSoon();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(UnloadTest, TearDownAfterTerminateMakesNoHostCall) {
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  gLive = Http::create();
  gScheduled = Http::create();
  ASSERT_NE(gLive, nullptr);
  ASSERT_NE(gScheduled, nullptr);
  gScheduled->deleteSoon();
  VexlinkHttpTerminate();
  const long buffers = standin::liveObjects(Kind::MultiString);
  const long mutexes = standin::liveObjects(Kind::Mutex);

  tearDownLibrary();
  EXPECT_EQ(standin::liveObjects(Kind::MultiString), buffers);
  EXPECT_EQ(standin::liveObjects(Kind::Mutex), mutexes);
  EXPECT_FALSE(HTLib_isInitialized());
  EXPECT_EQ(vantrel::Vexlink::liveObjectCount(), 0u);
  EXPECT_EQ(gLive->getTimeout(), -1) << "an object still live at unload is not destroyed";
  tearDownLibrary();
}

}  // namespace
}  // namespace vexlink_test
