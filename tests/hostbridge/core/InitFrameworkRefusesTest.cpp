// When the framework library's CommonSymbolsInitialize refuses, the first
// initialisation fails as a whole: it answers 0, the count stays 0, the broker
// client lets go of the host, and no terminate is owed.
#include "StandInChecks.h"
#include "client/Entry.h"
#include "hostbridge/QORClient.h"

namespace {

TEST(FrameworkRefuses, FailedFrameworkStartIsUndone) {
  standin::setCommonSymbolsInitializeResult(false);
  EXPECT_EQ(VexlinkHttpInitialize(&standinLookup), 0);
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 1);
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 0);
  EXPECT_FALSE(QORClientIsInitialized());
  EXPECT_EQ(standin::coreErrorReferences(0), 0);
  VexlinkHttpTerminate();
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 0);

  // Retrying is a first initialisation again, not a nested one.
  EXPECT_EQ(VexlinkHttpInitialize(&standinLookup), 0);
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 2);

  standin::setCommonSymbolsInitializeResult(true);
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 3);
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 1);
  VexlinkHttpTerminate();
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 1);
  EXPECT_EQ(standin::liveObjectsTotal(), 0) << standin::liveObjectsReport();
}

}  // namespace
