// Nested initialisation of the library through its exported entry: the count
// goes up and down, the framework library starts with the first and stops
// with the last, and a terminate too many does nothing.
#include "StandInChecks.h"
#include "client/Entry.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/QORClient.h"

namespace {

using vantrel::kro::gen::MultiString;

TEST(InitialisationCount, NestedInitialisationsEndAtTheLastTerminate) {
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 1);
  EXPECT_EQ(standin::commonSymbolsLookup(), &standinLookup);

  standin::resetLookupCount();
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  EXPECT_EQ(standin::lookupCount(), 0) << "a second initialisation resolved something again";
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 1);
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 2);

  VexlinkHttpTerminate();
  EXPECT_TRUE(QORClientIsInitialized());
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 0);
  { MultiString stillUsable; }

  VexlinkHttpTerminate();
  EXPECT_FALSE(QORClientIsInitialized());
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 1);
  EXPECT_EQ(standin::coreErrorReferences(0), 0);
  EXPECT_EQ(standin::coreErrorReferences(1), 0);

  VexlinkHttpTerminate();
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 1);
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 0);
  EXPECT_THROW(MultiString afterTerminate, TYQException);
  EXPECT_EQ(standin::liveObjectsTotal(), 0) << standin::liveObjectsReport();
}

TEST(ModuleEntry, KeepsTheModuleHandleAndPath) {
  EXPECT_NE(vantrel::Vexlink::moduleHandle(), nullptr);
  EXPECT_NE(vantrel::Vexlink::modulePath().find("hostbridge_core_init_counts"), std::string::npos)
      << vantrel::Vexlink::modulePath();
}

}  // namespace
