// The value wrappers against the host framework stand-in: text round trips in
// both widths, ownership of host handles, file specifications, byte buffers,
// parsed URLs, mutexes and the host-error exception.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "StandInChecks.h"
#include "hostbridge/KroGen.h"
#include "hostbridge/QORClient.h"

using QOR_T_NMT::CQORError;
using vantrel::kro::gen::FileSpecPlus;
using vantrel::kro::gen::kNPos;
using vantrel::kro::gen::MultiString;
using vantrel::kro::gen::Mutex;
using vantrel::kro::gen::ParsedUrl;
using vantrel::kro::gen::String;
using U16 = std::basic_string<unsigned short>;
using Narrow = String<char>;
using Wide = String<unsigned short>;
using FileSpec = FileSpecPlus<unsigned short>;

namespace {

// Binds the host once for the whole run, because the wrappers throw while unbound. The assertion
// is fatal, and googletest then runs none of the tests.
class BoundToStandIn : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(QORClientInitialize(&standinLookup)); }
  void TearDown() override { QORClientTerminate(); }
};
// The variable exists for its initialiser, which registers the environment before main starts the
// tests. googletest takes ownership of the object and deletes it.
const testing::Environment* const kBound = testing::AddGlobalTestEnvironment(new BoundToStandIn);

// Copies unit by unit up to the terminating 0, so a surrogate pair stays two units and text with
// an embedded NUL would be cut.
U16 W(const char16_t* text) {
  U16 out;
  for (; *text != 0; ++text) out.push_back(static_cast<unsigned short>(*text));
  return out;
}

// Constructing a string from a null pointer is undefined, so null is read as empty text here.
U16 units(const unsigned short* text) { return text != nullptr ? U16(text) : U16(); }

struct TextCase {
  const char* utf8;
  const char16_t* utf16;
};

// The same texts in UTF-8 and UTF-16. Their lengths differ: the accented one has 12 bytes but 10
// units, and the last one 11 bytes but 9 units, since its emoji takes four bytes or two units.
const TextCase kTexts[] = {
    {"", u""},
    {"plain ascii", u"plain ascii"},
    {"caf\xC3\xA9 na\xC3\xAFve", u"caf\u00E9 na\u00EFve"},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", u"\u65E5\u672C\u8A9E"},
    {"smile \xF0\x9F\x98\x80!", u"smile \U0001F600!"},
};

using Strings = StandInTest;
using FileSpecs = StandInTest;
using Buffers = StandInTest;
using Urls = StandInTest;
using Mutexes = StandInTest;
using Errors = StandInTest;

TEST_F(Strings, NarrowTextRoundTripsInBothWidths) {
  for (const TextCase& c : kTexts) {
    Narrow s(c.utf8);
    EXPECT_STREQ(s.CStr(), c.utf8);
    // A narrow string counts bytes, a wide one 16-bit units, so this is compared with strlen and
    // the wide test with the number of units.
    EXPECT_EQ(s.Length(), std::strlen(c.utf8)) << c.utf8;
    EXPECT_EQ(units(s.CStrW()), W(c.utf16)) << c.utf8;
    EXPECT_EQ(s.Empty(), c.utf8[0] == '\0');
  }
}

TEST_F(Strings, WideTextRoundTripsIncludingSurrogatePairs) {
  for (const TextCase& c : kTexts) {
    const U16 text = W(c.utf16);
    Wide s(text.c_str());
    EXPECT_EQ(units(s.CStrW()), text) << c.utf8;
    EXPECT_STREQ(s.CStr(), c.utf8);
    EXPECT_EQ(s.Length(), text.size()) << c.utf8;
  }
}

TEST_F(Strings, ConversionsGiveOwnedStringsOfTheOtherWidth) {
  for (const TextCase& c : kTexts) {
    // The temporary U16 is gone after this statement, so the later checks pass only if the wrapper
    // holds its own copy of the text.
    Wide wide(W(c.utf16).c_str());
    Narrow narrow(c.utf8);
    EXPECT_STREQ(wide.ConvertToUTF8().CStr(), c.utf8);
    EXPECT_STREQ(wide.ConvertToLocal().CStr(), c.utf8);
    EXPECT_EQ(units(narrow.ConvertToUTF16().CStrW()), W(c.utf16));
    // Converting to the width the string already has still gives an owned string, not a borrowed
    // view of narrow.
    EXPECT_TRUE(narrow.ConvertToUTF8().Owns());
  }
}

