// The stream contract of the basic streams: black hole, error stream, the
// non-freeing wrapper, the chunk collector (exact bytes, limit) and the tee
// with its result resolver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/HTAlert.h"
#include "engine/HTChunk.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"

namespace {

// A stream that records what reaches it and answers with set results.
struct Recorder {
  // base has to stay the first member: the class methods receive an HTStream pointer and rec()
  // casts it straight to Recorder, which holds only while both share one address.
  HTStream base;
  // A pointer rather than a string, so that two recorders can be made to write into one shared
  // log.
  std::string* bytes;
  int result;      // answer of put_* and flush
  int freeResult;  // answer of _free
  int* freed;      // raised by _free and abort
  int* aborted;
};

Recorder* rec(HTStream* s) { return reinterpret_cast<Recorder*>(s); }

// Single characters and strings end here too, so one result answers all three put methods, and the
// bytes are recorded even when that result is an error. n must not be negative, because the cast
// to size_t would make it a huge length.
int recPutBlock(HTStream* s, const char* b, int n) {
  rec(s)->bytes->append(b, static_cast<size_t>(n));
  return rec(s)->result;
}
int recPutChar(HTStream* s, char c) { return recPutBlock(s, &c, 1); }
int recPutString(HTStream* s, const char* t) { return recPutBlock(s, t, static_cast<int>(strlen(t))); }
int recFlush(HTStream* s) { return rec(s)->result; }
// Only counts and deletes nothing: the recorder is part of a RecorderStream owned by the test,
// which reads its fields after the stream has been freed.
int recFree(HTStream* s) {
  ++*rec(s)->freed;
  return rec(s)->freeResult;
}
// Raises aborted but leaves freed alone, so a test can tell which of the two endings reached the
// recorder.
int recAbort(HTStream* s, HTList*) {
  ++*rec(s)->aborted;
  return -1;
}

// The initialiser is positional: flush, _free, abort, then the character, string and block
// writers. Swapping two entries of the same type would still compile.
const HTStreamClass kRecorderClass = {"Recorder", recFlush, recFree, recAbort, recPutChar, recPutString, recPutBlock};

// A recorder together with the storage it points into. Since r holds the addresses of its own
// neighbours, a copy would go on writing into the original, and the object must outlive the stream
// that writes to it.
struct RecorderStream {
  std::string bytes;
  int freed = 0;
  int aborted = 0;
  Recorder r{{&kRecorderClass}, &bytes, 0, 0, &freed, &aborted};
  HTStream* stream() { return &r.base; }
};

// Passes the length explicitly, so NUL bytes inside data reach the stream.
int putBlock(HTStream* s, const std::string& data) {
  return s->isa->put_block(s, data.data(), static_cast<int>(data.size()));
}

TEST(BasicStreams, BlackHoleAcceptsEverythingAndAbortFails) {
  HTStream* s = HTBlackHole();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->isa->name, "BlackHole");
  EXPECT_EQ(HTBlackHole(), s) << "one static instance";
  EXPECT_EQ(s->isa->put_block(s, "abc", 3), 0);
  EXPECT_EQ(s->isa->put_character(s, 'x'), 0);
  EXPECT_EQ(s->isa->put_string(s, "text"), 0);
  EXPECT_EQ(s->isa->flush(s), 0);
  EXPECT_EQ(s->isa->_free(s), 0);
  EXPECT_EQ(s->isa->abort(s, nullptr), -1);
  EXPECT_EQ(HTBlackHole(), s) << "freeing the static instance leaves it usable";
}

TEST(BasicStreams, BlackHoleConverterIsItsOwnClass) {
  HTStream* s = HTBlackHoleConverter(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->isa->name, "BlackHoleConverter");
  EXPECT_EQ(s->isa->put_block(s, "abc", 3), 0);
  EXPECT_EQ(s->isa->abort(s, nullptr), -1);
}

TEST(BasicStreams, ErrorStreamRefusesEverythingButEnding) {
  HTStream* s = HTErrorStream();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->isa->name, "ErrorStream");
  EXPECT_EQ(s->isa->put_block(s, "abc", 3), -1);
  EXPECT_EQ(s->isa->put_character(s, 'x'), -1);
  EXPECT_EQ(s->isa->put_string(s, "text"), -1);
  EXPECT_EQ(s->isa->flush(s), -1);
  EXPECT_EQ(s->isa->abort(s, nullptr), -1);
  // Ending by _free succeeds with 0, while abort answers -1 like the writes.
  EXPECT_EQ(s->isa->_free(s), 0);
}

