// The host framework stand-in itself: it answers exactly the component's
// (suite, selector, procedure type) triples and nothing else, and its
// procedures follow the rules the component relies on (URL parts, byte
// buffer blocks, text conversion, atoms and errors, mutexes).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "hostbridge/QORClient.h"
#include "hostbridge/QORSuites.h"
#include "hostframework/Control.h"

namespace {

using Triple = std::tuple<std::string, std::string, std::string>;

template <typename Proc>
Proc proc(const char* suite, const char* selector, const char* procType) {
  void* p = standinLookup(suite, selector, procType);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A null result
  // is reported here, but the caller still receives it.
  EXPECT_NE(p, nullptr) << suite << "." << selector;
  return reinterpret_cast<Proc>(p);
}

std::set<Triple> componentTriples() {
  std::set<Triple> triples;
  // A bootstrap procedure uses its own name as both selector and procedure type.
  for (const char* b : kQORBootstrapProcs) triples.emplace(kQORBootstrapSuite, b, b);
  for (int i = 0; i < static_cast<int>(QORSuiteId::Count); ++i) {
    const QORSuiteTable& t = qorSuiteTable(static_cast<QORSuiteId>(i));
    for (std::size_t j = 0; j < t.count; ++j) triples.emplace(t.name, t.procs[j].selector, t.procs[j].procType);
  }
  return triples;
}

class StandIn : public testing::Test {
 protected:
  void TearDown() override {
    standin::restoreProcedures();
    standin::clearProcTypeMismatches();
    // Every handle a test makes must be deleted or released before it ends, or this check fails
    // and prints the report of what is left.
    EXPECT_EQ(standin::liveObjectsTotal(), 0) << standin::liveObjectsReport();
  }
};

TEST_F(StandIn, AnswersEveryProcedureOfTheComponentAndNoOther) {
  const std::set<Triple> expected = componentTriples();
  EXPECT_EQ(expected.size(), 204u);
  std::set<Triple> offered;
  for (const standin::ProcedureName& p : standin::procedures()) offered.emplace(p.suite, p.selector, p.procType);
  // The list is counted apart from the set because a set would hide a triple offered twice.
  EXPECT_EQ(standin::procedures().size(), 204u);
  EXPECT_EQ(offered, expected);
  for (const Triple& t : expected) {
    EXPECT_NE(standinLookup(std::get<0>(t).c_str(), std::get<1>(t).c_str(), std::get<2>(t).c_str()), nullptr)
        << std::get<0>(t) << "." << std::get<1>(t);
  }
  EXPECT_TRUE(standin::procTypeMismatches().empty());
}

TEST_F(StandIn, WrongProcedureTypeIsRefusedAndRecorded) {
  // Each entry misses in its own way: another type name, a difference in letter case alone, a type
  // spelled "Initialized" where the table has "nitialized", a wrong type prefix, an unknown
  // selector and an unknown suite. Names are thus compared exactly, odd spellings included.
  const Triple kWrong[] = {
      {"GenStringInterface", "StringCStr", "StringCStrWProc"},
      {"GenStringInterface", "StringCStr", "stringcstrproc"},
      {"ParsedUrlInterface", "ParsedUrlnitialized", "ParsedUrlInitializedProc"},
      {"QORCacheInterface", "AddClientPurge", "QORCacheAddClientPurgeProc"},
      {"GenStringInterface", "NoSuchSelector", "NoSuchSelectorProc"},
      {"NoSuchInterface", "StringCStr", "StringCStrProc"},
  };
  for (const Triple& t : kWrong) {
    // Cleared in each round so that the single record checked below belongs to this lookup.
    standin::clearProcTypeMismatches();
    EXPECT_EQ(standinLookup(std::get<0>(t).c_str(), std::get<1>(t).c_str(), std::get<2>(t).c_str()), nullptr);
    ASSERT_EQ(standin::procTypeMismatches().size(), 1u);
    EXPECT_EQ(standin::procTypeMismatches()[0], std::get<0>(t) + "/" + std::get<1>(t) + "/" + std::get<2>(t));
  }
}

// A hidden procedure acts as one the host lacks: the lookup gives null, but nothing is recorded,
// because the request itself was correct. The rest of the suite stays available.
TEST_F(StandIn, HiddenProcedureAnswersNullWithoutAMismatch) {
  standin::hideProcedure("MutexInterface", "NewMutex");
  EXPECT_EQ(standinLookup("MutexInterface", "NewMutex", "NewMutexProc"), nullptr);
  EXPECT_NE(standinLookup("MutexInterface", "DeleteMutex", "DeleteMutexProc"), nullptr);
  EXPECT_TRUE(standin::procTypeMismatches().empty());
  standin::restoreProcedures();
  EXPECT_NE(standinLookup("MutexInterface", "NewMutex", "NewMutexProc"), nullptr);
}

TEST_F(StandIn, UnregisteringAnInterfaceHidesItAndRaisesTheCounter) {
  // The lookup returns a function, and the final () calls it to get the counter's address. The
  // later check reads through the same pointer, so it sees the change without asking again.
  auto counter = proc<QORGetUnregisterCountAddr>("QOR", "QORGetUnregisterCountAddr", "QORGetUnregisterCountAddr")();
  const int32_t before = *counter;
  auto unregister = proc<QORUnregisterInterface>("QOR", "QORUnregisterInterface", "QORUnregisterInterface");
  EXPECT_EQ(unregister("MutexInterface"), 1);
  EXPECT_EQ(*counter, before + 1);
  EXPECT_EQ(standinLookup("MutexInterface", "MutexWait", "MutexWaitProc"), nullptr);
}

// Never called here; the test compares its address with what the lookup returns.
std::size_t otherLength(QORHandle) { return 7; }

TEST_F(StandIn, RegisterProcAddressReplacesOnlyAKnownProcedureOfTheSameType) {
  auto registerProc = proc<QORRegisterProcAddress>("QOR", "QORRegisterProcAddress", "QORRegisterProcAddress");
  void* replacement = reinterpret_cast<void*>(&otherLength);
  // The suite and selector exist, so the type name alone causes the refusal. The accepted
  // replacement below is undone by the fixture's teardown.
  EXPECT_EQ(registerProc("GenStringInterface", "StringLength", "StringLengthProcV2", replacement), 0);
  EXPECT_EQ(registerProc("GenStringInterface", "StringLength", "StringLengthProc", replacement), 1);
  EXPECT_EQ(standinLookup("GenStringInterface", "StringLength", "StringLengthProc"), replacement);
}

struct UrlCase {
  const char* text;
  const char* protocol;
  const char* user;
  const char* password;
  const char* host;
  const char* portStr;
  int32_t port;
  const char* path;
  const char* whole;
};

const UrlCase kUrls[] = {
    {"http://host/path", "http", "", "", "host", "", 80, "/path", "http://host/path"},
    {"HTTPS://Host.Example:8443", "HTTPS", "", "", "Host.Example", "8443", 8443, "/", "HTTPS://Host.Example:8443"},
    {"https://h", "https", "", "", "h", "", 443, "/", "https://h"},
    {"p1:8080", "", "", "", "p1", "8080", 8080, "/", "http://p1:8080"},
    {"localhost:80", "", "", "", "localhost", "80", 80, "/", "http://localhost:80"},
    {"host/path", "", "", "", "host", "", 0, "/path", "http://host/path"},
    {"http://u:p@h:1/p?q=1#f", "http", "u", "p", "h", "1", 1, "/p?q=1", "http://u:p@h:1/p?q=1#f"},
    {"http://a@b@host/x", "http", "a@b", "", "host", "", 80, "/x", "http://a@b@host/x"},
    {"http://[::1]:8080/x", "http", "", "", "::1", "8080", 8080, "/x", "http://[::1]:8080/x"},
    {"http://[fe80::1]/", "http", "", "", "fe80::1", "", 80, "/", "http://[fe80::1]/"},
    {"ftp://files.example/x", "ftp", "", "", "files.example", "", 0, "/x", "ftp://files.example/x"},
    {"svn+ssh://h/r", "svn+ssh", "", "", "h", "", 0, "/r", "svn+ssh://h/r"},
    {"http://h?x=1", "http", "", "", "h", "", 80, "/?x=1", "http://h?x=1"},
    {"http://h#frag", "http", "", "", "h", "", 80, "/", "http://h#frag"},
};

TEST_F(StandIn, UrlPartsFollowTheHostRules) {
  auto make = proc<NewParsedUrlCharSProc>("ParsedUrlInterface", "NewParsedUrlCharS", "NewParsedUrlCharSProc");
  auto drop = proc<DeleteParsedUrlProc>("ParsedUrlInterface", "DeleteParsedUrl", "DeleteParsedUrlProc");
  auto protocol = proc<ParsedUrlProtocolProc>("ParsedUrlInterface", "ParsedUrlProtocol", "ParsedUrlProtocolProc");
  auto user = proc<ParsedUrlUserProc>("ParsedUrlInterface", "ParsedUrlUser", "ParsedUrlUserProc");
  auto password = proc<ParsedUrlPasswordProc>("ParsedUrlInterface", "ParsedUrlPassword", "ParsedUrlPasswordProc");
  auto host = proc<ParsedUrlHostProc>("ParsedUrlInterface", "ParsedUrlHost", "ParsedUrlHostProc");
  auto portStr = proc<ParsedUrlPortStrProc>("ParsedUrlInterface", "ParsedUrlPortStr", "ParsedUrlPortStrProc");
  auto port = proc<ParsedUrlPortProc>("ParsedUrlInterface", "ParsedUrlPort", "ParsedUrlPortProc");
  auto path = proc<ParsedUrlPathProc>("ParsedUrlInterface", "ParsedUrlPath", "ParsedUrlPathProc");
  auto whole = proc<ParsedUrlWholeURLProc>("ParsedUrlInterface", "ParsedUrlWholeURL", "ParsedUrlWholeURLProc");
  auto initialized =
      proc<ParsedUrlnitializedProc>("ParsedUrlInterface", "ParsedUrlnitialized", "ParsedUrlnitializedProc");
  for (const UrlCase& c : kUrls) {
    QORHandle u = make(c.text);
    EXPECT_EQ(initialized(u), 1) << c.text;
    EXPECT_STREQ(protocol(u), c.protocol) << c.text;
    EXPECT_STREQ(user(u), c.user) << c.text;
    EXPECT_STREQ(password(u), c.password) << c.text;
    EXPECT_STREQ(host(u), c.host) << c.text;
    EXPECT_STREQ(portStr(u), c.portStr) << c.text;
    EXPECT_EQ(port(u), c.port) << c.text;
    EXPECT_STREQ(path(u), c.path) << c.text;
    EXPECT_STREQ(whole(u), c.whole) << c.text;
    // Deleted last, since every accessor above needs the live handle.
    drop(u);
  }
  // Empty text still yields a handle that must be deleted, but it counts as not initialized, and
  // its path is "" rather than the "/" that a bare host gets.
  QORHandle empty = make("");
  EXPECT_EQ(initialized(empty), 0);
  EXPECT_STREQ(path(empty), "");
  EXPECT_EQ(port(empty), 0);
  drop(empty);
}

TEST_F(StandIn, CopiesJoinTheLastCopiedBlockUntilItReachesTheMinimum) {
  const char* S = "MultiStringInterface";
  auto make = proc<NewMultiStringProc>(S, "NewMultiString", "NewMultiStringProc");
  auto drop = proc<DeleteMultiStringProc>(S, "DeleteMultiString", "DeleteMultiStringProc");
  auto append =
      proc<MultiStringAppendCopyOfBufferProc>(S, "MultiStringAppendCopyOfBuffer", "MultiStringAppendCopyOfBufferProc");
  auto take = proc<MultiStringAppendRefBufferProc>(S, "MultiStringAppendRefBuffer", "MultiStringAppendRefBufferProc");
  auto top = proc<MultiStringTopLengthProc>(S, "MultiStringTopLength", "MultiStringTopLengthProc");
  auto pop = proc<MultiStringPopProc>(S, "MultiStringPop", "MultiStringPopProc");
  auto peek = proc<MultiStringPeekProc>(S, "MultiStringPeek", "MultiStringPeekProc");
  auto compact = proc<MultiStringCompactProc>(S, "MultiStringCompact", "MultiStringCompactProc");
  auto length = proc<MultiStringLengthProc>(S, "MultiStringLength", "MultiStringLengthProc");

  // The 4 is the minimum block length: a copied block shorter than this takes in the next copy
  // whole, so a block may also grow past it.
  QORHandle m = make(4);
  append(m, "ab", 2);
  append(m, "cd", 2);  // joins: "ab" is shorter than 4
  append(m, "ef", 2);  // "abcd" has reached 4: new block
  take(m, "REF", 3);   // an outside block is never joined
  // "REF" has three bytes, fewer than the minimum, yet "gh" starts a new block because "REF" was
  // not copied in.
  append(m, "gh", 2);
  const char* blocks[] = {"abcd", "ef", "REF", "gh"};
  // Copied before the loop below pops every block of the original, so the length and compact
  // checks still have all four blocks.
  QORHandle copy = proc<NewMultiStringCopyProc>(S, "NewMultiStringCopy", "NewMultiStringCopyProc")(m);
  for (const char* b : blocks) {
    // Built from pointer and length, so the check does not rely on a terminator after the block.
    EXPECT_EQ(std::string(peek(m), top(m)), b);
    pop(m);
  }
  EXPECT_EQ(peek(m), nullptr);
  // 4 + 2 + 3 + 2 bytes over the four blocks; compact() keeps this total but makes it the length
  // of the first block.
  EXPECT_EQ(length(copy), 11u);
  compact(copy);
  EXPECT_EQ(top(copy), 11u);
  EXPECT_STREQ(peek(copy), "abcdefREFgh");
  drop(m);
  drop(copy);
}

TEST_F(StandIn, InvalidTextBecomesReplacementCharacters) {
  const char* S = "GenStringInterface";
  auto narrow = proc<NewStringCharSNProc>(S, "NewStringCharSN", "NewStringCharSNProc");
  auto wide = proc<NewStringWideSNProc>(S, "NewStringWideSN", "NewStringWideSNProc");
  auto cstrW = proc<StringCStrWProc>(S, "StringCStrW", "StringCStrWProc");
  auto cstr = proc<StringCStrProc>(S, "StringCStr", "StringCStrProc");
  auto length = proc<StringLengthProc>(S, "StringLength", "StringLengthProc");
  auto drop = proc<DeleteStringProc>(S, "DeleteString", "DeleteStringProc");

  // 0xFF can never occur in UTF-8, and 0xC3 opens a two-byte sequence that the end of the text
  // cuts off. Each gives its own U+FFFD, so the two are not merged into one.
  QORHandle bad = narrow("a\xFF\xC3", 3);  // a stray byte and a cut sequence
  const unsigned short expected[] = {'a', 0xFFFD, 0xFFFD, 0};
  EXPECT_EQ(std::basic_string<unsigned short>(cstrW(bad)), std::basic_string<unsigned short>(expected));
  // 0xD800 is the first half of a surrogate pair, but 'y' is no second half. It alone becomes
  // U+FFFD, which is EF BF BD in UTF-8, and 'y' survives.
  const unsigned short lone[] = {'x', 0xD800, 'y'};
  QORHandle surrogate = wide(lone, 3);
  EXPECT_STREQ(cstr(surrogate), "x\xEF\xBF\xBDy");
  // The length is passed explicitly, so the zero byte counts as text and does not end the string.
  QORHandle nul = narrow("a\0b", 3);
  EXPECT_EQ(length(nul), 3u);
  drop(bad);
  drop(surrogate);
  drop(nul);
}

TEST_F(StandIn, SearchesFollowTheStandardStringMembers) {
  const char* S = "GenStringInterface";
  // Positions for the checks below: a=0, /=1, b=2, /=3, c=4, /=5, /=6.
  QORHandle s = proc<NewStringCharSProc>(S, "NewStringCharS", "NewStringCharSProc")("a/b/c//");
  const std::size_t npos = proc<StringNPosProc>(S, "StringNPos", "StringNPosProc")();
  EXPECT_EQ(npos, static_cast<std::size_t>(-1));
  EXPECT_EQ(proc<StringRFindCharProc>(S, "StringRFindChar", "StringRFindCharProc")(s, '/', npos), 6u);
  EXPECT_EQ(proc<StringFindLastNotOfCharSPProc>(S, "StringFindLastNotOfCharSP", "StringFindLastNotOfCharSPProc")(s, "/",
                                                                                                                 npos),
            4u);
  // The final 1 limits the set to its first character, 'c', found at 4. With both characters in
  // use, 'b' at 2 would be the answer.
  EXPECT_EQ(
      proc<StringFindFirstOfCharSPNProc>(S, "StringFindFirstOfCharSPN", "StringFindFirstOfCharSPNProc")(s, "cb", 0, 1),
      4u);
  const unsigned short slash[] = {'/', 0};
  // The search starts at 2 and so passes over the slash at 1.
  EXPECT_EQ(proc<StringFindWideSPProc>(S, "StringFindWideSP", "StringFindWideSPProc")(s, slash, 2), 3u);
  EXPECT_EQ(proc<StringFindCharSPProc>(S, "StringFindCharSP", "StringFindCharSPProc")(s, "z", 0), npos);
  proc<DeleteStringProc>(S, "DeleteString", "DeleteStringProc")(s);
}

// Two makes and one addRef leave three references on one shared handle. Two drops leave one, so
// the atom must still be alive, and the last drop frees it.
TEST_F(StandIn, AtomsAreInternedAndCounted) {
  const char* S = "QORStringInterface";
  auto make = proc<QORNewStringAtomProc>(S, "NewStringAtom", "QORNewStringAtomProc");
  auto drop = proc<QORDeleteStringAtomProc>(S, "DeleteStringAtom", "QORDeleteStringAtomProc");
  auto addRef = proc<QORAddRefStringAtomProc>(S, "AddRef", "QORAddRefStringAtomProc");
  QORHandle a = make("same");
  QORHandle b = make("same");
  EXPECT_EQ(a, b);
  addRef(a);
  EXPECT_STREQ(proc<QORGetCStringProc>(S, "GetCString", "QORGetCStringProc")(a), "same");
  drop(a);
  drop(a);
  EXPECT_EQ(standin::liveObjects(standin::Kind::Atom), 1);
  drop(b);
  // Makes the next atom creation fail, so the call below returns null and leaves nothing to
  // delete.
  standin::failNextAtoms(1);
  EXPECT_EQ(make("x"), nullptr);
}

TEST_F(StandIn, ErrorsDieAtTheirLastReleaseAndCoreErrorsNever) {
  const char* S = "QORErrorInterface";
  auto release = proc<QORErrorReleaseProc>(S, "Release", "QORErrorReleaseProc");
  // The selector is plain "AddRef" while the type name ends in V2; the lookup needs this exact
  // pair.
  auto addRef = proc<QORErrorAddRefProcV2>(S, "AddRef", "QORErrorAddRefProcV2");
  // A new error starts with one reference, so after one addRef it takes two releases to destroy
  // it.
  QORHandle e = proc<QORNewErrorProc>(S, "NewError", "QORNewErrorProc")("m", "c", 9, nullptr, nullptr);
  addRef(e);
  release(e);
  EXPECT_EQ(standin::liveObjects(standin::Kind::Error), 1);
  release(e);
  EXPECT_EQ(standin::liveObjects(standin::Kind::Error), 0);
  auto core = proc<QORGetCoreErrorProc>(S, "GetCoreError", "QORGetCoreErrorProc");
  QORHandle c0 = core(0);
  EXPECT_EQ(proc<QORErrorGetIDProc>(S, "GetID", "QORErrorGetIDProc")(c0), 1);
  // Getting a core error adds a reference, so the caller has to release it like an error of its
  // own. The argument is an index, not the ID: index 0 has ID 1.
  EXPECT_EQ(standin::coreErrorReferences(0), 1);
  release(c0);
  EXPECT_EQ(standin::coreErrorReferences(0), 0);
  EXPECT_EQ(core(2), nullptr);
}

TEST_F(StandIn, TimedWaitOnAMutexHeldElsewhereTimesOut) {
  const char* S = "MutexInterface";
  // The nonzero argument makes the creating thread the owner, so the wait must run on another
  // thread to find the mutex held.
  QORHandle m = proc<NewMutexProc>(S, "NewMutex", "NewMutexProc")(1);  // owned by this thread
  auto wait = proc<MutexWaitProc>(S, "MutexWait", "MutexWaitProc");
  int32_t answer = -1;
  // join() comes before answer is read, so the two threads never touch it at once. The -1 it
  // starts with differs from the expected timeout answer, 1.
  std::thread([&] { answer = wait(m, 1); }).join();
  EXPECT_EQ(answer, 1);
  // Released by the thread that owns it, and before the mutex is deleted.
  EXPECT_EQ(proc<MutexReleaseProc>(S, "MutexRelease", "MutexReleaseProc")(m), 0);
  proc<DeleteMutexProc>(S, "DeleteMutex", "DeleteMutexProc")(m);
}

TEST_F(StandIn, CommonSymbolsInitializeAnswersAsToldAndCounts) {
  // Calls are compared with this starting count, as the counter may already include earlier ones.
  // A call told to fail counts as well, hence before + 2.
  const int before = standin::commonSymbolsInitializeCalls();
  EXPECT_EQ(CommonSymbolsInitialize(&standinLookup), 1);
  standin::setCommonSymbolsInitializeResult(false);
  EXPECT_EQ(CommonSymbolsInitialize(&standinLookup), 0);
  // Set back by hand, because the fixture's teardown does not reset this answer.
  standin::setCommonSymbolsInitializeResult(true);
  EXPECT_EQ(standin::commonSymbolsInitializeCalls(), before + 2);
  EXPECT_EQ(standin::commonSymbolsLookup(), &standinLookup);
  CommonSymbolsTerminate();
  EXPECT_EQ(standin::commonSymbolsTerminateCalls(), 1);
}

}  // namespace
