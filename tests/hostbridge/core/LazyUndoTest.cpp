// The lazily initialised objects: init runs from the head of the list; when
// one fails (false or an exception) the ones before it are terminated again,
// not the failing one, and initialisation fails with nothing of the host held.
#include <memory>
#include <string>

#include "StandInChecks.h"
#include "hostbridge/QORClient.h"
#include "hostbridge/QORLazy.h"

namespace {

// Calls of the recorders below in the order they happen, each closed by a semicolon. The tests
// compare the whole text, so an extra, missing or swapped call fails them.
std::string gLog;

enum class Outcome { Succeeds, AnswersFalse, Throws };

// A lazy object that joins the library's list when constructed and leaves it when destroyed,
// through its base class. It keeps only the pointer to its name, so the name must outlive it; the
// tests pass literals.
class Recorder : public QOR_T_NMT::LazyTerminate {
 public:
  Recorder(const char* name, Outcome outcome) : name_(name), outcome_(outcome) {}
  bool init() override {
    // Logged before the outcome is acted on, so a failing init still leaves its entry, even when
    // it throws.
    gLog += std::string("init ") + name_ + ";";
    if (outcome_ == Outcome::Throws) throw std::runtime_error("init failed");
    return outcome_ == Outcome::Succeeds;
  }
  void terminate() override { gLog += std::string("terminate ") + name_ + ";"; }

 private:
  const char* name_;
  Outcome outcome_;
};

class LazyObjects : public StandInTest {
 protected:
  void SetUp() override { gLog.clear(); }
};

TEST_F(LazyObjects, FailingInitUndoesTheObjectsBeforeIt) {
  for (Outcome failure : {Outcome::AnswersFalse, Outcome::Throws}) {
    gLog.clear();
    // A new object goes to the head of the list, so construction order is the reverse of init
    // order. The ASSERT on the head below guards this: without it the expected log would mean
    // nothing.
    auto second = std::make_unique<Recorder>("second", failure);  // constructed first: later in the list
    auto first = std::make_unique<Recorder>("first", Outcome::Succeeds);
    auto& list = QOR_T_NMT::lazyTerminateList();
    ASSERT_EQ(list.first(), first.get());
    EXPECT_FALSE(QORClientInitialize(&standinLookup));
    // "first" succeeds and "second" fails, so only "first" is terminated. An entry "terminate
    // second;" would mean undoing something that never started.
    EXPECT_EQ(gLog, "init first;init second;terminate first;");
    EXPECT_FALSE(QORClientIsInitialized());
    EXPECT_EQ(standin::coreErrorReferences(0), 0);
  }
}

TEST_F(LazyObjects, TerminateRunsFromTheHeadOfTheList) {
  auto second = std::make_unique<Recorder>("second", Outcome::Succeeds);
  auto first = std::make_unique<Recorder>("first", Outcome::Succeeds);
  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  EXPECT_EQ(gLog, "init first;init second;");
  QORClientTerminate();
  // Terminate walks the same way as init, not in reverse, so an object must not count on those
  // initialised before it still being up.
  EXPECT_EQ(gLog, "init first;init second;terminate first;terminate second;");
}

TEST_F(LazyObjects, DestroyedObjectLeavesTheList) {
  auto& list = QOR_T_NMT::lazyTerminateList();
  // Compared relative to this value, because other lazy objects may already be linked.
  const int before = list.count;
  {
    Recorder a("a", Outcome::Succeeds);
    Recorder b("b", Outcome::Succeeds);
    EXPECT_EQ(list.count, before + 2);
  }
  EXPECT_EQ(list.count, before);
  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  QORClientTerminate();
  EXPECT_EQ(gLog, "");
}

// Stream objects owned by a stream-terminate list.
int gStreamsDeleted = 0;
class Stream : public QOR_T_NMT::QORHostStream {
 public:
  using QORHostStream::QORHostStream;
  ~Stream() override { ++gStreamsDeleted; }
};

TEST_F(LazyObjects, StreamListDeletesItsStreamsAtTerminate) {
  QOR_T_NMT::CQORSimpleStreamTerminate streams;
  // No delete here: constructing a stream with the list links it in, and the list deletes it at
  // terminate. That is why these have to come from new.
  new Stream(streams.streams());
  new Stream(streams.streams());
  gStreamsDeleted = 0;
  ASSERT_TRUE(QORClientInitialize(&standinLookup));
  QORClientTerminate();
  EXPECT_EQ(gStreamsDeleted, 2);
  EXPECT_EQ(streams.streams().count, 0);

  // This one lives on the stack, so the list must not delete it; the reset unlinks it before a
  // terminate could.
  Stream kept(streams.streams());
  streams.reset();  // forgets without deleting
  EXPECT_EQ(streams.streams().count, 0);
  EXPECT_FALSE(kept.linked());
}

}  // namespace