TEST(NoFreeStream, ForwardsWritesAndFreeLeavesTargetUsable) {
  RecorderStream target;
  // 200 differs from 0 and -1, so getting it back shows that the target's own answer was passed
  // through.
  target.r.result = 200;
  HTStream* s = HTNoFree(target.stream());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->isa->name, "NoFreeStream");
  EXPECT_EQ(putBlock(s, "ab"), 200);
  EXPECT_EQ(s->isa->put_character(s, 'c'), 200);
  EXPECT_EQ(s->isa->put_string(s, "de"), 200);
  EXPECT_EQ(s->isa->flush(s), 200);
  // The recorder's _free would also answer 0 here, so this value alone proves little; the freed
  // counter checked below shows that the target was not called.
  EXPECT_EQ(s->isa->_free(s), 0);
  EXPECT_EQ(s->isa->abort(s, nullptr), -1);
  EXPECT_EQ(target.freed, 0) << "the target is never freed through the wrapper";
  EXPECT_EQ(target.aborted, 0);
  // Still the same wrapper and target after _free and abort.
  EXPECT_EQ(putBlock(s, "f"), 200);
  EXPECT_EQ(target.bytes, "abcdef");
  // 1 reports that the wrapper record was released, so s must not be used afterwards. The target
  // still takes a write on the next line.
  EXPECT_EQ(HTNoFree_delete(s), 1);
  EXPECT_EQ(putBlock(target.stream(), "g"), 200);
}

TEST(NoFreeStream, NullTargetGivesErrorStream) {
  EXPECT_EQ(HTNoFree(nullptr), HTErrorStream());
  EXPECT_EQ(HTNoFree_delete(HTBlackHole()), 0) << "only NoFreeStream records are freed";
}

class StreamToChunkTest : public ::testing::Test {
 protected:
  // Each test gets its own request. The chunks do not belong to it, so every test that receives
  // one deletes it itself.
  void SetUp() override { request_ = HTRequest_new(); }
  void TearDown() override { HTRequest_delete(request_); }
  HTRequest* request_ = nullptr;
};

TEST_F(StreamToChunkTest, CapturesTheExactBytesInOrder) {
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 0);
  ASSERT_NE(chunk, nullptr);
  EXPECT_STREQ(s->isa->name, "StreamToChunk");
  EXPECT_EQ(HTStreamToChunk_chunk(s), chunk);

  std::string expected;
  // The count of 9 is needed: without it the string would end at the leading NUL and be empty.
  std::string binary("\0\r\n\xff\x80 end", 9);
  EXPECT_EQ(putBlock(s, "HTTP/1.1 200 OK\r\n"), 0);
  EXPECT_EQ(s->isa->put_character(s, 'X'), 0);
  EXPECT_EQ(s->isa->put_string(s, "Y: z\r\n\r\n"), 0);
  EXPECT_EQ(putBlock(s, binary), 0);
  EXPECT_EQ(putBlock(s, ""), 0);
  expected = "HTTP/1.1 200 OK\r\nXY: z\r\n\r\n" + binary;
  EXPECT_EQ(s->isa->flush(s), 0);
  // Fatal on mismatch, because the next line reads expected.size() bytes from the chunk: 17 + 1 +
  // 8 + 9 = 35.
  ASSERT_EQ(HTChunk_size(chunk), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(HTChunk_data(chunk), expected.size()), expected);

  EXPECT_EQ(s->isa->_free(s), 0);
  // The chunk is the caller's and survives the stream.
  EXPECT_EQ(std::string(HTChunk_data(chunk), expected.size()), expected);
  HTChunk_delete(chunk);
}

TEST_F(StreamToChunkTest, AbortFreesTheStreamButNotTheChunk) {
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 0);
  EXPECT_EQ(putBlock(s, "kept"), 0);
  // abort ends the stream as _free does, so no _free follows; only the chunk is left to delete.
  EXPECT_EQ(s->isa->abort(s, nullptr), -1);
  // Builds the string without a length, and so relies on a NUL following the four captured bytes.
  EXPECT_EQ(std::string(HTChunk_data(chunk)), "kept");
  HTChunk_delete(chunk);
}

