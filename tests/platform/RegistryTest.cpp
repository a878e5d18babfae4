// The registry stand-in: the export-text reader (types, escapes, deletion,
// continuation lines, encodings, bad lines) and the store (roots, letter
// case, lazy loading from VEXLINK_REGISTRY, setters).
#include <gtest/gtest.h>

#include <cstdlib>

#include "TempTree.h"
#include "platform/Registry.h"

namespace {

namespace reg = platform::registry;
using reg::Root;
using testing_support::TempTree;

// String values are stored with their terminating NUL, so expected data needs it as well: sz("")
// is one byte, not none.
std::string sz(const std::string& text) { return text + '\0'; }

std::optional<reg::Value> cu(const std::string& key, const std::string& name) {
  return reg::query(Root::CurrentUser, key, name);
}

::testing::AssertionResult holds(const std::optional<reg::Value>& value, uint32_t type, const std::string& data) {
  if (!value) return ::testing::AssertionFailure() << "value missing";
  if (value->type != type || value->data != data) {
    return ::testing::AssertionFailure() << "type " << value->type << " data \"" << value->data << "\" ("
                                         << value->data.size() << " bytes), expected type " << type << " and "
                                         << data.size() << " bytes";
  }
  return ::testing::AssertionSuccess();
}

// The registry is state shared by the whole process, so it is emptied on both sides of each test.
// Tests that count problems depend on this: entries left by an earlier load would be counted too.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { reg::clear(); }
  void TearDown() override { reg::clear(); }
  // The second argument is the name put in front of problem messages, as in "test.reg:3: ".
  void load(const std::string& text) { reg::loadText(text, "test.reg"); }
};

TEST_F(Registry, ReadsEveryValueForm) {
  load(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Vantrel]\r\n"
      "@=\"unnamed\"\r\n"
      "\"Text\"=\"say \\\"hi\\\" at C:\\\\dir\"\r\n"
      "\"Number\"=dword:0000002a\r\n"
      "\"Bytes\"=hex:01,ff,00\r\n"
      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"Empty\"=\"\"\r\n"
      "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\r\n");
  EXPECT_TRUE(holds(cu("Software\\Vantrel", ""), reg::kTypeString, sz("unnamed")));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Text"), reg::kTypeString, sz("say \"hi\" at C:\\dir")));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Number"), reg::kTypeDword, std::string("\x2a\0\0\0", 4)));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Bytes"), reg::kTypeBinary, std::string("\x01\xff\x00", 3)));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Expand"), reg::kTypeExpandString, sz("%A%")));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Empty"), reg::kTypeString, sz("")));
  EXPECT_TRUE(holds(cu("Software\\Vantrel", "Quad"), reg::kTypeQword, std::string("\x01\0\0\0\0\0\0\0", 8)));
  EXPECT_TRUE(reg::loadProblems().empty());
}

TEST_F(Registry, KeysAndValueNamesIgnoreAsciiCase) {
  load("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\n\"CommonFilesDir\"=\"x\"\n");
  EXPECT_TRUE(reg::query(Root::LocalMachine, "software\\MICROSOFT", "commonfilesdir").has_value());
  EXPECT_FALSE(reg::query(Root::CurrentUser, "software\\MICROSOFT", "commonfilesdir").has_value());
}

TEST_F(Registry, ParentKeysExistAndEmptyNamesDoNot) {
  load("[HKEY_CURRENT_USER\\A\\B\\C]\n");
  for (const char* key : {"", "A", "a\\b", "A\\B\\C"}) EXPECT_TRUE(reg::keyExists(Root::CurrentUser, key)) << key;
  for (const char* key : {"B", "A\\C", "A\\", "\\A", "A\\\\B"})
    EXPECT_FALSE(reg::keyExists(Root::CurrentUser, key)) << key;
}

TEST_F(Registry, LongValuesAreKeptWhole) {
  const std::string text(5000, 'x');
  // HKCU is accepted as the short form of HKEY_CURRENT_USER.
  load("[HKCU\\K]\n\"Long\"=\"" + text + "\"\n");
  EXPECT_TRUE(holds(cu("K", "Long"), reg::kTypeString, sz(text)));
}

TEST_F(Registry, HexDataContinuesOverBackslashLines) {
  load(
      "[HKEY_CURRENT_USER\\K]\n"
      "\"Bin\"=hex:01,02,\\\n"
      "  03,04,\\\n"
      "  05\n"
      "\"After\"=dword:00000001\n");
  EXPECT_TRUE(holds(cu("K", "Bin"), reg::kTypeBinary, "\x01\x02\x03\x04\x05"));
  EXPECT_TRUE(cu("K", "After").has_value());
}