TEST_F(Strings, BorrowingWrapperLeavesTheHostStringAlive) {
  Narrow owner("kept");
  {
    // false makes the wrapper borrow the handle, so the end of this block must not delete the
    // string. The owner has to outlive the borrower.
    Narrow borrowed(owner.Handle(), false);
    EXPECT_FALSE(borrowed.Owns());
    EXPECT_EQ(borrowed.Handle(), owner.Handle());
  }
  EXPECT_EQ(standin::liveObjects(standin::Kind::NarrowString), 1);
  EXPECT_STREQ(owner.CStr(), "kept");
}

TEST_F(Strings, OwningWrapperDeletesItsHostStringOnce) {
  {
    // true copies the host string instead of adopting it. The temporary deletes its own "x" at the
    // end of the statement, which leaves exactly one narrow string, the copy.
    Narrow copied(Narrow("x").Handle(), true);
    Wide blank;
    EXPECT_EQ(standin::liveObjects(standin::Kind::NarrowString), 1);
    EXPECT_EQ(standin::liveObjects(standin::Kind::WideString), 1);
  }
  // The stand-in stops the process on a second delete; none is left alive.
  EXPECT_EQ(standin::liveObjectsTotal(), 0);
}

// A null handle is no error when copying: a new blank host string is made. The counts per kind
// show that each wrapper made one of its own width.
TEST_F(Strings, CopyOfNullHandleIsABlankStringOfItsOwnWidth) {
  Narrow narrow(nullptr, true);
  Wide wide(nullptr, true);
  EXPECT_TRUE(narrow.Empty());
  EXPECT_TRUE(wide.Empty());
  EXPECT_EQ(standin::liveObjects(standin::Kind::NarrowString), 1);
  EXPECT_EQ(standin::liveObjects(standin::Kind::WideString), 1);
}

TEST_F(Strings, CopiesAreIndependentHostStrings) {
  Narrow a("first");
  Narrow b(a);
  EXPECT_NE(a.Handle(), b.Handle());
  // Independence is tested from both sides: here the copy changes and the source must not, and
  // further down the source grows after the assignment and the copy must not.
  b.AssignCharS("changed");
  EXPECT_STREQ(a.CStr(), "first");
  Narrow c("other");
  c = a;
  a.Append("+");
  EXPECT_STREQ(c.CStr(), "first");
  Narrow& same = c;
  // Self-assignment must not delete the host string before it has been copied.
  c = same;
  EXPECT_STREQ(c.CStr(), "first");
}

TEST_F(Strings, WideEditingOperations) {
  Wide s(W(u"hello w\u00F6rld").c_str());
  EXPECT_EQ(s.AtConst(6), u'w');
  EXPECT_EQ(s.AtConst(7), 0xF6);
  // Reading past the end gives 0 and does not fail.
  EXPECT_EQ(s.AtConst(100), 0);
  // At gives a reference into the host string, so the assignment changes the text itself.
  s.At(0) = u'H';
  EXPECT_EQ(units(s.CStrW()), W(u"Hello w\u00F6rld"));
  EXPECT_EQ(s.Find(W(u"w\u00F6").c_str(), 0), 6u);
  EXPECT_EQ(s.Find(W(u"absent").c_str(), 0), kNPos);
  // The second argument is a length, not an end position: 5 units from index 6. Left out, it means
  // the rest of the text.
  EXPECT_EQ(units(s.SubStr(6, 5).CStrW()), W(u"w\u00F6rld"));
  EXPECT_EQ(units(s.SubStr(6).CStrW()), W(u"w\u00F6rld"));
  s.Erase(5, 1);
  EXPECT_EQ(units(s.CStrW()), W(u"Hellow\u00F6rld"));
  s.AssignWideS(W(u"/a/b").c_str());
  s.Append(W(u"/c").c_str());
  EXPECT_STREQ(s.CStr(), "/a/b/c");
  EXPECT_TRUE(s == Wide(W(u"/a/b/c").c_str()));
  // kNPos as the length erases everything from the start position on.
  s.Erase(0, kNPos);
  EXPECT_TRUE(s.Empty());
}

TEST_F(Strings, NarrowEditingOperations) {
  Narrow s("abcabc");
  EXPECT_EQ(s.Find("ca", 0), 2u);
  // The search starts at index 1, so the match at 0 is passed over and the one at 3 is found.
  EXPECT_EQ(s.Find("abc", 1), 3u);
  EXPECT_EQ(s.AtConst(1), 'b');
  s.At(1) = 'B';
  EXPECT_STREQ(s.SubStr(0, 3).CStr(), "aBc");
  // Wide text is converted on its way into a narrow string: the one unit 00E9 becomes the two
  // bytes C3 A9.
  s.AssignWideS(W(u"\u00E9").c_str());
  EXPECT_STREQ(s.CStr(), "\xC3\xA9");
}