TEST_F(StreamToChunkTest, NoLimitAcceptsMoreThan64K) {
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 0);
  std::string block(40000, 'a');
  for (int i = 0; i < 5; ++i) ASSERT_EQ(putBlock(s, block), 0) << "block " << i;
  EXPECT_EQ(HTChunk_size(chunk), 200000);
  s->isa->_free(s);
  HTChunk_delete(chunk);
}

TEST_F(StreamToChunkTest, AnyMaximumMeans64KAndRefusesTheBlockThatPassesItForGet) {
  HTRequest_setMethod(request_, METHOD_GET);
  HTChunk* chunk = nullptr;
  // The 1 is not taken as a byte count: any maximum switches on the same limit of 65,536 bytes,
  // while 0 in the tests above means no limit.
  HTStream* s = HTStreamToChunk(request_, &chunk, 1);
  EXPECT_EQ(putBlock(s, std::string(65536, 'a')), 0) << "exactly 65,536 bytes fit";
  EXPECT_EQ(putBlock(s, "b"), -1) << "the byte past the limit is refused";
  EXPECT_EQ(putBlock(s, "c"), -1) << "and so is everything after it";
  EXPECT_EQ(HTChunk_size(chunk), 65536);
  s->isa->_free(s);
  HTChunk_delete(chunk);
}

int gConfirmCalls = 0;
// Says yes only to the confirmation about a big PUT. The counter rises for every call, so an
// unexpected question of another kind would also show up in gConfirmCalls.
int confirmYes(HTRequest*, HTAlertOpcode op, int msgnum, const char*, void*, HTAlertPar*) {
  ++gConfirmCalls;
  return op == HT_A_CONFIRM && msgnum == HT_MSG_BIG_PUT;
}

TEST_F(StreamToChunkTest, LimitRefusesEvenPutWithoutConfirmation) {
  // Alert callbacks are global to the process; clearing them makes sure that nobody can confirm
  // the PUT.
  HTAlert_deleteAll();
  HTRequest_setMethod(request_, METHOD_PUT);
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 7);
  // One byte over the limit in a single block: the block is refused whole, not cut to 65,536, so
  // the chunk stays empty.
  EXPECT_EQ(putBlock(s, std::string(65537, 'a')), -1);
  EXPECT_EQ(HTChunk_size(chunk), 0);
  s->isa->_free(s);
  HTChunk_delete(chunk);
}

TEST_F(StreamToChunkTest, ConfirmedPutGoesPastTheLimit) {
  // The callback must be in place before the first write, since the question is asked while the
  // block that passes the limit is being put.
  HTAlert_setInteractive(1);
  HTAlert_add(confirmYes, HT_A_CONFIRM);
  gConfirmCalls = 0;
  HTRequest_setMethod(request_, METHOD_PUT);
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 1);
  EXPECT_EQ(putBlock(s, std::string(70000, 'a')), 0);
  EXPECT_EQ(putBlock(s, std::string(70000, 'b')), 0);
  EXPECT_EQ(gConfirmCalls, 1) << "asked once, then the limit is ignored";
  EXPECT_EQ(HTChunk_size(chunk), 140000);
  s->isa->_free(s);
  HTChunk_delete(chunk);
  // Removes confirmYes again, so that it cannot answer for tests that run later.
  HTAlert_deleteAll();
}

TEST_F(StreamToChunkTest, BadArgumentsGiveTheErrorStream) {
  // A marker that is never dereferenced. Starting from null could not tell an untouched pointer
  // from one that was set to null.
  HTChunk* untouched = reinterpret_cast<HTChunk*>(0x1);
  EXPECT_EQ(HTStreamToChunk(nullptr, &untouched, 0), HTErrorStream());
  EXPECT_EQ(untouched, reinterpret_cast<HTChunk*>(0x1)) << "the out-parameter is left alone";
  EXPECT_EQ(HTStreamToChunk(request_, nullptr, 0), HTErrorStream());
  EXPECT_EQ(HTStreamToChunk_chunk(HTBlackHole()), nullptr);
}

TEST_F(StreamToChunkTest, NegativeLengthIsRefused) {
  HTChunk* chunk = nullptr;
  HTStream* s = HTStreamToChunk(request_, &chunk, 0);
  EXPECT_EQ(s->isa->put_block(s, "abc", -3), -1);
  EXPECT_EQ(s->isa->put_block(s, nullptr, 4), -1);
  EXPECT_EQ(HTChunk_size(chunk), 0);
  s->isa->_free(s);
  HTChunk_delete(chunk);
}

