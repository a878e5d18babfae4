// The registry reader: path splitting, the order of the roots, the types a
// string read accepts, 32-bit reads, and values of any length, over a
// registry file in the export format.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../platform/TempTree.h"
#include "hostbridge/Registry.h"
#include "platform/Registry.h"

namespace {

namespace reg = platform::registry;

// Checks the string and 32-bit registry reads against a file that suite setup writes to a
// temporary tree. The reader finds the file through VEXLINK_REGISTRY, so setup writes it, sets the
// variable and then reloads, in that order. Two tables pair a path with the expected outcome.
// Their tests fill the output with a marker first, so a failed read must also leave it alone. The
// last test points the variable at a path with no file and expects both reads to fail.
const std::string kLong(300, 'L');

// Both roots, strings, numbers, unnamed values, escapes and a long value.
const std::string kFile =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n"
    "@=\"unnamed of B\"\r\n"
    "\"Name\"=\"text of Name\"\r\n"
    "\"Quoted\"=\"a \\\"quoted\\\" C:\\\\Program Files\\\\x\"\r\n"
    "\"Long\"=\"" +
    kLong +
    "\"\r\n"
    "\"Number\"=dword:0000beef\r\n"
    "\"Expand\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
    "\"NulInside\"=hex(1):61,00,62,00,00,00,63,00,00,00\r\n"
    "\"Small\"=hex:01,02\r\n"
    "\"Wide\"=hex:01,02,03,04,05\r\n"
    "\"(default)\"=\"named (default)\"\r\n"
    "this line is malformed\r\n"
    "\"Both\"=\"from current user\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\A]\r\n"
    "\"B\"=\"value B of A\"\r\n"
    "@=\"unnamed of A\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Plain]\r\n"
    "@=\"unnamed of Plain\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\n"
    "\"Both\"=\"from local machine\"\r\n"
    "\"OnlyMachine\"=\"machine text\"\r\n"
    "\"MachineNumber\"=dword:00000001\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
    "\"CommonFilesDir\"=\"/srv/common\"\r\n";

// GoogleTest runs the static setup once for each suite built on this fixture: its own TEST_F
// tests, RegistryStrings and RegistryDwords. Each of them therefore starts with a newly written
// file and a reload.
class RegistryReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new testing_support::TempTree;
    tree_->writeFile("user.reg", kFile);
    setenv("VEXLINK_REGISTRY", tree_->path("user.reg").c_str(), 1);
    reg::reload();
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  // Static because suite setup runs before any fixture object exists. The derived suites share
  // this one pointer, so teardown sets it to null after the delete.
  static testing_support::TempTree* tree_;
};

testing_support::TempTree* RegistryReader::tree_ = nullptr;

struct StringCase {
  const char* name;
  const char* path;
  bool found;
  // Ignored when found is false; the test then expects the marker text instead.
  std::string text;
};

// WithParamInterface is used rather than TestWithParam because RegistryReader already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class RegistryStrings : public RegistryReader, public ::testing::WithParamInterface<StringCase> {};

TEST_P(RegistryStrings, ReadsTheNamedValueOrLeavesOutUnchanged) {
  std::string out = "unchanged";
  EXPECT_EQ(readRegistryString(GetParam().path, out), GetParam().found);
  EXPECT_EQ(out, GetParam().found ? GetParam().text : "unchanged");
}