TEST_F(FileSpecs, ConstructorsKeepThePath) {
  const char* utf8 = "/tmp/d\xC3\xA9j\xC3\xA0 vu/f.txt";
  const U16 utf16 = W(u"/tmp/d\u00E9j\u00E0 vu/f.txt");
  // One path through the three text constructors, UTF-8, UTF-16 and wchar_t; the loop below
  // expects the same specification from each.
  FileSpec fromNarrow(utf8, 0);
  FileSpec fromUtf16(utf16.c_str());
  FileSpec fromWide(L"/tmp/d\u00E9j\u00E0 vu/f.txt");
  for (const FileSpec* s : {&fromNarrow, &fromUtf16, &fromWide}) {
    EXPECT_STREQ(s->GetHFSPath().CStr(), utf8);
    EXPECT_EQ(units(s->CStrW()), utf16);
    EXPECT_FALSE(s->IsNull());
    EXPECT_EQ(s->GetDelimiterWide(), u'/');
    EXPECT_EQ(s->GetDelimiterChar(), '/');
  }
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 3);
}

TEST_F(FileSpecs, NullPathsGiveEmptySpecifications) {
  FileSpec empty;
  // The casts choose the constructor, since a bare nullptr would fit more than one of them.
  FileSpec narrow(static_cast<const char*>(nullptr), 0);
  FileSpec utf16(static_cast<const unsigned short*>(nullptr));
  FileSpec wide(static_cast<const wchar_t*>(nullptr));
  FileSpec copiedNull(nullptr, true);
  for (const FileSpec* s : {&empty, &narrow, &utf16, &wide, &copiedNull}) {
    EXPECT_TRUE(s->IsNull());
    // Even an empty specification owns a host object, which its wrapper has to delete.
    EXPECT_TRUE(s->Owns());
  }
}

TEST_F(FileSpecs, WideCharactersBeyondTheBasicPlaneBecomeSurrogatePairs) {
  // Where wchar_t has 32 bits the emoji is a single character and must be split: 1F600 becomes the
  // pair D83D DE00.
  FileSpec s(L"/x/\U0001F600");
  EXPECT_EQ(units(s.CStrW()), W(u"/x/\U0001F600"));
  EXPECT_STREQ(s.GetHFSPath().CStr(), "/x/\xF0\x9F\x98\x80");
}

TEST_F(FileSpecs, DestructorDeletesTheSpecificationOnce) {
  { FileSpec s("/a", 0); }
  // A second delete (as a string) would stop the process in the stand-in.
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 0);
}

TEST_F(FileSpecs, CopyConstructorMakesAnOwnedHostCopy) {
  FileSpec original("/a/b", 0);
  FileSpec copy(original);
  EXPECT_NE(copy.Handle(), original.Handle());
  EXPECT_TRUE(copy.Owns());
  EXPECT_STREQ(copy.GetHFSPath().CStr(), "/a/b");
  // Copying from a raw handle with true makes a further host object, hence three alive: original,
  // copy and internal.
  FileSpec internal(original.Handle(), true);
  EXPECT_NE(internal.Handle(), original.Handle());
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 3);
}

TEST_F(FileSpecs, AssignmentFromABorrowingWrapperBorrows) {
  FileSpec owner("/owner", 0);
  FileSpec borrowed(owner.Handle(), false);
  FileSpec target("/old", 0);
  // Assignment takes over the ownership mode of its source: target drops "/old" and then only
  // points at the owner's object. It is declared after owner and so destroyed before it.
  target = borrowed;
  EXPECT_EQ(target.Handle(), owner.Handle());
  EXPECT_FALSE(target.Owns());
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 1);  // "/old" was deleted
}

TEST_F(FileSpecs, AssignmentFromAnOwningWrapperCopies) {
  FileSpec source("/source", 0);
  FileSpec target("/old", 0);
  // An owning source is copied, since two owners of one handle would delete it twice. "/old" is
  // deleted, which leaves two specifications.
  target = source;
  EXPECT_NE(target.Handle(), source.Handle());
  EXPECT_TRUE(target.Owns());
  EXPECT_STREQ(target.GetHFSPath().CStr(), "/source");
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 2);
}

