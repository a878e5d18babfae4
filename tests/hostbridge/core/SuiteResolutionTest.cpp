// Suites are resolved again when the host's unregister counter changes and
// after a terminate and a new initialisation, and the value wrappers use the
// procedures of the latest resolution (no stale pointers).
#include "StandInChecks.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/QORClient.h"

namespace {

using vantrel::kro::gen::MultiString;
using vantrel::kro::gen::String;

// Gives each test a freshly initialised client, so no suite is carried over from the test before
// it.
class SuiteResolution : public StandInTest {
 protected:
  void SetUp() override { ASSERT_TRUE(QORClientInitialize(&standinLookup)); }
  void TearDown() override {
    // The terminate comes first, then the host gets its original procedures back for the next
    // test. The base TearDown must be called by hand, as this override hides it; without the call,
    // leaked host objects would go unnoticed.
    QORClientTerminate();
    standin::restoreProcedures();
    StandInTest::TearDown();
  }
};

// Ignores the handle and answers a length that no text here has, so the result shows which
// procedure was called.
std::size_t fakeLength(QORHandle) { return 4242; }

// Replaces a procedure the way a host re-registers an interface.
void replaceProcedure(const char* suite, const char* selector, const char* procType, void* proc) {
  auto registerProc = reinterpret_cast<QORRegisterProcAddress>(
      standinLookup("QOR", "QORRegisterProcAddress", "QORRegisterProcAddress"));
  ASSERT_EQ(registerProc(suite, selector, procType, proc), 1);
}

TEST_F(SuiteResolution, UnchangedCounterLooksNothingUp) {
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  // The call above may have resolved the suite; clearing the count here leaves only the lookups of
  // the second request.
  standin::resetLookupCount();
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  EXPECT_EQ(standin::lookupCount(), 0);
}

TEST_F(SuiteResolution, ChangedCounterLooksUpEveryProcedureAgain) {
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  standin::bumpUnregisterCounter();
  standin::resetLookupCount();
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  // The number of procedures in this suite: it has to change with the suite's table. The 5 below
  // is the same for Mutex, which is looked up only when it is itself requested.
  EXPECT_EQ(standin::lookupCount(), 81);
  standin::resetLookupCount();
  ASSERT_NE(QORGetSuite(QORSuiteId::Mutex), nullptr);
  EXPECT_EQ(standin::lookupCount(), 5);
}

TEST_F(SuiteResolution, WrappersUseTheProceduresOfTheLatestResolution) {
  String<char> s("abc");
  EXPECT_EQ(s.Length(), 3u);
  replaceProcedure("GenStringInterface", "StringLength", "StringLengthProc", reinterpret_cast<void*>(&fakeLength));
  // Registering alone does not reach a resolved suite; the changed counter makes the next call
  // look it up again. The same string object then answers 4242 instead of 3, so the wrapper keeps
  // no procedure pointer of its own.
  standin::bumpUnregisterCounter();
  EXPECT_EQ(s.Length(), 4242u);
  standin::restoreProcedures();
  standin::bumpUnregisterCounter();
  EXPECT_EQ(s.Length(), 3u);
}

TEST_F(SuiteResolution, NewInitialisationResolvesAgainWithTheCounterUnchanged) {
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  { String<char> used("x"); }
  // Balanced by the initialisation below, so the terminate in TearDown still has one to end.
  QORClientTerminate();
  EXPECT_EQ(QORGetSuite(QORSuiteId::GenString), nullptr);
  EXPECT_THROW(String<char>("after terminate"), TYQException);

  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  standin::resetLookupCount();
  ASSERT_NE(QORGetSuite(QORSuiteId::GenString), nullptr);
  EXPECT_EQ(standin::lookupCount(), 81) << "the suite of the previous initialisation was reused";
  EXPECT_STREQ(String<char>("again").CStr(), "again");
}

TEST_F(SuiteResolution, UnregisteredInterfaceFailsUntilItIsBack) {
  auto unregister = reinterpret_cast<QORUnregisterInterface>(
      standinLookup("QOR", "QORUnregisterInterface", "QORUnregisterInterface"));
  { MultiString before; }
  // No counter bump follows, unlike in the replacement test: the unregister itself has to make the
  // resolved suite stale. The wrapper then throws a host error, whereas after a terminate it
  // throws TYQException.
  ASSERT_EQ(unregister("MultiStringInterface"), 1);
  // The start-up suites are resolved, so a missing procedure is a host error.
  EXPECT_THROW(MultiString gone, QOR_T_NMT::CQORError);
  standin::restoreProcedures();
  standin::bumpUnregisterCounter();
  MultiString back;
  EXPECT_TRUE(back.Empty());
}

}  // namespace