TEST_F(Registry, MinusDeletesKeysAndValues) {
  load(
      "[HKEY_CURRENT_USER\\K\\Sub]\n\"V\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\K]\n\"A\"=\"1\"\n\"B\"=\"2\"\n\"A\"=-\n"
      "[HKEY_CURRENT_USER\\Gone\\Deep]\n"
      "[-HKEY_CURRENT_USER\\Gone]\n");
  EXPECT_FALSE(cu("K", "A").has_value());
  EXPECT_TRUE(cu("K", "B").has_value());
  EXPECT_TRUE(cu("K\\Sub", "V").has_value());
  EXPECT_FALSE(reg::keyExists(Root::CurrentUser, "Gone"));
  EXPECT_FALSE(reg::keyExists(Root::CurrentUser, "Gone\\Deep"));
}

TEST_F(Registry, LaterValueReplacesEarlier) {
  // The second key line differs only in case, so it reopens the same key and "v" overwrites "V".
  load("[HKEY_CURRENT_USER\\K]\n\"V\"=\"first\"\n[HKEY_CURRENT_USER\\k]\n\"v\"=\"second\"\n");
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("second")));
}

struct BadLine {
  const char* name;
  const char* line;
};

class RegistryBadLine : public Registry, public ::testing::WithParamInterface<BadLine> {};

TEST_P(RegistryBadLine, IsReportedAndSkippedAndTheRestIsKept) {
  load(std::string("[HKEY_CURRENT_USER\\K]\n\"Before\"=\"1\"\n") + GetParam().line + "\n\"After\"=\"2\"\n");
  EXPECT_TRUE(cu("K", "Before").has_value());
  EXPECT_TRUE(cu("K", "After").has_value());
  const auto problems = reg::loadProblems();
  ASSERT_EQ(problems.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(problems[0].rfind("test.reg:3: ", 0), 0u) << problems[0];
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RegistryBadLine,
    ::testing::Values(BadLine{"Garbage", "garbage"}, BadLine{"UnterminatedName", "\"Name=\"x\""},
                      BadLine{"NoEquals", "\"Name\" \"x\""}, BadLine{"UnterminatedText", "\"Name\"=\"x"},
                      BadLine{"EscapedClosingQuote", "\"Name\"=\"x\\\""}, BadLine{"TextThenJunk", "\"Name\"=\"x\" y"},
                      BadLine{"DwordTooLong", "\"Name\"=dword:123456789"}, BadLine{"DwordNotHex", "\"Name\"=dword:xyz"},
                      BadLine{"DwordEmpty", "\"Name\"=dword:"}, BadLine{"BadHexByte", "\"Name\"=hex:01,zz"},
                      BadLine{"HexByteTooLong", "\"Name\"=hex:123"}, BadLine{"BadHexType", "\"Name\"=hex(q):01"},
                      BadLine{"UnknownData", "\"Name\"=qword:1"}, BadLine{"NoData", "\"Name\"="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Registry, BadKeyLinesDropTheirValues) {
  load(
      "[HKEY_CURRENT_USER\\Good]\n"
      "[NOT_A_ROOT\\X]\n\"Lost\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\A\\\\B]\n\"Lost2\"=\"1\"\n"
      "[HKEY_CLASSES_ROOT\\Y]\n\"Skipped\"=\"1\"\n");
  EXPECT_FALSE(cu("Good", "Lost").has_value());
  EXPECT_FALSE(cu("Good", "Lost2").has_value());
  EXPECT_FALSE(cu("Good", "Skipped").has_value());
  const auto problems = reg::loadProblems();
  ASSERT_EQ(problems.size(), 3u);  // the bad key lines only, not their values
  EXPECT_NE(problems[0].find(":2: unknown root"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find(":4: empty name in key path"), std::string::npos) << problems[1];
  EXPECT_NE(problems[2].find(":6: root HKEY_CLASSES_ROOT is not kept"), std::string::npos) << problems[2];
}

TEST_F(Registry, UnclosedKeyLineIsReportedAndItsValuesDropped) {
  load("[HKEY_CURRENT_USER\\K]\n[HKEY_CURRENT_USER\\Other\n\"V\"=\"1\"\n[HKEY_CURRENT_USER\\K]\n\"W\"=\"2\"\n");
  EXPECT_FALSE(cu("K", "V").has_value());
  EXPECT_FALSE(reg::keyExists(Root::CurrentUser, "Other"));
  EXPECT_TRUE(cu("K", "W").has_value());
  ASSERT_EQ(reg::loadProblems().size(), 1u);
  EXPECT_NE(reg::loadProblems()[0].find(":2: key line without its closing ']'"), std::string::npos);
}

TEST_F(Registry, ValueBeforeAnyKeyIsReported) {
  load("\"Orphan\"=\"1\"\n");
  ASSERT_EQ(reg::loadProblems().size(), 1u);
  EXPECT_NE(reg::loadProblems()[0].find("outside any key"), std::string::npos);
}

TEST_F(Registry, BinaryJunkNeverCrashes) {
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values, 16 times each, including NUL, quotes
  // and line breaks. The largest product, 4095 * 7919, still fits an int.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  // The line break in front of the key line ends the last junk line; without it the key line would
  // be part of the junk.
  load(junk + "\n[HKEY_CURRENT_USER\\K]\n\"V\"=\"ok\"\n");
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("ok")));
  EXPECT_FALSE(reg::loadProblems().empty());
}

TEST_F(Registry, Utf16FileWithByteOrderMarkIsRead) {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"V\"=\"caf\u00E9\"\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  load(bytes);
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("caf\xC3\xA9")));
}