TEST_F(FileSpecs, SelfAssignmentKeepsTheSpecification) {
  FileSpec s("/self", 0);
  FileSpec& alias = s;
  s = alias;
  EXPECT_TRUE(s.Owns());
  EXPECT_STREQ(s.GetHFSPath().CStr(), "/self");
  // Assigning a borrower of the same handle keeps ownership and the object.
  FileSpec borrower(s.Handle(), false);
  // Taking over the borrower's mode here would delete the very object being assigned or leave it
  // without an owner, so an equal handle must change nothing.
  s = borrower;
  EXPECT_TRUE(s.Owns());
  EXPECT_STREQ(s.GetHFSPath().CStr(), "/self");
  EXPECT_EQ(standin::liveObjects(standin::Kind::FileSpec), 1);
}

TEST_F(FileSpecs, StringOperationsApplyToTheSpecification) {
  FileSpec s("/dir/", 0);
  s.Append(W(u"f\u00FC.txt").c_str());
  // Counted in 16-bit units: 5 for "/dir/" and 6 for the file name, where the accented letter is
  // one unit although it takes two bytes in UTF-8.
  EXPECT_EQ(s.Length(), 11u);
  EXPECT_EQ(s.AtConst(s.Length() - 1), u't');
  EXPECT_STREQ(s.ConvertToUTF8().CStr(), "/dir/f\xC3\xBC.txt");
  EXPECT_STREQ(s.GetHFSPath().CStr(), "/dir/f\xC3\xBC.txt");
  Wide asString(s);  // a host copy as a plain wide string
  EXPECT_EQ(standin::liveObjects(standin::Kind::WideString), 1);
}

// Collects the content across all blocks. Subset writes into memory of the caller, so the string
// gets its full size first, and the returned count must match it.
std::string bytesOf(const MultiString& m) {
  std::string out(m.Length(), '\0');
  EXPECT_EQ(m.Subset(0, m.Length(), out.data()), out.size());
  return out;
}

TEST_F(Buffers, BytesWithEmbeddedNulsRoundTrip) {
  const std::string data("a\0b\0\0c\xFF", 7);
  MultiString m(data.data(), data.size(), 0);
  EXPECT_EQ(m.Length(), 7u);
  EXPECT_EQ(bytesOf(m), data);
  m.AppendCopyOfBuffer(data.data(), data.size());
  EXPECT_EQ(bytesOf(m), data + data);
  // Peek reaches only the first block. Compact joins the two blocks of 7 bytes, after which one
  // Peek sees all 14.
  m.Compact();
  EXPECT_EQ(m.TopLength(), 14u);
  EXPECT_EQ(std::string(m.Peek(), 14), data + data);
  EXPECT_EQ(m.Peek()[14], '\0');  // compacted text is NUL-terminated
}

TEST_F(Buffers, BlocksArePeekedAndPoppedInOrder) {
  MultiString m;
  m.AppendCopyOfCharS("one");
  m.AppendCopyOfBuffer("two", 3);
  m.AppendCopyOfCharS("three");
  EXPECT_EQ(m.Length(), 11u);
  const char* expected[] = {"one", "two", "three"};
  // Blocks leave in the order they were appended. TopLength has to be read before Pop, because it
  // belongs to the block that Peek shows.
  for (const char* e : expected) {
    ASSERT_FALSE(m.Empty());
    EXPECT_EQ(std::string(m.Peek(), m.TopLength()), e);
    m.Pop();
  }
  EXPECT_TRUE(m.Empty());
  EXPECT_EQ(m.Peek(), nullptr);
}

TEST_F(Buffers, MinimumCopiedBlockSizeJoinsSmallCopies) {
  MultiString m;
  // Set before the first append. The minimum of 16,384 bytes exceeds the 1,000 appended, so all
  // hundred copies land in one block instead of a hundred.
  m.SetMinimumCopiedBlockSize(0x4000);
  for (int i = 0; i < 100; ++i) m.AppendCopyOfBuffer("0123456789", 10);
  EXPECT_EQ(m.TopLength(), 1000u);
}

int gDeleted = 0;
// Releases with std::free, so the buffers handed over with it must come from malloc.
void countingFree(void* p) {
  ++gDeleted;
  std::free(p);
}

