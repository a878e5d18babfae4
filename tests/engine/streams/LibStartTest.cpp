// Library start and stop: the application name and version, the user
// profile taken from the environment, and a start after a stop in the same
// process. Process-wide state: this executable runs alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/HTDNS.h"
#include "engine/HTFormat.h"
#include "engine/HTLib.h"
#include "engine/HTList.h"
#include "engine/HTMemory.h"
#include "engine/HTProt.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTrans.h"
#include "engine/HTUser.h"

namespace {

// Takes over a string from the library: copies it, then releases it with the library's own
// HTMemory_free. Null becomes "<null>", so a comparison fails with readable text instead of
// crashing.
std::string take(char* heap) {
  std::string s = heap ? heap : "<null>";
  HTMemory_free(heap);
  return s;
}

// Here a missing host name gives an empty string, not the "<null>" that take would return.
std::string hostPart() {
  char* host = HTGetHostName();
  return host ? take(host) : std::string();
}

// Sets or unsets environment variables for one test and restores them.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Objects for the same variable unwind in reverse order, each restoring what it found. In
  // NothingUsableGivesNews the inner one unsets NNTPSERVER again, then the outer one restores the
  // value from before the test.
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  // Tells a variable that was unset from one that was set but empty; old_ is empty in both cases.
  bool had_ = false;
};

// These three stubs only fill the places in the registrations below. The tests look the entries up
// and do not run them.
int loadNothing(SOCKET, HTRequest*) { return 0; }
HTInputStream* noInput(HTHost*, HTChannel*, void*, int) { return nullptr; }
HTStream* decodeNothing(HTRequest*, void*, HTAtom*, HTStream* target) { return target; }

TEST(LibStart, NamesDefaultBeforeStartAndWhiteSpaceBecomesUnderscore) {
  // The defaults can be seen only while the library is stopped, so each test that starts it must
  // also stop it.
  ASSERT_FALSE(HTLib_isInitialized());
  EXPECT_STREQ(HTLib_appName(), "UNKNOWN");
  EXPECT_STREQ(HTLib_appVersion(), "0.0");
  EXPECT_EQ(HTLib_userProfile(), nullptr);

  ASSERT_EQ(HTLibInit("Vantrel Vexlink", "2.9\tbeta"), 1);
  EXPECT_TRUE(HTLib_isInitialized());
  EXPECT_STREQ(HTLib_appName(), "Vantrel_Vexlink");
  EXPECT_STREQ(HTLib_appVersion(), "2.9_beta");

  // A repeated start reports success but changes nothing.
  EXPECT_EQ(HTLibInit("Other", "1.0"), 1);
  EXPECT_STREQ(HTLib_appName(), "Vantrel_Vexlink") << "a second start keeps the first name";

  HTUserProfile* profile = HTLib_userProfile();
  ASSERT_NE(profile, nullptr);
  ASSERT_NE(HTUserProfile_email(profile), nullptr);
  EXPECT_NE(std::string(HTUserProfile_email(profile)).find('@'), std::string::npos);
  ASSERT_NE(HTUserProfile_tmp(profile), nullptr);
  EXPECT_EQ(std::string(HTUserProfile_tmp(profile)).back(), '/');
  EXPECT_EQ(HTUserProfile_context(profile), nullptr);
  EXPECT_EQ(HTLibTerminate(), 1);
}

TEST(LibStart, StopForgetsProtocolsAndNamesAndAStartAfterItWorks) {
  ASSERT_EQ(HTLibInit("First", "1"), 1);
  HTProtocol_add("http", "buffered_tcp", 80, 0, loadNothing, nullptr);
  HTTransport_add("buffered_tcp", 0, noInput, nullptr);
  HTFormat_addTransferCoding("chunked", nullptr, decodeNothing, 1.0);
  platform::HostEntry entry;
  entry.addresses.push_back(in_addr{htonl(INADDR_LOOPBACK)});
  // The entry goes into the bucket computed from its own name, where HTDNS_find will look for it.
  HTDNS_add(HTDNS_bucket("cached.test"), &entry, "cached.test", nullptr);

  ASSERT_EQ(HTLibTerminate(), 1);
  EXPECT_FALSE(HTLib_isInitialized());
  EXPECT_STREQ(HTLib_appName(), "UNKNOWN");
  EXPECT_EQ(HTLib_userProfile(), nullptr);
  EXPECT_EQ(HTProtocol_find(nullptr, "http"), nullptr) << "protocols go with the library";
  EXPECT_EQ(HTDNS_find("cached.test"), nullptr) << "and so does the DNS cache";
  EXPECT_NE(HTTransport_find(nullptr, "buffered_tcp"), nullptr) << "transports stay";
  // The name is read after the stop on purpose: it must not point into storage that went with the
  // library.
  HTCoding* coding = static_cast<HTCoding*>(HTList_firstObject(HTFormat_transferCoding()));
  EXPECT_STREQ(HTCoding_name(coding), "chunked") << "codings stay, with a valid name";

  ASSERT_EQ(HTLibInit("Second Start", "2"), 1);
  EXPECT_STREQ(HTLib_appName(), "Second_Start");
  EXPECT_NE(HTLib_userProfile(), nullptr);
  EXPECT_EQ(HTLibTerminate(), 1);
  EXPECT_EQ(HTLibTerminate(), 1) << "stopping a stopped library is harmless";
  // Transports and codings outlive the stop, so the test removes its own; otherwise they would
  // stay registered for later tests.
  HTTransport_deleteAll();
  HTFormat_deleteAll();
}

