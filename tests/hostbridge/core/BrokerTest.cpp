// The broker client while bound to the host: every suite resolves, a missing
// procedure is a host error, per-instance methods are resolved through the
// container, host errors are translated, and purge clients reach the cache.
#include <new>

#include "StandInChecks.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/QORClient.h"
#include "hostbridge/QORLazy.h"

namespace {

using QOR_T_NMT::CQORError;

class Broker : public StandInTest {
 protected:
  // A failed assertion in SetUp keeps the test body from running against an unbound client.
  void SetUp() override { ASSERT_TRUE(QORClientInitialize(&standinLookup)); }
  void TearDown() override {
    QORClientTerminate();
    standin::restoreProcedures();
    standin::clearInstanceMethods();
    standin::bumpUnregisterCounter();
    StandInTest::TearDown();
  }
};

TEST_F(Broker, EverySuiteResolves) {
  for (int i = 0; i < static_cast<int>(QORSuiteId::Count); ++i) {
    const auto id = static_cast<QORSuiteId>(i);
    const QORSuite* suite = QORGetSuite(id);
    ASSERT_NE(suite, nullptr) << qorSuiteTable(id).name;
    for (std::size_t slot = 0; slot < qorSuiteTable(id).count; ++slot) {
      EXPECT_NE(suite->slots[slot], nullptr) << qorSuiteTable(id).name << " slot " << slot;
    }
  }
  EXPECT_TRUE(standin::procTypeMismatches().empty()) << mismatchReport();
}

TEST_F(Broker, SecondInitialisationLooksNothingUp) {
  // SetUp has already initialised the client, so the counter is cleared to count only the second
  // call.
  standin::resetLookupCount();
  EXPECT_TRUE(QORClientInitialize(&standinLookup));
  EXPECT_EQ(standin::lookupCount(), 0);
}

TEST_F(Broker, MissingProcedureWhileInitialisedIsAHostError) {
  standin::hideProcedure("MutexInterface", "MutexCastToInt");
  standin::bumpUnregisterCounter();
  EXPECT_THROW(QORGetSuite(QORSuiteId::Mutex), CQORError);
  // The generated wrapper needs the same suite, so constructing one fails with the same error.
  EXPECT_THROW(vantrel::kro::gen::Mutex m(0), CQORError);
  standin::restoreProcedures();
  EXPECT_NE(QORGetSuite(QORSuiteId::Mutex), nullptr);  // the next call tries again
}

TEST_F(Broker, MissingErrorProcedureStillGivesAnError) {
  // Resolving the error suite itself fails: the exception has no host object.
  standin::hideProcedure("QORErrorInterface", "GetErrorInfo");
  standin::bumpUnregisterCounter();
  try {
    QORGetSuite(QORSuiteId::QORError);
    FAIL() << "no exception";
  } catch (const CQORError& e) {
    // Without the error suite there is no host object to ask for a message, so what() falls back
    // to a fixed text.
    EXPECT_TRUE(e.IsNull());
    EXPECT_STREQ(e.what(), "Invalid CQORError");
  }
}

// An invented address: the tests compare it and do not call it.
void* const kGetSizeProc = reinterpret_cast<void*>(0x1234);
// Only its address matters, as the identity of an instance.
int gInstance = 0;

TEST_F(Broker, ResolvesRegisteredInstanceMethods) {
  standin::registerInstanceMethod(&gInstance, "GetSize", "QORSizedDataStoreGetSizeProc", kGetSizeProc);
  void* out[1] = {};
  EXPECT_TRUE(resolveSizedDataStoreMethods(&gInstance, true, out));
  EXPECT_EQ(out[0], kGetSizeProc);
  // One atom is made for the method name and one for its type name; a count of zero shows neither
  // leaked.
  EXPECT_EQ(standin::liveObjects(standin::Kind::Atom), 0);  // both atoms dropped
}

TEST_F(Broker, MissingRequiredMethodAnswersFalse) {
  // Starts out non-null to show that a failed lookup clears the slot instead of leaving a stale
  // pointer.
  void* out[1] = {kGetSizeProc};
  EXPECT_FALSE(resolveSizedDataStoreMethods(&gInstance, true, out));
  EXPECT_EQ(out[0], nullptr);
  // The same absent method is no failure when it is optional.
  EXPECT_TRUE(resolveSizedDataStoreMethods(&gInstance, false, out));
  // With zero methods asked for, none can be missing, so the answer is true even though they are
  // required.
  EXPECT_TRUE(resolveMethods(nullptr, 0, &gInstance, true, out));
}

TEST_F(Broker, GetMethodErrorsAreTranslated) {
  void* out[1] = {};
  // This message is turned into std::bad_alloc, whereas the other error below arrives as a
  // CQORError that keeps its text and component.
  standin::injectGetMethodError("out of memory", "TYQ", 1);
  EXPECT_THROW(resolveSizedDataStoreMethods(&gInstance, true, out), std::bad_alloc);
  standin::injectGetMethodError("no such method", "TYQ", 2);
  try {
    resolveSizedDataStoreMethods(&gInstance, true, out);
    FAIL() << "no exception";
  } catch (const CQORError& e) {
    EXPECT_STREQ(e.what(), "no such method");
    EXPECT_EQ(e.Component(), "TYQ");
  }
  // The atoms must be released on the exception paths too.
  EXPECT_EQ(standin::liveObjects(standin::Kind::Atom), 0);
}

TEST_F(Broker, AtomThatCannotBeMadeIsOutOfMemory) {
  void* out[1] = {};
  // The first atom fails, or the second after the first was made.
  for (int madeFirst = 0; madeFirst <= 1; ++madeFirst) {
    standin::failNextAtoms(1, madeFirst);
    EXPECT_THROW(resolveSizedDataStoreMethods(&gInstance, true, out), std::bad_alloc) << madeFirst;
    standin::failNextAtoms(0);
    // In the second round one atom already existed when the other failed, and it has to be dropped
    // before the exception leaves.
    EXPECT_EQ(standin::liveObjects(standin::Kind::Atom), 0) << madeFirst;
  }
}

TEST_F(Broker, MethodTableIsMadeOncePerInstanceAndDeletedAtTerminate) {
  standin::registerInstanceMethod(&gInstance, "GetSize", "QORSizedDataStoreGetSizeProc", kGetSizeProc);
  QOR_T_NMT::TDelVTabList<QOR_T_NMT::_t_QORSizedDataStoreInterface> tables;
  QOR_T_NMT::QORVTabGeneric* table = tables.tableFor(&gInstance, true);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->methods[0], kGetSizeProc);
  // The second request returns the stored table instead of building another.
  EXPECT_EQ(tables.tableFor(&gInstance, true), table);
  int other = 0;
  // Nothing is registered for this instance, so it gets no table and the list still counts one.
  EXPECT_EQ(tables.tableFor(&other, true), nullptr);
  EXPECT_EQ(tables.tables().count, 1);
  tables.terminate();
  EXPECT_EQ(tables.tables().count, 0);
}

int gPurges = 0;
class CountingPurge : public QOR_T_NMT::QORPurgeClient {
 public:
  void purge() override { ++gPurges; }
};

TEST_F(Broker, PurgeClientIsRegisteredWithTheHostCache) {
  // SetUp initialised the client before any purge client existed. Terminating first lets the next
  // initialisation happen with one alive.
  QORClientTerminate();
  gPurges = 0;
  {
    CountingPurge client;
    ASSERT_TRUE(QORClientInitialize(&standinLookup));
    EXPECT_EQ(standin::purgeCallbacksRegistered(), 1);
    // Terminating withdraws the callback from the host cache and purges the client once.
    QORClientTerminate();
    EXPECT_EQ(standin::purgeCallbacksRegistered(), 0);
    EXPECT_EQ(gPurges, 1);
  }
  // The purge client has been destroyed by now, so initialising again registers no callback.
  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  EXPECT_EQ(standin::purgeCallbacksRegistered(), 0);
}

}  // namespace
