// An incomplete host is refused: initialisation answers 0, nothing is counted
// and nothing of the host is held (no core-error reference, no suite); a
// later initialisation with the complete host succeeds.
#include "StandInChecks.h"
#include "client/Entry.h"
#include "hostbridge/QORClient.h"

namespace {

// Names one procedure by suite and selector, the pair that hideProcedure takes.
struct Missing {
  const char* suite;
  const char* selector;
};

// Every bootstrap procedure, and one procedure of each start-up suite.
const Missing kMissing[] = {
    {"QOR", "QORRegisterProcAddress"},      {"QOR", "QORReportError"},
    {"QOR", "QORUnregisterInterface"},      {"QOR", "QORGetUnregisterCountAddr"},
    {"QOR", "QORIsMultiThreaded"},          {"QORContainerInterface", "NewFullContainer"},
    {"QORContainerInterface", "GetMethod"}, {"QORErrorInterface", "GetErrorInfo"},
    {"QORErrorInterface", "Release"},       {"QORStringInterface", "AddRef"},
    {"QORMemoryInterface", "Free"},
};

// Checks the state a refused initialisation must leave. It expects no framework start in the whole
// process so far, so it cannot follow a successful initialisation in the same run.
void expectNothingHeld(const std::string& what) {
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 0) << what;
  EXPECT_FALSE(QORClientIsInitialized()) << what;
  EXPECT_EQ(standin::coreErrorReferences(0), 0) << what;
  EXPECT_EQ(standin::coreErrorReferences(1), 0) << what;
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), 0) << what;
  EXPECT_EQ(QORGetSuite(QORSuiteId::QORError), nullptr) << what;
  EXPECT_EQ(standin::liveObjectsTotal(), 0) << what << ": " << standin::liveObjectsReport();
  // Called last, after the state left by the refusal itself has been checked.
  VexlinkHttpTerminate();  // owed nothing: does nothing
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 0) << what;
}

TEST(IncompleteHost, NullLookupIsRefused) {
  EXPECT_EQ(VexlinkHttpInitialize(nullptr), 0);
  expectNothingHeld("null lookup");
}

TEST(IncompleteHost, MissingProcedureIsRefusedAndNothingIsHeld) {
  for (const Missing& m : kMissing) {
    const std::string what = std::string(m.suite) + "." + m.selector + " missing";
    standin::hideProcedure(m.suite, m.selector);
    EXPECT_EQ(VexlinkHttpInitialize(&standinLookup), 0) << what;
    // Restored before the checks, so that each round hides exactly one procedure.
    standin::restoreProcedures();
    expectNothingHeld(what);
  }
}

TEST(IncompleteHost, MissingCoreErrorZeroIsRefused) {
  standin::setCoreErrorAvailable(0, false);
  EXPECT_EQ(VexlinkHttpInitialize(&standinLookup), 0);
  // Made available again at once, so that later tests find a complete host.
  standin::setCoreErrorAvailable(0, true);
  expectNothingHeld("core error 0 missing");
}

// Has to run after the tests that use expectNothingHeld when they share a process, because it
// really starts the framework library.
TEST(IncompleteHost, LaterCompleteInitialisationSucceeds) {
  standin::hideProcedure("QOR", "QORIsMultiThreaded");
  // Fatal, because a success here would turn the next call into a nested initialisation and the
  // count below would be 2.
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 0);
  standin::restoreProcedures();
  ASSERT_EQ(VexlinkHttpInitialize(&standinLookup), 1);
  EXPECT_EQ(vantrel::Vexlink::initialisationCount(), 1);
  // A bound client holds one reference to each of the two core errors; a refused start that had
  // kept one would make this 2.
  EXPECT_EQ(standin::coreErrorReferences(0), 1);
  EXPECT_EQ(standin::coreErrorReferences(1), 1);
  VexlinkHttpTerminate();
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 1);
  EXPECT_EQ(standin::coreErrorReferences(0), 0);
  EXPECT_FALSE(QORClientIsInitialized());
}

}  // namespace