TEST_F(Buffers, TakenBufferIsFreedOnceWhenDropped) {
  gDeleted = 0;
  {
    MultiString m;
    void* bytes = std::malloc(4);
    std::memcpy(bytes, "take", 4);
    // The memory belongs to m from here on and is released through countingFree; the test must not
    // free it.
    m.AppendAndTakeBuffer(bytes, 4, &countingFree);
    m.AppendCopyOfCharS("!");
    EXPECT_EQ(bytesOf(m), "take!");
    // Drops the taken block and so frees it at once. The second taken buffer is still inside when
    // m is destroyed, which brings the count to 2.
    m.Pop();
    EXPECT_EQ(gDeleted, 1);
    void* more = std::malloc(2);
    m.AppendAndTakeBuffer(more, 2, &countingFree);
  }
  EXPECT_EQ(gDeleted, 2);
}

TEST_F(Buffers, CopiesAndAssignmentAreDeep) {
  MultiString a;
  a.AppendCopyOfCharS("abc");
  MultiString b(a);
  b.AppendCopyOfCharS("def");
  EXPECT_EQ(bytesOf(a), "abc");
  MultiString c;
  c = b;
  MultiString& same = c;
  c = same;
  // Emptying b after the assignment shows that c shares no blocks with it.
  b.Clear();
  EXPECT_EQ(bytesOf(c), "abcdef");
  // Appending a buffer to itself must add only the content it had at the start: 6 bytes become 12.
  c.Append(c);
  EXPECT_EQ(bytesOf(c), "abcdefabcdef");
  a.Append(c);
  EXPECT_EQ(bytesOf(a), "abcabcdefabcdef");
  EXPECT_TRUE(b.Empty());
}

TEST_F(Buffers, SubsetIsClippedToTheLength) {
  MultiString m("0123456789", 10, 0);
  char out[16] = {};
  // The arguments are a start and an end, not a length: 8 to 100 is clipped to 8 to 10 and gives
  // two bytes. An empty range, or a start beyond the end, copies nothing.
  EXPECT_EQ(m.Subset(8, 100, out), 2u);
  EXPECT_EQ(std::string(out, 2), "89");
  EXPECT_EQ(m.Subset(5, 5, out), 0u);
  EXPECT_EQ(m.Subset(20, 30, out), 0u);
}

TEST_F(Buffers, NullDataMakesAnEmptyBuffer) {
  // The stated length of 5 is ignored when there is no data.
  MultiString m(nullptr, 5, 0);
  EXPECT_TRUE(m.Empty());
  EXPECT_EQ(m.Length(), 0u);
}

TEST_F(Urls, PartsOfAFullUrl) {
  ParsedUrl u("https://user:pw@Example.COM:8443/a/b?q=1#frag");
  EXPECT_TRUE(u.Initialized());
  EXPECT_STREQ(u.Protocol(), "https");
  EXPECT_STREQ(u.Host(), "Example.COM");
  EXPECT_EQ(u.Port(), 8443);
  EXPECT_STREQ(u.PortStr(), "8443");
  // The path keeps the query but not the fragment, and the host keeps its upper-case letters.
  EXPECT_STREQ(u.Path(), "/a/b?q=1");
  EXPECT_STREQ(u.User(), "user");
  EXPECT_STREQ(u.Password(), "pw");
  EXPECT_STREQ(u.WholeURL(), "https://user:pw@Example.COM:8443/a/b?q=1#frag");
}

TEST_F(Urls, HostAndPortWithoutSchemeHaveNoScheme) {
  ParsedUrl u("localhost:80");
  // The text before the colon must be taken as the host here, not as a scheme.
  EXPECT_STREQ(u.Protocol(), "");
  EXPECT_STREQ(u.Host(), "localhost");
  EXPECT_EQ(u.Port(), 80);
}

TEST_F(Urls, NullUrlMakesAnEmptyHostUrl) {
  ParsedUrl u(nullptr);
  EXPECT_FALSE(u.Initialized());
  EXPECT_STREQ(u.Host(), "");
  EXPECT_STREQ(u.Protocol(), "");
  EXPECT_EQ(u.Port(), 0);
  // A host object exists even for a null URL, and the fixture's check after the test requires that
  // it is deleted too.
  EXPECT_EQ(standin::liveObjects(standin::Kind::ParsedUrl), 1);
}

TEST_F(Mutexes, WaitIsReentrantAndReleaseUnwinds) {
  Mutex m(0);
  // Each successful Wait by the holding thread needs a Release of its own; after two of each, the
  // third Release is refused.
  EXPECT_EQ(m.Wait(-1), 0);
  EXPECT_EQ(m.Wait(-1), 0);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_EQ(m.Release(), 0);
  EXPECT_NE(m.Release(), 0);  // not held any more
}

