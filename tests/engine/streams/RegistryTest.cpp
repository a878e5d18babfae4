// The engine's registries: protocols and transports (newest registration
// wins, unknown names recorded as element 74), codings, and the stream
// stacks chosen by media type and coding name.
#include <gtest/gtest.h>

#include "engine/HTAtom.h"
#include "engine/HTError.h"
#include "engine/HTFormat.h"
#include "engine/HTList.h"
#include "engine/HTProt.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTrans.h"

namespace {

// The tests compare the addresses of these two loaders to see which registration came back;
// neither is called.
int loadA(SOCKET, HTRequest*) { return 1; }
int loadB(SOCKET, HTRequest*) { return 2; }

// Both serve as non-null constructor pointers for registration. The tests do not open a transport,
// so the null results go unused.
HTInputStream* inputCtor(HTHost*, HTChannel*, void*, int) { return nullptr; }
HTOutputStream* outputCtor(HTHost*, HTChannel*, void*, int) { return nullptr; }

HTError* newestError(HTRequest* request) { return static_cast<HTError*>(HTList_firstObject(HTRequest_error(request))); }

// Gives each test its own request and empties the registries afterwards. They outlive a single
// test, so a leftover entry could win a later lookup or upset the count of two transfer codings.
class Registries : public ::testing::Test {
 protected:
  void SetUp() override { request_ = HTRequest_new(); }
  void TearDown() override {
    HTRequest_delete(request_);
    HTProtocol_deleteAll();
    HTTransport_deleteAll();
    HTFormat_deleteAll();
  }
  HTRequest* request_ = nullptr;
};

// A repeated name is accepted, with both calls answering 1, and the later entry hides the earlier.
// Port 8080 and loadB can come only from the second call, port 80 and loadA only from the first.
TEST_F(Registries, SecondRegistrationOfAProtocolIsTheOneFound) {
  ASSERT_EQ(HTProtocol_add("http", "buffered_tcp", 80, 0, loadA, nullptr), 1);
  ASSERT_EQ(HTProtocol_add("http", "buffered_tcp", 8080, 0, loadB, nullptr), 1);
  HTProtocol* found = HTProtocol_find(request_, "http");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(HTProtocol_client(found), loadB);
  EXPECT_EQ(HTProtocol_id(found), 8080);
}

// Adding folds the name and the transport to lower case, but finding does not fold its argument.
// "HTTPS" is stored as "https", so a lookup of "HTTPS" misses; callers must pass the lower-case
// form.
TEST_F(Registries, ProtocolNamesAreStoredLowerCasedAndFoundExactly) {
  ASSERT_EQ(HTProtocol_add("HTTPS", "Secure_TCP", 443, 1, loadA, nullptr), 1);
  // A lookup works without a request. The miss at the end of this test then has no request to
  // record an error on and still answers null.
  HTProtocol* found = HTProtocol_find(nullptr, "https");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(HTProtocol_name(found), "https");
  EXPECT_STREQ(HTProtocol_transport(found), "secure_tcp");
  EXPECT_EQ(HTProtocol_preemptive(found), 1);
  EXPECT_EQ(HTProtocol_find(nullptr, "HTTPS"), nullptr);
}

TEST_F(Registries, ProtocolNeedsANameAndACallback) {
  EXPECT_EQ(HTProtocol_add(nullptr, "t", 1, 0, loadA, nullptr), 0);
  EXPECT_EQ(HTProtocol_add("x", "t", 1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(HTProtocol_add("x", "t", 1, 0, nullptr, loadB), 1) << "a server callback alone will do";
}

// A miss has two effects: the null result, and a fatal error on the request that carries the name
// asked for as its parameter and the function as its location.
TEST_F(Registries, UnknownProtocolRecordsElement74OnTheRequest) {
  EXPECT_EQ(HTProtocol_find(request_, "gopher"), nullptr);
  HTError* e = newestError(request_);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HTError_element(e), HTERR_CLASS);
  EXPECT_EQ(HTError_severity(e), ERR_FATAL);
  EXPECT_STREQ(HTError_parameter(e), "gopher");
  EXPECT_STREQ(HTError_location(e), "HTProtocol_find");
}

// Each accessor takes null and answers zero or null, so the result of a failed find can be passed
// on unchecked.
TEST_F(Registries, NullAccessorsAnswerNone) {
  EXPECT_EQ(HTProtocol_id(nullptr), 0);
  EXPECT_EQ(HTProtocol_client(nullptr), nullptr);
  EXPECT_EQ(HTProtocol_transport(nullptr), nullptr);
  EXPECT_EQ(HTProtocol_preemptive(nullptr), 0);
  EXPECT_EQ(HTTransport_mode(nullptr), 0);
  EXPECT_EQ(HTCoding_quality(nullptr), 0.0);
  EXPECT_EQ(HTCoding_name(nullptr), nullptr);
}

TEST_F(Registries, TransportsNewestFirstAndUnknownRecorded) {
  // Mixed case is folded here too: this entry and the next share the key "buffered_tcp", and mode
  // 3 against mode 0 tells which was found.
  ASSERT_EQ(HTTransport_add("Buffered_TCP", 0, inputCtor, outputCtor), 1);
  ASSERT_EQ(HTTransport_add("buffered_tcp", 3, inputCtor, nullptr), 1);
  // One constructor is enough, as the entry before shows with its null output side; with both null
  // the registration is refused.
  EXPECT_EQ(HTTransport_add("none", 0, nullptr, nullptr), 0);
  HTTransport* t = HTTransport_find(request_, "buffered_tcp");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(HTTransport_mode(t), 3);
  // The successful find comes first, so the newest error read below must stem from this miss.
  EXPECT_EQ(HTTransport_find(request_, "secure_tcp"), nullptr);
  HTError* e = newestError(request_);
  EXPECT_EQ(HTError_element(e), HTERR_CLASS);
  EXPECT_STREQ(HTError_location(e), "HTTransport_find");
  EXPECT_STREQ(HTError_parameter(e), "secure_tcp");
}

// ---------------------------------------------------------------------------
// Stream stacks.

struct Wrapped {
  // Must stay the first member: the casts between HTStream and Wrapped rely on both having the
  // same address.
  HTStream base;
  // The stream the coder or converter was handed. It is kept for inspection and not owned, so
  // freeing the wrapper leaves it alone.
  HTStream* target;
  const char* tag;
};

// Writes are dropped and answered with 0, because the stack tests look at which streams were
// chained and not at bytes passing through.
int wPut(HTStream*, const char*, int) { return 0; }
int wChar(HTStream*, char) { return 0; }
int wStr(HTStream*, const char*) { return 0; }
int wFlush(HTStream*) { return 0; }
// Deletes this one layer and does not pass the call on to the target. A test with nested wrappers
// has to free each of them, and must read the target before it frees the outer one.
int wFree(HTStream* s) {
  delete reinterpret_cast<Wrapped*>(s);
  return 0;
}
// Ends the stream just as wFree does, so a wrapper may get one of the two calls, not both.
int wAbort(HTStream* s, HTList*) {
  delete reinterpret_cast<Wrapped*>(s);
  return -1;
}
// The initialisers are positional: name, flush, free, abort, character, string, block. The address
// of this table is also what tagOf uses to recognise a wrapper.
const HTStreamClass kWrappedClass = {"Wrapped", wFlush, wFree, wAbort, wChar, wStr, wPut};

HTStream* wrap(HTStream* target, const char* tag) { return &(new Wrapped{{&kWrappedClass}, target, tag})->base; }
const char* tagOf(HTStream* s) { return s && s->isa == &kWrappedClass ? reinterpret_cast<Wrapped*>(s)->tag : nullptr; }
HTStream* targetOf(HTStream* s) { return reinterpret_cast<Wrapped*>(s)->target; }

// The coders differ only in their tag, which shows the registration the stack builder picked.
// Request, parameters and coding atom are ignored.
HTStream* decoderA(HTRequest*, void*, HTAtom*, HTStream* target) { return wrap(target, "A"); }
HTStream* decoderB(HTRequest*, void*, HTAtom*, HTStream* target) { return wrap(target, "B"); }
HTStream* encoderE(HTRequest*, void*, HTAtom*, HTStream* target) { return wrap(target, "E"); }

HTStream* converterGeneric(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* out) { return wrap(out, "generic"); }
HTStream* converterExact(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* out) { return wrap(out, "exact"); }
HTStream* converterBetter(HTRequest*, void*, HTAtom*, HTAtom*, HTStream* out) { return wrap(out, "better"); }

TEST_F(Registries, StackToWwwVoidIsTheOutputStream) {
  HTStream* given = HTNoFree(HTBlackHole());
  EXPECT_EQ(HTStreamStack(HTAtom_for("text/x-http"), HTAtom_for("www/void"), given, request_), given);
  EXPECT_EQ(HTStreamStack(HTAtom_for("text/x-http"), HTAtom_for("www/void"), nullptr, request_), HTErrorStream());
  EXPECT_EQ(HTStreamStack(HTAtom_for("text/html"), HTAtom_for("text/html"), given, request_), given)
      << "equal types need no conversion";
  HTNoFree_delete(given);
}

TEST_F(Registries, StackWithoutConversionIsTheBlackHole) {
  HTStream* given = HTNoFree(HTBlackHole());
  EXPECT_EQ(HTStreamStack(HTAtom_for("message/rfc822"), HTAtom_for("text/html"), given, request_), HTBlackHole());
  EXPECT_EQ(HTStreamStack(HTAtom_for("message/rfc822"), HTAtom_for("*/*"), given, request_), given)
      << "any output type takes the output stream itself";
  HTNoFree_delete(given);
}

// Specificity is compared before quality. For text/plain the wildcard entry matches with 1.0 but
// loses to the exact entries, and among those 0.5 beats 0.1. For image/png only the wildcard
// matches, so its converter is used.
TEST_F(Registries, StackPrefersTheLessGenericInputTypeThenTheHigherQuality) {
  HTFormat_addConversion("*/*", "text/html", converterGeneric, 1.0, 0, 0);
  HTFormat_addConversion("text/plain", "text/html", converterExact, 0.1, 0, 0);
  HTFormat_addConversion("text/plain", "text/html", converterBetter, 0.5, 0, 0);
  HTStream* s = HTStreamStack(HTAtom_for("text/plain"), HTAtom_for("text/html"), HTBlackHole(), request_);
  EXPECT_STREQ(tagOf(s), "better");
  s->isa->_free(s);
  HTStream* g = HTStreamStack(HTAtom_for("image/png"), HTAtom_for("text/html"), HTBlackHole(), request_);
  EXPECT_STREQ(tagOf(g), "generic");
  g->isa->_free(g);
}

TEST_F(Registries, StackToAnyOutputUsesOnlyAConversionToAny) {
  HTFormat_addConversion("text/plain", "text/html", converterExact, 1.0, 0, 0);
  HTStream* given = HTNoFree(HTBlackHole());
  // The registered text/plain to text/html entry does not count here, although its output would
  // satisfy any type; the given stream comes back unwrapped.
  EXPECT_EQ(HTStreamStack(HTAtom_for("text/plain"), HTAtom_for("*/*"), given, request_), given);
  // Once an entry names the wildcard as its output it is used, even at a quality as low as 0.2.
  HTFormat_addConversion("text/plain", "*/*", converterGeneric, 0.2, 0, 0);
  HTStream* s = HTStreamStack(HTAtom_for("text/plain"), HTAtom_for("*/*"), given, request_);
  EXPECT_STREQ(tagOf(s), "generic");
  s->isa->_free(s);
  HTNoFree_delete(given);
}

TEST_F(Registries, TransferDecodingWrapsTheTargetWithTheRegisteredDecoder) {
  HTFormat_addTransferCoding("chunked", nullptr, decoderA, 1.0);
  HTStream* target = HTBlackHole();
  // The last argument chooses the direction: 0 builds a decoder, 1 an encoder.
  HTStream* s = HTTransferCodingStack(HTAtom_for("chunked"), target, request_, nullptr, 0);
  EXPECT_STREQ(tagOf(s), "A");
  // The decoder must receive the caller's own target, not a substitute.
  EXPECT_EQ(targetOf(s), target);
  // Frees just the wrapper; the target is the static black hole and needs no release.
  s->isa->_free(s);
}

TEST_F(Registries, TransferEncodingWithoutEncoderLeavesTheTarget) {
  // The coding is known but has a decoder only. Asked to encode, the stack builder hands back the
  // target, so data would go out unencoded instead of being discarded.
  HTFormat_addTransferCoding("deflate", nullptr, decoderA, 1.0);
  HTStream* target = HTNoFree(HTBlackHole());
  EXPECT_EQ(HTTransferCodingStack(HTAtom_for("deflate"), target, request_, nullptr, 1), target);
  // The mirror case: an encoder without a decoder is a valid entry and is used when encoding.
  HTFormat_addTransferCoding("gzip", encoderE, nullptr, 1.0);
  HTStream* s = HTTransferCodingStack(HTAtom_for("gzip"), target, request_, nullptr, 1);
  EXPECT_STREQ(tagOf(s), "E");
  s->isa->_free(s);
  HTNoFree_delete(target);
}

struct UnknownCodingCase {
  const char* coding;
  // True expects the black hole, false expects the target itself, unwrapped.
  bool blackHole;
};

// Joins the fixture with the parameter interface, so each coding is tried with a fresh request and
// without registrations from other tests.
class UnknownCoding : public Registries, public ::testing::WithParamInterface<UnknownCodingCase> {};

// Nothing is registered here, so the four identity names pass because the stack builders know
// them, while x-compress has no decoder and its data is discarded. Transfer and content codings
// follow the same rule.
TEST_P(UnknownCoding, UndecodableCodingsGoToTheBlackHoleIdentitiesPass) {
  HTStream* target = HTNoFree(HTBlackHole());
  HTAtom* coding = HTAtom_for(GetParam().coding);
  HTStream* t = HTTransferCodingStack(coding, target, request_, nullptr, 0);
  HTStream* c = HTContentCodingStack(coding, target, request_, nullptr, 0);
  EXPECT_EQ(t, GetParam().blackHole ? HTBlackHole() : target);
  EXPECT_EQ(c, GetParam().blackHole ? HTBlackHole() : target);
  HTNoFree_delete(target);
}

INSTANTIATE_TEST_SUITE_P(Codings, UnknownCoding,
                         ::testing::Values(UnknownCodingCase{"x-compress", true}, UnknownCodingCase{"binary", false},
                                           UnknownCodingCase{"identity", false}, UnknownCodingCase{"7bit", false},
                                           UnknownCodingCase{"8bit", false}));

TEST_F(Registries, ContentCodingTakesTheHighestQuality) {
  // The same coding gets two decoders: quality 0.3 would give tag A, 0.9 gives tag B.
  HTFormat_addCoding("gzip", nullptr, decoderA, 0.3);
  HTFormat_addCoding("gzip", nullptr, decoderB, 0.9);
  HTStream* s = HTContentCodingStack(HTAtom_for("gzip"), HTBlackHole(), request_, nullptr, 0);
  EXPECT_STREQ(tagOf(s), "B");
  s->isa->_free(s);
}

TEST_F(Registries, DecodingStackUndoesCodingsFromTheLast) {
  HTFormat_addTransferCoding("one", nullptr, decoderA, 1.0);
  HTFormat_addTransferCoding("two", nullptr, decoderB, 1.0);
  HTList* codings = HTList_new();
  HTList_appendObject(codings, HTAtom_for("one"));
  HTList_appendObject(codings, HTAtom_for("two"));  // applied last, so undone first
  HTStream* target = HTBlackHole();
  HTStream* s = HTTransferDecodingStack(codings, target, request_, nullptr);
  ASSERT_STREQ(tagOf(s), "A") << "the first coding's decoder ends up on top";
  // Has to be fetched while the outer wrapper exists, since freeing that deletes the record
  // holding the pointer.
  HTStream* inner = targetOf(s);
  EXPECT_STREQ(tagOf(inner), "B");
  EXPECT_EQ(targetOf(inner), target);
  // Freeing does not cascade through these wrappers, so the two layers are freed one by one.
  s->isa->_free(s);
  inner->isa->_free(inner);
  HTList_delete(codings);
}

TEST_F(Registries, DecodingStackStopsAtTheBlackHole) {
  HTFormat_addTransferCoding("one", nullptr, decoderA, 1.0);
  HTList* codings = HTList_new();
  HTList_appendObject(codings, HTAtom_for("one"));
  HTList_appendObject(codings, HTAtom_for("x-unknown"));
  // The unknown coding turns the stack into the black hole, and the decoder for "one" is then not
  // put on top: a wrapper would have a different address and fail this comparison.
  EXPECT_EQ(HTTransferDecodingStack(codings, HTBlackHole(), request_, nullptr), HTBlackHole());
  HTList_delete(codings);
}

TEST_F(Registries, CodingRegistrationNeedsNameAndCoder) {
  // Three refusals, each answered with 0: no name, neither encoder nor decoder, and a null first
  // argument.
  EXPECT_EQ(HTFormat_addTransferCoding(nullptr, nullptr, decoderA, 1.0), 0);
  EXPECT_EQ(HTFormat_addTransferCoding("chunked", nullptr, nullptr, 1.0), 0);
  EXPECT_EQ(HTCoding_add(nullptr, "chunked", nullptr, decoderA, 1.0), 0);
  ASSERT_EQ(HTFormat_addTransferCoding("deflate", nullptr, decoderA, 1.0), 1);
  ASSERT_EQ(HTFormat_addTransferCoding("chunked", encoderE, decoderB, 0.5), 1);
  // New codings go to the head of the list, so the first object is "chunked" and not "deflate".
  HTCoding* newest = static_cast<HTCoding*>(HTList_firstObject(HTFormat_transferCoding()));
  EXPECT_STREQ(HTCoding_name(newest), "chunked");
  EXPECT_EQ(HTCoding_quality(newest), 0.5);
  // The refused calls must have left nothing behind: only the two accepted entries count.
  EXPECT_EQ(HTList_count(HTFormat_transferCoding()), 2);
}

// Requests hold atoms, so this one runs without the fixture's request.
TEST(AtomReset, CodingsKeepValidNamesAcrossAnAtomReset) {
  HTFormat_addTransferCoding("chunked", nullptr, decoderA, 1.0);
  HTFormat_resetAtoms();
  HTCoding* coding = static_cast<HTCoding*>(HTList_firstObject(HTFormat_transferCoding()));
  EXPECT_STREQ(HTCoding_name(coding), "chunked");
  // The name is turned into an atom again after the reset, so this finds the decoder only if the
  // table entry was renewed too. The request is null because this test has none.
  HTStream* s = HTTransferCodingStack(HTAtom_for("chunked"), HTBlackHole(), nullptr, nullptr, 0);
  EXPECT_STREQ(tagOf(s), "A") << "the renewed atom is the one the table gives now";
  s->isa->_free(s);
  // There is no fixture to clean up here; without this call the entry would stay for later tests
  // in the same process.
  HTFormat_deleteAll();
}

}  // namespace
