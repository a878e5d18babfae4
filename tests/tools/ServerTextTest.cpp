// Server text shown to a person: control characters other than a tab escaped, line ends
// kept where the text is lines.
#include "tools/vexlink/ServerText.h"

#include <gtest/gtest.h>

namespace {

using vexlink_cli::printableServerLines;
using vexlink_cli::printableServerText;

struct TextCase {
  std::string given;
  std::string shown;
  std::string shownAsLines;
};

TEST(VexlinkServerText, ControlCharactersAreEscapedTabsAndLineEndsOfLinesKept) {
  const TextCase table[] = {
      {"Not Found", "Not Found", "Not Found"},
      {"tab\tkept", "tab\tkept", "tab\tkept"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07", "\\x1b[2J\\x07"},
      {"nul\0end", "nul", "nul"},  // a C string ends at its NUL
      {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      {"a: b\r\nc: d\r\n", "a: b\\x0d\\x0ac: d\\x0d\\x0a", "a: b\r\nc: d\r\n"},
      {"bare\nlf", "bare\\x0alf", "bare\nlf"},
      {"lone\rcr\r", "lone\\x0dcr\\x0d", "lone\\x0dcr\\x0d"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},  // bytes from 0x80 on are not control characters here
  };
  for (const TextCase& c : table) {
    EXPECT_EQ(printableServerText(c.given), c.shown) << c.given;
    EXPECT_EQ(printableServerLines(c.given), c.shownAsLines) << c.given;
  }
}

}  // namespace
