// The Date class through the engine where scripts cannot reach: the host's
// localize callback applied to the toLocale forms, and the standard offset
// read when the class is made at library start. The time zone is
// process-wide, so these tests have their own executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../engine/EngineFixture.h"
#include "script/javascript/DateTime.h"

namespace {

// A host that translates the texts it is offered (German names and
// templates) and counts them.
class GermanHost : public sEngineCallback {
 public:
  void localize(sEngine*, sUniString& text) override {
    offered.push_back(text.toNarrow());
    const std::map<std::string, const char16_t*> words = {
        {"Sunday", u"Sonntag"},
        {"July", u"Juli"},
        {"%7, %2 %1 %3 %4:%5:%6", u"%7, %1. %2 %3, %4.%5 Uhr (%6)"},
        {"%4, %2 %1 %3", u"%4 %1.%2.%3 %9%"},
        {"%1:%2:%3", u"%1.%2.%3"},
    };
    auto found = words.find(text.toNarrow());
    if (found != words.end()) text = found->second;
  }
  std::vector<std::string> offered;
};

// The engine library starts (and reads the standard offset) in the Eastern
// zone.
class DateClassTest : public JsEngineTest {
 protected:
  void SetUp() override {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    JsEngineTest::SetUp();
  }
};

TEST_F(DateClassTest, StandardOffsetIsReadWhenTheLibraryStarts) {
  EXPECT_EQ(jsDateStandardOffset(), 5 * 3600000.0);
  EXPECT_EQ(run("new Date(2021, 6, 4, 12).getTimezoneOffset()"), "240");
  EXPECT_EQ(run("new Date(2021, 6, 4, 12).toString()"), "Sun Jul 04, 12:00:00 GMT-0400 2021");
}

TEST_F(DateClassTest, LocaleFormsWithoutAHostAreEnglish) {
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleString()"), "Sunday, July 04 2021 12:05:09");
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleDateString()"), "Sunday, July 04 2021");
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleTimeString()"), "12:05:09");
}

TEST_F(DateClassTest, LocaleFormsGoThroughTheHostsLocalize) {
  GermanHost host;
  engine->setHostCallback(&host);
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleString()"), "Sonntag, 04. Juli 2021, 12.05 Uhr (09)");
  EXPECT_EQ(host.offered, (std::vector<std::string>{"Sunday", "July", "%7, %2 %1 %3 %4:%5:%6"}));
  // A placeholder the form does not fill, and a lone "%", stay as written.
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleDateString()"), "Sonntag 04.Juli.2021 %9%");
  EXPECT_EQ(run("new Date(2021, 6, 4, 12, 5, 9).toLocaleTimeString()"), "12.05.09");
  EXPECT_EQ(run("new Date(NaN).toLocaleString()"), "NaN");
  host.offered.clear();
  EXPECT_EQ(run("new Date(2021, 0, 4).toLocaleDateString()"), "Monday 04.January.2021 %9%");
  EXPECT_EQ(host.offered, (std::vector<std::string>{"Monday", "January", "%4, %2 %1 %3"}));
  engine->setHostCallback(nullptr);
}

}  // namespace
