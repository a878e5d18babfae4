// The process-wide encoder registry: lookups by any alias in any case,
// encoders made on demand for code pages, registration that replaces names
// and deletes encoders left without one, the three references before, during
// and after the registry's life, and narrow strings through it.
#include <gtest/gtest.h>

#include <string>

#include "script/core/UniString.h"
#include "script/javascript/CodePageEncoder.h"
#include "script/javascript/EncoderRegistry.h"

namespace {

// Runs lookups and registrations against a registry that the fixture starts and stops around each
// of its tests, so encoders registered or made on demand in one test do not reach the next.
// Results are compared by address: two names that give the same pointer share one registered
// object. NamedEncoder is used where names must be taken from another encoder or a deletion must
// be seen. The last test has no fixture and calls start and stop itself, to compare the references
// outside the registry's life with those inside it.
sUniString text(const char* ascii) { return sUniString(ascii, -1, asciiEncoder()); }

// An encoder with chosen names that counts its deletions.
class NamedEncoder : public sEncoder {
 public:
  NamedEncoder(std::string names, int* deletions) : names_(std::move(names)), deletions_(deletions) {}
  ~NamedEncoder() override { ++*deletions_; }
  const char* names() const override { return names_.c_str(); }
  // Both conversions do nothing, so text that went through this encoder by mistake would come out
  // empty.
  void decode(const uint8_t*, int32_t, sUniChar*, int32_t, bool) override {}
  void encode(const sUniChar*, int32_t, uint8_t*, int32_t, bool) override {}

 private:
  std::string names_;
  int* deletions_;
};

class EncoderRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { encoderRegistryStart(); }
  void TearDown() override { encoderRegistryStop(); }
};