TEST_F(Mutexes, AnotherThreadCannotTakeAHeldMutex) {
  Mutex m(0);
  ASSERT_EQ(m.Wait(-1), 0);
  int32_t other = -1;
  // A second thread is needed because the holder itself could enter again. Joining at once makes
  // the plain variable readable here, and its start value -1 is neither answer expected below.
  std::thread([&] { other = m.Wait(0); }).join();
  EXPECT_EQ(other, 1);
  EXPECT_EQ(m.Release(), 0);
  std::thread([&] {
    other = m.Wait(0);
    // The thread that took the mutex has to give it back, before m is destroyed.
    if (other == 0) m.Release();
  }).join();
  EXPECT_EQ(other, 0);
}

TEST_F(Errors, DefaultErrorIsInvalid) { EXPECT_STREQ(CQORError().what(), "Invalid CQORError"); }

TEST_F(Errors, HostErrorCarriesItsMessageAfterTheAtomIsReleased) {
  CQORError e("disk on fire", "TST", 7, nullptr, nullptr);
  // what() fetches the text through a host atom that is dropped again, so the returned pointer
  // must refer to a copy kept in the exception.
  const char* text = e.what();
  EXPECT_EQ(standin::liveObjects(standin::Kind::Atom), 0);  // the message atom was dropped
  EXPECT_STREQ(text, "disk on fire");
  EXPECT_EQ(e.Component(), "TST");
  EXPECT_EQ(e.ID(), 7);
  EXPECT_STREQ(e.what(), "disk on fire");
}

TEST_F(Errors, CopiesShareTheHostErrorWithAReferenceEach) {
  {
    CQORError a("shared", "TST", 1, nullptr, nullptr);
    {
      CQORError b(a);
      EXPECT_EQ(b.Handle(), a.Handle());
      EXPECT_STREQ(b.what(), "shared");
    }
    // The end of b gave back only its own reference, so the shared error is still alive for a.
    EXPECT_EQ(standin::liveObjects(standin::Kind::Error), 1);
    EXPECT_STREQ(a.what(), "shared");
  }
  EXPECT_EQ(standin::liveObjects(standin::Kind::Error), 0);
}

TEST_F(Errors, AssignmentReleasesTheOldHandle) {
  CQORError a("first", "TST", 1, nullptr, nullptr);
  CQORError b("second", "TST", 2, nullptr, nullptr);
  a = b;
  // "first" lost its only reference in the assignment, and both wrappers now share "second".
  EXPECT_EQ(standin::liveObjects(standin::Kind::Error), 1);
  EXPECT_STREQ(a.what(), "second");
  a = CQORError();
  EXPECT_STREQ(a.what(), "Invalid CQORError");
}

TEST_F(Errors, CoreErrorsComeFromTheHost) {
  // The bound client already holds references to core errors, so the test compares with the count
  // at the start and not with 0.
  const long before = standin::coreErrorReferences(0);
  {
    CQORError core(0);
    EXPECT_EQ(standin::coreErrorReferences(0), before + 1);
    EXPECT_STREQ(core.what(), "Out of memory");
  }
  EXPECT_EQ(standin::coreErrorReferences(0), before);
}

TEST_F(Errors, ThrownHostErrorArrivesWithItsMessage) {
  try {
    // The reference from makeHostError passes to the exception. The fixture would report the error
    // as left alive if it were not released with it.
    throwHostError(standin::makeHostError("no such interface", "QOR", 5));
    FAIL() << "throwHostError returned";
  } catch (const CQORError& e) {
    EXPECT_STREQ(e.what(), "no such interface");
    EXPECT_EQ(e.ID(), 5);
  }
}

TEST_F(Errors, OutOfMemoryHostErrorArrivesAsBadAlloc) {
  // Both errors name the component "TYQ"; the one with id 1 arrives as std::bad_alloc, the one
  // with id 2 stays a CQORError.
  EXPECT_THROW(throwHostError(standin::makeHostError("out of memory", "TYQ", 1)), std::bad_alloc);
  EXPECT_THROW(throwHostError(standin::makeHostError("other", "TYQ", 2)), CQORError);
}

TEST(Exceptions, TYQExceptionKeepsItsMessage) {
  TYQException e("Init failed");
  TYQException copy(e);
  EXPECT_STREQ(copy.what(), "Init failed");
}

}  // namespace
