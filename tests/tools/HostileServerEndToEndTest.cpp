// vexlink against servers that no real server imitates: text with control characters in
// a reason phrase and a header (shown escaped, never sent to the terminal), and downloads
// that fail (a refused connection, a body cut short), which leave the file that was there
// as it was, or none, and say so.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "peers/Peers.h"
#include "tools/CliRunner.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Looks only for the escape, bell and NUL characters; line ends and tabs are legitimate in the
// output and do not count.
bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\x1b' || c == '\x07' || c == '\0'; });
}

// -f makes the 404 an error, so the reason phrase reaches standard error as part of the message.
TEST(VexlinkHostileServer, ControlCharactersOfAReasonPhraseAreShownEscaped) {
  peers::FaultScript script;
  script.readRequest().send("HTTP/1.1 404 Not \x1b[2JFound\x07\r\nContent-Length: 0\r\n\r\n");
  const peers::FaultServer server(script);
  const cli::Result r = cli::run({"-f", server.url("/evil")});
  EXPECT_EQ(r.exitStatus, 22) << cli::describe(r);
  EXPECT_THAT(r.err, HasSubstr("the server answered 404 Not \\x1b[2JFound\\x07\n")) << cli::describe(r);
  EXPECT_FALSE(hasControlCharacter(r.err)) << cli::describe(r);
}

// With -i the headers go to standard output. The exact comparison shows that escape and bell
// become visible text such as \x1b, while the tab, each CRLF and the body pass unchanged.
TEST(VexlinkHostileServer, ControlCharactersOfHeadersAreShownEscapedTheirLineEndsKept) {
  peers::FaultScript script;
  script.readRequest().send(
      "HTTP/1.1 200 O\x1bK\r\nX-Title: \x1b]0;owned\x07\r\nX-Tab: a\tb\r\nContent-Length: 2\r\n\r\nok");
  const peers::FaultServer server(script);
  const cli::Result r = cli::run({"-i", server.url("/evil")});
  ASSERT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "HTTP/1.1 200 O\\x1bK\r\nX-Title: \\x1b]0;owned\\x07\r\nX-Tab: a\tb\r\nContent-Length: 2\r\n\r\nok");
}

// Lists every name in the folder, so a test also notices a partial or temporary file left beside
// the target. Sorted because directory_iterator gives no fixed order.
std::vector<std::string> folderContents(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives an empty string when the file cannot be opened, so a missing file looks like an empty one;
// folderContents tells them apart.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One way for a download to fail, with the exit status and the part of standard error it must
// give. The name serves only the trace of a failed expectation.
struct FailedDownloadCase {
  const char* name;
  std::vector<std::string> method;  // before -o; GET goes through the component's download
  bool refusedConnection;           // else the server cuts the body short
  int exitStatus;
  const char* error;
};

// Each case runs twice, over an older file and into an empty folder. GET and PROPFIND must behave
// alike, although only GET uses the component's download.
TEST(VexlinkHostileServer, FailedDownloadLeavesTheFileAsItWasAndSaysSo) {
  const FailedDownloadCase table[] = {
      {"GET, connection refused", {}, true, 3, "error 602: Could not connect to server."},
      {"GET, body cut short", {}, false, 6, "error 605: Error connection closed when expecting more data."},
      {"PROPFIND, connection refused", {"-X", "PROPFIND"}, true, 3, "error 602: Could not connect to server."},
      {"PROPFIND, body cut short",
       {"-X", "PROPFIND"},
       false,
       6,
       "error 605: Error connection closed when expecting more data."},
  };
  for (const FailedDownloadCase& c : table) {
    for (bool older : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (older ? ", over an older file" : ", no file before"));
      peers::FaultScript script;
      // Promises 100000 bytes but closes after 30000, so the failure comes when part of the body
      // has already arrived.
      script.readRequest().send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(30000, 'p')).close();
      const peers::FaultServer server(script);
      // A new folder for each run keeps its contents predictable: out.bin alone, or nothing.
      const std::filesystem::path folder = std::filesystem::temp_directory_path() / peers::uniqueName("vexlink-fail");
      std::filesystem::create_directories(folder);
      const std::string file = (folder / "out.bin").string();
      // The temporary stream is closed at the end of this statement, so the text is on disk before
      // vexlink starts.
      if (older) std::ofstream(file) << "an older download";
      // The refused case goes to a different port, so the scripted server above never sees its
      // request.
      const std::string url = c.refusedConnection
                                  ? "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/x"
                                  : server.url("/x");
      std::vector<std::string> args = c.method;
      // The method options come first, giving for example -X PROPFIND -o file url. "-o" is wrapped
      // in std::string because a braced list in a range-for needs elements of one type.
      for (const std::string& a : {std::string("-o"), file, url}) args.push_back(a);
      const cli::Result r = cli::run(args);
      EXPECT_EQ(r.exitStatus, c.exitStatus) << cli::describe(r);
      EXPECT_THAT(r.err, HasSubstr(c.error)) << cli::describe(r);
      EXPECT_THAT(r.err, HasSubstr("vexlink: the download to '" + file + "' failed; " +
                                   (older ? "the file there is left as it was" : "no file was made") + "\n"))
          << cli::describe(r);
      // These are EXPECT checks, not ASSERT, so a failure still reaches the remove_all below.
      if (older) {
        EXPECT_THAT(folderContents(folder), testing::ElementsAre("out.bin"));
        EXPECT_EQ(readAll(file), "an older download");
      } else {
        EXPECT_THAT(folderContents(folder), testing::IsEmpty());
      }
      std::filesystem::remove_all(folder);
    }
  }
}

// Without -f a 404 is a completed transfer: exit status 0, and its page takes the place of the
// older file.
TEST(VexlinkHostileServer, ErrorPageReplacesAnOlderFileWithoutFailAsCurlDoes) {
  peers::FaultScript script;
  script.readRequest().send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  const peers::FaultServer server(script);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / peers::uniqueName("vexlink-404");
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "out.html").string();
  // The older text is longer than the 9 bytes of the page, so overwriting without truncating would
  // leave a tail that the comparison catches.
  std::ofstream(file) << "a much longer older download than the error page";
  const cli::Result r = cli::run({"-o", file, server.url("/missing")});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(readAll(file), "not found");
  EXPECT_THAT(folderContents(folder), testing::ElementsAre("out.html"));
  EXPECT_THAT(r.err, Not(HasSubstr("failed")));
  std::filesystem::remove_all(folder);
}

}  // namespace