TEST_F(EncoderRegistryTest, AnyAliasInAnyCaseFindsTheBuiltInEncoder) {
  const struct {
    const char* name;
    const char* principal;
  } cases[] = {
      {"utf_8", "UTF-8"},
      {"Utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"x-unicode-2-0-utf-8", "UTF-8"},
      {"ansi_x3.4-1968", "US-ASCII"},
      {"iso646.1991-irv", "US-ASCII"},
      {"us", "US-ASCII"},
      {"binary", "BINARY"},
      {"ms-ansi", "CP1252"},
      {"windows_1252", "CP1252"},
      {"latin1", "ISO-8859-1"},
      {"ISO-8859-1:1987", "ISO-8859-1"},
      {"utf-16", "UCS2"},
      {"ucs2", "UCS2"},
      {"utf-16be", "UCS2BE"},
      {"iso-10646-utf16le", "UCS2LE"},
      {"ucs-4", "UCS4"},
      {"ucs4be", "UCS4BE"},
      {"iso_10646_ucs_4le", "UCS4LE"},
      {"x-mac-roman", "MACINTOSH"},
      {"Macintosh", "MACINTOSH"},
  };
  for (const auto& c : cases) {
    sEncoder* e = findEncoder(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    // names() is one comma-separated list with the principal name first. For BINARY there is no
    // comma: find gives npos and substr keeps the whole string.
    EXPECT_EQ(std::string(e->names()).substr(0, std::string(e->names()).find(',')), c.principal) << c.name;
    EXPECT_EQ(findEncoder(text(c.name)), e) << c.name;
  }
  EXPECT_EQ(findEncoder("utf_8"), findEncoder("UTF8"));
}

TEST_F(EncoderRegistryTest, CodePageEncodersAreMadeOnceAndRegisteredUnderTheirNames) {
  const struct {
    const char* name;
    uint32_t page;
    const char* sameAs;  // another name of the made encoder
  } cases[] = {
      {"cp1250", 1250, "WINDOWS-1250"}, {"windows-437", 437, "IBM437"}, {"ibm850", 850, "cp850"},
      {"iso_8859_3", 28593, "latin3"},  {"shift_jis", 932, "ms-kanji"},
  };
  // The rows share one registry, so their order counts: page 437 is registered before ibm850 is
  // asked for, and the last check of the test depends on that.
  for (const auto& c : cases) {
    sEncoder* made = findEncoder(c.name);
    ASSERT_NE(made, nullptr) << c.name;
    // The cast tells an encoder made for a code page from a built-in one that happens to answer to
    // the name.
    auto* page = dynamic_cast<sUniversalEncoder*>(made);
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_EQ(page->page(), c.page) << c.name;
    EXPECT_EQ(findEncoder(c.name), made) << c.name << ": the second lookup finds it registered";
    EXPECT_EQ(findEncoder(c.sameAs), made) << c.name;
  }
  EXPECT_STREQ(findEncoder("CP1250")->names(), "CP1250,WINDOWS-1250");
  EXPECT_EQ(dynamic_cast<sUniversalEncoder*>(findEncoder("IBM850"))->page(), 850u)
      << "registering page 437 leaves IBM850 with page 850";
}

TEST_F(EncoderRegistryTest, NamesThatMatchNothingGiveNoEncoder) {
  for (const char* name : {"no-such-encoder", "", "HZ", "CP99999", "MS-EE"})
    EXPECT_EQ(findEncoder(name), nullptr) << name;
  EXPECT_EQ(findEncoder(static_cast<const char*>(nullptr)), nullptr);
  // The first six units spell CP1250, which would find an encoder. The lookup must fail on the
  // 0xE9 behind them and not drop it.
  const sUniChar nonAscii[] = {u'C', u'P', u'1', u'2', u'5', u'0', 0xE9, 0};
  EXPECT_EQ(findEncoder(sUniString(nonAscii)), nullptr);
}

TEST_F(EncoderRegistryTest, TheSystemEncoderIsUtf8) {
  EXPECT_EQ(systemEncoder(), findEncoder("UTF-8"));
  EXPECT_EQ(asciiEncoder(), findEncoder("US-ASCII"));
  EXPECT_EQ(binaryEncoder(), findEncoder("BINARY"));
  const sUniChar euro[] = {0x41, 0xE9, 0x20AC, 0};
  const sUniString s(euro);
  EXPECT_EQ(s.toNarrow(), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_TRUE(sUniString("A\xC3\xA9\xE2\x82\xAC").equals(s));
  // The same three units take 1, 2 and 3 bytes in UTF-8 but one byte each here; the euro sign is
  // 0x80 in code page 1252.
  EXPECT_EQ(s.toNarrow(findEncoder("cp1252")), "A\xE9\x80");
  // 0xC4 alone is an incomplete UTF-8 sequence, so the result is right only if the encoder passed
  // in does the decoding.
  EXPECT_TRUE(sUniString("\xC4", 1, findEncoder("cp1250")).equals(sUniString(u"\u00C4")));
}

TEST_F(EncoderRegistryTest, RegisteringReplacesNamesAndDeletesAnEncoderLeftWithoutOne) {
  int deletions = 0;
  auto* first = new NamedEncoder("TEST-A,test_b", &deletions);
  ASSERT_TRUE(registerEncoder(first));
  EXPECT_EQ(findEncoder("test-b"), first);
  auto* second = new NamedEncoder("TEST-B", &deletions);
  ASSERT_TRUE(registerEncoder(second));
  EXPECT_EQ(findEncoder("TEST-B"), second);
  EXPECT_EQ(findEncoder("TEST-A"), first);
  EXPECT_EQ(deletions, 0) << "the first encoder still has a name";
  auto* third = new NamedEncoder("TEST-A", &deletions);
  ASSERT_TRUE(registerEncoder(third));
  EXPECT_EQ(deletions, 1) << "the first encoder lost its last name";
  // first has been deleted by now; only the address of its successor may be compared.
  EXPECT_EQ(findEncoder("TEST-A"), third);
  // third displaces itself here. Deleting the displaced holder without comparing it to the new one
  // would free an encoder still in use.
  ASSERT_TRUE(registerEncoder(third)) << "registering twice is harmless";
  // Stopped inside the test so that the count can be read: one deletion from before, plus one each
  // for second and third. TearDown then stops a registry that is already stopped.
  encoderRegistryStop();
  EXPECT_EQ(deletions, 3) << "the registry deletes what it owns, once";
}

TEST_F(EncoderRegistryTest, TheThreeReferencesSurviveLosingTheirNames) {
  int deletions = 0;
  sEncoder* ascii = asciiEncoder();
  sEncoder* binary = binaryEncoder();
  sEncoder* system = systemEncoder();
  // Passing on the built-in's whole list takes every name from it, the state in which an ordinary
  // encoder is deleted. NamedEncoder copies the text, so it does not depend on the built-in's
  // string.
  ASSERT_TRUE(registerEncoder(new NamedEncoder(ascii->names(), &deletions)));
  ASSERT_TRUE(registerEncoder(new NamedEncoder("BINARY", &deletions)));
  ASSERT_TRUE(registerEncoder(new NamedEncoder(system->names(), &deletions)));
  EXPECT_EQ(asciiEncoder(), ascii);
  EXPECT_EQ(binaryEncoder(), binary);
  EXPECT_EQ(systemEncoder(), system);
  EXPECT_NE(findEncoder("UTF-8"), system);
  const sUniChar e[] = {0xE9, 0};
  // A conversion that looked UTF-8 up by name would now reach the NamedEncoder and give nothing.
  EXPECT_EQ(sUniString(e).toNarrow(), "\xC3\xA9") << "the system encoder still converts";
}

TEST_F(EncoderRegistryTest, AMadeCodePageTakingBuiltInNamesLeavesConversionsWorking) {
  sEncoder* mac = findEncoder("MACINTOSH");
  ASSERT_NE(mac, nullptr);
  // Making this encoder takes over the names of mac, which may be deleted by that, so mac is not
  // used again.
  sEncoder* page = findEncoder("CP10000");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(findEncoder("X-MAC-ROMAN"), page);
  EXPECT_EQ(findEncoder("MACINTOSH"), page);
  // Byte 0x8E is U+00E9 in the Macintosh character set, hence the two UTF-8 bytes.
  EXPECT_EQ(sUniString("\x8E", 1, findEncoder("macintosh")).toNarrow(), "\xC3\xA9");
}

TEST_F(EncoderRegistryTest, NamesAreCutTo127Characters) {
  int deletions = 0;
  const std::string longName = "LONG-" + std::string(200, 'X');
  ASSERT_TRUE(registerEncoder(new NamedEncoder(longName, &deletions)));
  // The name has 5 + 200 = 205 characters. Registration and lookup both cut it to 127, so the full
  // name and its first 127 characters match, while 126 make a different name.
  sEncoder* e = findEncoder(longName.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(findEncoder(longName.substr(0, 127).c_str()), e);
  EXPECT_EQ(findEncoder(longName.substr(0, 126).c_str()), nullptr);
  EXPECT_EQ(normalizeEncoderName(text(longName.c_str())).length(), kMaxEncoderNameLength);
}

TEST_F(EncoderRegistryTest, RestartingBuildsTheRegistryAfresh) {
  sEncoder* made = findEncoder("CP1251");
  ASSERT_NE(made, nullptr);
  // Start is called on a registry that is still running and holds a made encoder. The single stop
  // in TearDown answers both starts.
  encoderRegistryStart();
  EXPECT_TRUE(encoderRegistryRunning());
  EXPECT_NE(findEncoder("UTF-8"), nullptr);
  EXPECT_EQ(systemEncoder(), findEncoder("UTF-8"));
}

TEST(EncoderReferencesTest, BuiltInsServeBeforeStartAndAfterStop) {
  // Sets the state this test needs, whatever ran before it in the process.
  encoderRegistryStop();
  ASSERT_FALSE(encoderRegistryRunning());
  sEncoder* before[] = {asciiEncoder(), binaryEncoder(), systemEncoder()};
  for (sEncoder* e : before) ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(before[0]->names()).rfind("US-ASCII,", 0), 0u);
  EXPECT_STREQ(before[1]->names(), "BINARY");
  EXPECT_EQ(findEncoder("ASCII"), nullptr) << "lookups need the running registry";
  EXPECT_FALSE(registerEncoder(nullptr));
  const sUniChar e[] = {0xE9, 0};
  EXPECT_EQ(sUniString(e).toNarrow(), "\xC3\xA9") << "the built-in system encoder is UTF-8";
  EXPECT_EQ(sUniString(e).toNarrow(asciiEncoder()), "?");

  encoderRegistryStart();
  // The running registry has its own encoders. The earlier pointers come back after the stop, so
  // the built-ins used outside its life must outlive it.
  EXPECT_NE(asciiEncoder(), before[0]);
  encoderRegistryStop();
  EXPECT_EQ(asciiEncoder(), before[0]);
  EXPECT_EQ(binaryEncoder(), before[1]);
  EXPECT_EQ(systemEncoder(), before[2]);
}

}  // namespace