struct TeeCase {
  int first;
  int second;
  int expected;
};

class TeeResolver : public ::testing::TestWithParam<TeeCase> {};

TEST_P(TeeResolver, DefaultResolverCombinesBranchResults) {
  const TeeCase& c = GetParam();
  RecorderStream a, b;
  a.r.result = c.first;
  b.r.result = c.second;
  HTStream* tee = HTTee(a.stream(), b.stream(), nullptr);
  EXPECT_EQ(putBlock(tee, "x"), c.expected);
  EXPECT_EQ(tee->isa->put_character(tee, 'y'), c.expected);
  EXPECT_EQ(tee->isa->put_string(tee, "z"), c.expected);
  EXPECT_EQ(tee->isa->flush(tee), c.expected);
  // _free takes its answer from freeResult, so the pair is set there as well and runs through the
  // resolver once more.
  a.r.freeResult = c.first;
  b.r.freeResult = c.second;
  EXPECT_EQ(tee->isa->_free(tee), c.expected);
  // Both branches hold all three writes whatever they answered: with -901 from the first, the
  // second still receives "xyz".
  EXPECT_EQ(a.bytes, "xyz");
  EXPECT_EQ(b.bytes, "xyz");
}

// A negative answer beats a positive one or 0, as 200 with -903 gives -903, and a positive one
// beats 0. For two of the same sign, -1 with -901 gives -1 and 901 with 200 gives 901.
INSTANTIATE_TEST_SUITE_P(Cases, TeeResolver,
                         ::testing::Values(TeeCase{-901, 0, -901}, TeeCase{0, -1, -1}, TeeCase{200, 0, 200},
                                           TeeCase{0, 200, 200}, TeeCase{0, 0, 0}, TeeCase{-1, -901, -1},
                                           TeeCase{200, -903, -903}, TeeCase{901, 200, 901}));

TEST(Tee, WritesFirstBranchThenSecondAndFreesBoth) {
  std::string order;
  RecorderStream a, b;
  // Both recorders are redirected to one log, so a single "1" put into the tee has to appear there
  // twice.
  a.r.bytes = &order;
  b.r.bytes = &order;
  HTStream* tee = HTTee(a.stream(), b.stream(), nullptr);
  EXPECT_STREQ(tee->isa->name, "Tee");
  putBlock(tee, "1");
  EXPECT_EQ(order, "11");
  tee->isa->_free(tee);
  EXPECT_EQ(a.freed, 1);
  EXPECT_EQ(b.freed, 1);
}

TEST(Tee, AbortAbortsBothBranchesAndFails) {
  RecorderStream a, b;
  HTStream* tee = HTTee(a.stream(), b.stream(), nullptr);
  EXPECT_EQ(tee->isa->abort(tee, nullptr), -1);
  EXPECT_EQ(a.aborted, 1);
  EXPECT_EQ(b.aborted, 1);
  // recAbort leaves freed alone, so a sum of 0 shows that the tee does not call _free on a branch
  // it has aborted.
  EXPECT_EQ(a.freed + b.freed, 0);
}

TEST(Tee, NullBranchBecomesTheBlackHole) {
  RecorderStream a;
  a.r.result = 200;
  HTStream* tee = HTTee(nullptr, a.stream(), nullptr);
  EXPECT_EQ(putBlock(tee, "q"), 200) << "first branch 0 from the black hole, second 200";
  EXPECT_EQ(a.bytes, "q");
  tee->isa->_free(tee);
  HTStream* both = HTTee(nullptr, nullptr, nullptr);
  EXPECT_EQ(putBlock(both, "q"), 0);
  both->isa->_free(both);
}

int alwaysSecond(int, int second) { return second; }

TEST(Tee, GivenResolverDecides) {
  RecorderStream a, b;
  a.r.result = -1;
  b.r.result = 7;
  // The default resolver would let the negative answer win, so 7 can only come from alwaysSecond.
  HTStream* tee = HTTee(a.stream(), b.stream(), alwaysSecond);
  EXPECT_EQ(putBlock(tee, "x"), 7);
  tee->isa->_free(tee);
}

}  // namespace