TEST(LibStart, TraceCallbackIsStored) {
  HTTraceCallback* cb = [](const char*, va_list) { return 0; };
  HTTrace_setCallback(cb);
  EXPECT_EQ(HTTrace_getCallback(), cb);
  HTTrace_setCallback(nullptr);
}

// A null logname or user means that the variable is unset for the case.
struct MailCase {
  const char* logname;
  const char* user;
  const char* expectedLogin;
};

class MailAddress : public ::testing::TestWithParam<MailCase> {};

TEST_P(MailAddress, ComesFromLognameThenUserThenTheDefault) {
  ScopedEnv a("LOGNAME", GetParam().logname);
  ScopedEnv b("USER", GetParam().user);
  // The host comes from the same library call on any machine, so the test pins only the login and
  // the way the two are joined.
  std::string host = hostPart();
  std::string expected = std::string(GetParam().expectedLogin) + "@" + host;
  EXPECT_EQ(take(HTGetMailAddress()), expected);
}

INSTANTIATE_TEST_SUITE_P(Environment, MailAddress,
                         ::testing::Values(MailCase{"alice", "bob", "alice"}, MailCase{nullptr, "bob", "bob"},
                                           MailCase{nullptr, nullptr, "vexlink"}));

TEST(UserProfile, HostNameIsLowerCaseWithoutTrailingDot) {
  std::string host = hostPart();
  // Must stop the test here, since back() on an empty string is undefined.
  ASSERT_FALSE(host.empty());
  for (char c : host) EXPECT_FALSE(c >= 'A' && c <= 'Z') << host;
  EXPECT_NE(host.back(), '.');
}

// Points the library at a temporary file, so the machine's own news configuration does not affect
// the results.
class NewsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vexlink-news-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    // Kept in a member so that the string passed to the library stays valid until TearDown
    // withdraws it.
    path_ = tmpl;
    HTUserProfile_setNewsServerFile(path_.c_str());
  }
  void TearDown() override {
    HTUserProfile_setNewsServerFile(nullptr);
    std::remove(path_.c_str());
  }
  // Mode "w" empties the file first, or creates it again after a test has removed it.
  void write(const char* text) {
    FILE* fp = std::fopen(path_.c_str(), "w");
    std::fputs(text, fp);
    std::fclose(fp);
  }
  std::string path_;
};

TEST_F(NewsServer, EnvironmentWinsAndIsLowerCased) {
  write("ignored.example\n");
  ScopedEnv e("NNTPSERVER", "News.Example.ORG");
  EXPECT_EQ(take(HTGetNewsServer()), "news.example.org");
}

TEST_F(NewsServer, UnsetEnvironmentReadsTheFirstWordOfTheFile) {
  // Blanks and tabs before the word are skipped and the next blank ends it, so "Reader.Example" is
  // taken and then lower-cased. The second line is not used.
  write(" \t Reader.Example rest of line\nsecond.example\n");
  ScopedEnv e("NNTPSERVER", nullptr);
  EXPECT_EQ(take(HTGetNewsServer()), "reader.example");
}

TEST_F(NewsServer, NothingUsableGivesNews) {
  ScopedEnv e("NNTPSERVER", nullptr);
  write("   \n");
  EXPECT_EQ(take(HTGetNewsServer()), "news");
  std::remove(path_.c_str());
  EXPECT_EQ(take(HTGetNewsServer()), "news") << "no file";
  ScopedEnv empty("NNTPSERVER", "");
  // The file now holds a usable name, so "news" can only mean that the empty variable kept it from
  // being read.
  write("reader.example\n");
  EXPECT_EQ(take(HTGetNewsServer()), "news") << "set but empty: neither the variable nor the file";
}

TEST(UserProfile, TemporaryFolderGetsATrailingSlash) {
  HTUserProfile* p = HTUserProfile_new("someone", nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HTUserProfile_setTmp(p, "/var/tmp"), 1);
  EXPECT_STREQ(HTUserProfile_tmp(p), "/var/tmp/");
  // A path that already ends in a slash does not get a second one.
  HTUserProfile_setTmp(p, "/var/tmp/");
  EXPECT_STREQ(HTUserProfile_tmp(p), "/var/tmp/");
  EXPECT_EQ(HTUserProfile_setTmp(p, nullptr), 0);
  HTUserProfile_delete(p);
  // A profile needs a name, so null gives no profile, and the getters below accept that null and
  // answer null or 0.
  EXPECT_EQ(HTUserProfile_new(nullptr, nullptr), nullptr);
  EXPECT_EQ(HTUserProfile_email(nullptr), nullptr);
  EXPECT_EQ(HTUserProfile_timezone(nullptr), 0);
}

}  // namespace