// The last backslash splits key from value: "Software\A\B\Name" is value Name of key Software\A\B,
// while "Software\A\B" is value B of key Software\A, even though a key Software\A\B exists too.
// With no backslash the whole path is the key. "(Default)" stands for the unnamed value in exactly
// that spelling; "(default)" finds the value literally named so. "Both" is in both roots and shows
// that the current user is asked first.
INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryStrings,
    ::testing::Values(StringCase{"KeyThenValue", "Software\\A\\B\\Name", true, "text of Name"},
                      StringCase{"LastComponentIsTheValue", "Software\\A\\B", true, "value B of A"},
                      StringCase{"NoBackslashReadsUnnamedValue", "Plain", true, "unnamed of Plain"},
                      StringCase{"DefaultNamesUnnamedValue", "Software\\A\\(Default)", true, "unnamed of A"},
                      StringCase{"DefaultIsCaseSensitive", "Software\\A\\B\\(default)", true, "named (default)"},
                      StringCase{"TrailingBackslashReadsUnnamedValue", "Software\\A\\B\\", true, "unnamed of B"},
                      StringCase{"KeyAndValueNamesIgnoreCase", "SOFTWARE\\a\\b\\NAME", true, "text of Name"},
                      StringCase{"EscapedQuotesAndBackslashes", "Software\\A\\B\\Quoted", true,
                                 "a \"quoted\" C:\\Program Files\\x"},
                      StringCase{"LongerThan260Bytes", "Software\\A\\B\\Long", true, kLong},
                      StringCase{"CurrentUserWins", "Software\\A\\B\\Both", true, "from current user"},
                      StringCase{"LocalMachineWhenUserLacksIt", "Software\\A\\B\\OnlyMachine", true, "machine text"},
                      StringCase{"TextEndsAtFirstNul", "Software\\A\\B\\NulInside", true, "ab"},
                      StringCase{"CommonFilesDir", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CommonFilesDir", true,
                                 "/srv/common"},
                      StringCase{"DwordIsNotAString", "Software\\A\\B\\Number", false, ""},
                      StringCase{"ExpandStringIsNotAString", "Software\\A\\B\\Expand", false, ""},
                      StringCase{"BinaryIsNotAString", "Software\\A\\B\\Small", false, ""},
                      StringCase{"MissingValue", "Software\\A\\B\\None", false, ""},
                      StringCase{"MissingKey", "Software\\None\\Name", false, ""},
                      StringCase{"MissingUnnamedValue", "Software\\None", false, ""},
                      StringCase{"EmptyPath", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DwordCase {
  const char* name;
  const char* path;
  bool found;
  uint32_t number;
};

class RegistryDwords : public RegistryReader, public ::testing::WithParamInterface<DwordCase> {};

TEST_P(RegistryDwords, ReadsUpToFourBytesOfAnyType) {
  // No case expects this number, so a failed read that wrote zero would be noticed.
  uint32_t out = 0xDEADDEAD;
  EXPECT_EQ(readRegistryDword(GetParam().path, &out), GetParam().found);
  EXPECT_EQ(out, GetParam().found ? GetParam().number : 0xDEADDEADu);
}

// Small holds the bytes 01,02 and gives 0x0201: the first byte is the lowest, and the two upper
// bytes must be cleared, since the output starts as 0xDEADDEAD. Wide has five bytes and fails
// instead of being cut to four.
INSTANTIATE_TEST_SUITE_P(Paths, RegistryDwords,
                         ::testing::Values(DwordCase{"Dword", "Software\\A\\B\\Number", true, 0xBEEF},
                                           DwordCase{"LocalMachine", "Software\\A\\B\\MachineNumber", true, 1},
                                           DwordCase{"ShortDataFillsLowBytes", "Software\\A\\B\\Small", true, 0x0201},
                                           DwordCase{"DataOverFourBytesFails", "Software\\A\\B\\Wide", false, 0},
                                           DwordCase{"TextOverFourBytesFails", "Plain", false, 0},
                                           DwordCase{"MissingValue", "Software\\A\\B\\None", false, 0},
                                           DwordCase{"MissingKey", "None\\Number", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The value exists, as the Dword case shows, so the null pointer alone makes this read fail.
TEST_F(RegistryReader, DwordReadIntoNullFails) { EXPECT_FALSE(readRegistryDword("Software\\A\\B\\Number", nullptr)); }

TEST_F(RegistryReader, ShortStringReadsAsDwordBytes) {
  // Added through the registry interface with no reload. Three letters keep the text within four
  // bytes: 'a', 'b', 'c' are 0x61, 0x62, 0x63 from the lowest byte up, and the top byte is 0.
  reg::setString(reg::Root::CurrentUser, "Short", "V", "abc");
  uint32_t out = 0;
  EXPECT_TRUE(readRegistryDword("Short\\V", &out));
  EXPECT_EQ(out, 0x00636261u);
}

TEST_F(RegistryReader, MalformedLineIsReportedOnce) {
  const auto problems = reg::loadProblems();
  // ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(problems.size(), 1u);
  // The malformed line is the 14th of kFile, so adding or removing lines above it changes this
  // number. Reading goes on after it: "Both" on the next line is still found by the
  // CurrentUserWins case.
  EXPECT_NE(problems[0].find("user.reg:14: "), std::string::npos) << problems[0];
}

TEST(RegistryReaderWithoutFile, EverythingIsAbsent) {
  setenv("VEXLINK_REGISTRY", "/nonexistent/vexlink.reg", 1);
  // The reload must also drop whatever an earlier suite loaded, or the two paths below, which
  // exist in kFile, could still be found.
  reg::reload();
  std::string out = "unchanged";
  uint32_t number = 5;
  EXPECT_FALSE(readRegistryString("Software\\A\\B\\Name", out));
  EXPECT_FALSE(readRegistryDword("Software\\A\\B\\Number", &number));
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(number, 5u);
  unsetenv("VEXLINK_REGISTRY");
  reg::clear();
}

}  // namespace