TEST_F(Registry, Utf8ByteOrderMarkIsSkipped) {
  load("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\K]\n\"V\"=\"1\"\n");
  EXPECT_TRUE(cu("K", "V").has_value());
  // A mark left in place would become part of the first line, which would then no longer be a
  // known header and would be reported.
  EXPECT_TRUE(reg::loadProblems().empty());
}

TEST_F(Registry, Regedit4HexStringsAreNarrow) {
  // The REGEDIT4 header makes hex(2) one byte per character, so 41,42,00 is "AB" and its NUL. Read
  // as UTF-16 the first two bytes would be a single character.
  load("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"E\"=hex(2):41,42,00\n");
  EXPECT_TRUE(holds(cu("K", "E"), reg::kTypeExpandString, std::string("AB\0", 3)));
}

TEST_F(Registry, SettersMakeKeysAndTypedValues) {
  reg::setString(Root::LocalMachine, "A\\B", "S", "text");
  reg::setDword(Root::LocalMachine, "A\\B", "D", 0x01020304);
  EXPECT_TRUE(reg::keyExists(Root::LocalMachine, "A"));
  EXPECT_TRUE(holds(reg::query(Root::LocalMachine, "a\\b", "s"), reg::kTypeString, sz("text")));
  // 0x01020304 is stored low byte first. It has no zero byte, so the literal needs no explicit
  // length here.
  EXPECT_TRUE(holds(reg::query(Root::LocalMachine, "A\\B", "D"), reg::kTypeDword, "\x04\x03\x02\x01"));
  // Removing a key takes its subkeys along, so "A\B" is gone too.
  reg::removeKey(Root::LocalMachine, "A");
  EXPECT_FALSE(reg::keyExists(Root::LocalMachine, "A\\B"));
}

class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { old_ = std::getenv("VEXLINK_REGISTRY") ? std::getenv("VEXLINK_REGISTRY") : ""; }
  void TearDown() override {
    if (old_.empty())
      unsetenv("VEXLINK_REGISTRY");
    else
      setenv("VEXLINK_REGISTRY", old_.c_str(), 1);
    reg::clear();
  }
  TempTree tree;
  std::string old_;
};

TEST_F(RegistryFile, FileNamedByTheVariableIsReadWhenFirstNeeded) {
  tree.writeFile("first.reg", "[HKEY_CURRENT_USER\\K]\n\"V\"=\"from file\"\n");
  setenv("VEXLINK_REGISTRY", tree.path("first.reg").c_str(), 1);
  reg::reload();
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("from file")));
  // Changing the file changes nothing until the next reload.
  tree.writeFile("first.reg", "[HKEY_CURRENT_USER\\K]\n\"V\"=\"changed\"\n");
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("from file")));
  reg::reload();
  EXPECT_TRUE(holds(cu("K", "V"), reg::kTypeString, sz("changed")));
}

TEST_F(RegistryFile, MissingFileOrVariableIsAnEmptyRegistry) {
  setenv("VEXLINK_REGISTRY", tree.path("none.reg").c_str(), 1);
  reg::reload();
  EXPECT_FALSE(reg::keyExists(Root::CurrentUser, "K"));
  // A missing file is a normal state and leaves no problem entry, unlike a path that exists but
  // cannot be read.
  EXPECT_TRUE(reg::loadProblems().empty());
  unsetenv("VEXLINK_REGISTRY");
  reg::reload();
  EXPECT_FALSE(reg::keyExists(Root::CurrentUser, "K"));
  EXPECT_TRUE(reg::loadProblems().empty());
}

TEST_F(RegistryFile, UnreadableFileIsReported) {
  // A folder in place of the file exists but fails on reading, and it does so even for root, whom
  // permission bits would not stop.
  tree.makeFolder("folder.reg");
  setenv("VEXLINK_REGISTRY", tree.path("folder.reg").c_str(), 1);
  reg::reload();
  ASSERT_EQ(reg::loadProblems().size(), 1u);
  EXPECT_NE(reg::loadProblems()[0].find("cannot be read"), std::string::npos) << reg::loadProblems()[0];
}

TEST_F(RegistryFile, ProblemsNameTheFile) {
  tree.writeFile("bad.reg", "\n\nnonsense\n");
  setenv("VEXLINK_REGISTRY", tree.path("bad.reg").c_str(), 1);
  reg::reload();
  ASSERT_EQ(reg::loadProblems().size(), 1u);
  EXPECT_EQ(reg::loadProblems()[0].rfind(tree.path("bad.reg") + ":3: ", 0), 0u) << reg::loadProblems()[0];
}

}  // namespace
