// Before the first initialisation (and after a terminate) nothing of the host
// can be reached: suites answer null without reading the host's counter, the
// value wrappers throw TYQException "Init failed", and errors are empty.
#include "StandInChecks.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/QORClient.h"

namespace {

using namespace vantrel::kro::gen;

void expectNothingReachable(const char* when) {
  for (int i = 0; i < static_cast<int>(QORSuiteId::Count); ++i) {
    EXPECT_EQ(QORGetSuite(static_cast<QORSuiteId>(i)), nullptr) << when;
  }
  EXPECT_EQ(QORLookupProcedure("GenStringInterface", "StringCStr", "StringCStrProc"), nullptr) << when;
  try {
    MultiString m;
    FAIL() << when << ": no exception";
  } catch (const TYQException& e) {
    EXPECT_STREQ(e.what(), "Init failed") << when;
  }
  EXPECT_THROW(String<char>("x"), TYQException) << when;
  EXPECT_THROW(String<unsigned short>(), TYQException) << when;
  EXPECT_THROW(FileSpecPlus<unsigned short>("/x", 0), TYQException) << when;
  EXPECT_THROW(ParsedUrl("http://localhost/"), TYQException) << when;
  EXPECT_THROW(Mutex(0), TYQException) << when;
  EXPECT_THROW(ErrorContainer::GetErrNo(nullptr), TYQException) << when;
  QOR_T_NMT::CQORError error("message", "TST", 3, nullptr, nullptr);
  EXPECT_TRUE(error.IsNull()) << when;
  EXPECT_STREQ(error.what(), "Invalid CQORError") << when;
}

TEST(Uninitialised, NothingIsReachableBeforeTheFirstInitialisation) {
  expectNothingReachable("before initialisation");
  EXPECT_EQ(standin::lookupCount(), 0);
  QORClientTerminate();  // terminate while unbound does nothing
}

TEST(Uninitialised, NothingIsReachableAfterTerminate) {
  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  { MultiString used; }
  QORClientTerminate();
  standin::resetLookupCount();
  expectNothingReachable("after terminate");
  EXPECT_EQ(standin::lookupCount(), 0);
  EXPECT_EQ(standin::liveObjectsTotal(), 0) << standin::liveObjectsReport();
}

}  // namespace
