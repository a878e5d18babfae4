// WebDAV (RFC 4918) through the method entry points against apache2 mod_dav
// and nginx dav_ext, one object for a whole sequence from MKCOL to DELETE,
// plus TRACE, OPTIONS * and OPTIONS on a path.
#include <gtest/gtest.h>

#include <cstring>

#include "peers/Peers.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::kro::gen::MultiString;

// Plays a table of requests in order against a real server, where each step relies on what the
// earlier ones left there. One Http object sends them all, so state left over from one method
// would show up in the next. The lock token is the only value carried from an answer into later
// requests: LOCK stores it, and expand puts it into the headers of the steps after it. Each server
// has its own column of expected codes, and the first wrong code ends the run. TRACE and the two
// forms of OPTIONS are tested outside the sequence.
class WebDavTest : public HostTest {};

// Asks for one property only; the step looks for the file's name in the listing that comes back.
constexpr const char* kPropfindLength =
    "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/></D:prop></D:propfind>";
// Sets the property color in the namespace urn:z to "red", the text that the later PROPFIND must
// find.
constexpr const char* kSetColour =
    "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:z\"><D:set><D:prop>"
    "<Z:color>red</Z:color></D:prop></D:set></D:propertyupdate>";
// Names the same property through a default namespace instead of the prefix Z; to an XML parser
// both are the same name.
constexpr const char* kPropfindColour =
    "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><color xmlns=\"urn:z\"/></D:prop></D:propfind>";
// Asks for an exclusive write lock, so that a PUT without the token gets 423 until UNLOCK.
constexpr const char* kLockInfo =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
    "<D:locktype><D:write/></D:locktype><D:owner>vexlink</D:owner></D:lockinfo>";
// Ends with CRLF so that further header lines can be appended directly.
constexpr const char* kXml = "Content-Type: text/xml\r\n";

// How a step sends its body.
enum class Form { None, Put, Text, Buffer };

// One request of the sequence. In target and headers "{base}" is the test's
// collection URL and "{token}" the lock token the LOCK step received. An
// expected code of 0 skips the step on that server.
struct DavStep {
  const char* name;
  Http::Transaction method;
  // Joined to the end of the base URL; empty means the collection itself.
  const char* target;
  // Complete lines, each with its CRLF. The placeholders are filled in just before sending,
  // because the token is not known when the table is built.
  std::string headers;
  Form form;
  // Read for Text and Buffer only. Put steps send the test's file content instead, and steps
  // without a body leave this null.
  const char* body;
  // The two servers answer some steps differently: a COPY to a new name gives 201 here and 204 in
  // the nginx column.
  int apache;
  int nginx;
  // Empty means no check. It must not be null, since its first character is read for each step
  // that runs.
  const char* answerHas;  // the response body holds this
  bool answerIsContent;   // the response body is the file's content
};

// Replaces each placeholder wherever it occurs, so "If: ({token})" with the token "<t>" becomes
// "If: (<t>)".
std::string expand(std::string text, const std::string& base, const std::string& token) {
  // The search restarts from the front after each replacement, so a base that itself contained
  // "{base}" would never let the loop end. The 6 is the length of the placeholder, as the 7 is for
  // "{token}".
  for (std::size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, base);
  for (std::size_t at; (at = text.find("{token}")) != std::string::npos;) text.replace(at, 7, token);
  return text;
}

// Strips blanks and tabs at both ends and leaves inner ones alone. The token needs this, since it
// is checked by its first character and inserted between parentheses.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::vector<DavStep> davSequence() {
  const std::string xmlDepth1 = std::string(kXml) + "Depth: 1\r\n";
  const std::string xmlDepth0 = std::string(kXml) + "Depth: 0\r\n";
  return {
      {"MKCOL makes the collection", Http::MKCOL, "", "", Form::None, nullptr, 201, 201, "", false},
      {"PUT creates the file", Http::PUT, "f.bin", "", Form::Put, nullptr, 201, 201, "", false},
      {"PUT again replaces it", Http::PUT, "f.bin", "", Form::Put, nullptr, 204, 204, "", false},
      {"GET reads it back", Http::GET, "f.bin", "", Form::None, nullptr, 200, 200, "", true},
      {"PROPFIND with a body lists it", Http::PROPFIND, "", xmlDepth1, Form::Text, kPropfindLength, 207, 207, "f.bin",
       false},
      {"PROPPATCH sets a property", Http::PROPPATCH, "f.bin", kXml, Form::Buffer, kSetColour, 207, 405, "", false},
      {"PROPFIND shows the property", Http::PROPFIND, "f.bin", xmlDepth0, Form::Buffer, kPropfindColour, 207, 0, "red",
       false},
      {"COPY to a new name", Http::COPY, "f.bin", "Destination: {base}g.bin\r\nOverwrite: F\r\n", Form::None, nullptr,
       201, 204, "", false},
      {"COPY without overwrite onto it is refused", Http::COPY, "f.bin", "Destination: {base}g.bin\r\nOverwrite: F\r\n",
       Form::None, nullptr, 412, 412, "", false},
      {"COPY with overwrite replaces it", Http::COPY, "f.bin", "Destination: {base}g.bin\r\nOverwrite: T\r\n",
       Form::None, nullptr, 204, 204, "", false},
      {"MOVE renames the copy", Http::MOVE, "g.bin", "Destination: {base}h.bin\r\n", Form::None, nullptr, 201, 204, "",
       false},
      {"the old name is gone", Http::GET, "g.bin", "", Form::None, nullptr, 404, 404, "", false},
      {"the new name holds the content", Http::GET, "h.bin", "", Form::None, nullptr, 200, 200, "", true},
      {"LOCK answers a token", Http::LOCK, "h.bin", std::string(kXml) + "Timeout: Second-60\r\n", Form::Text, kLockInfo,
       200, 200, "", false},
      {"PUT without the token is refused", Http::PUT, "h.bin", "", Form::Put, nullptr, 423, 423, "", false},
      {"PUT with an If header", Http::PUT, "h.bin", "If: ({token})\r\n", Form::Put, nullptr, 204, 204, "", false},
      {"UNLOCK with the token", Http::UNLOCK, "h.bin", "Lock-Token: {token}\r\n", Form::None, nullptr, 204, 204, "",
       false},
      {"PUT needs no token after UNLOCK", Http::PUT, "h.bin", "", Form::Put, nullptr, 204, 204, "", false},
      {"DELETE removes the collection", Http::DELETE, "", "", Form::None, nullptr, 204, 204, "", false},
      {"its files are gone with it", Http::GET, "f.bin", "", Form::None, nullptr, 404, 404, "", false},
  };
}

// The base has to end with a slash, because names are appended directly, and must not exist yet,
// or MKCOL would not answer 201.
void runDavSequence(const std::string& server, const std::string& base) {
  // 3,004 bytes that end in NUL, CR, LF, NUL, so a body cut at a NUL or stripped of its line end
  // would not read back equal.
  const std::string content = patternBytes(3000) + std::string("\0\r\n\0", 4);
  CreatedHttp http;
  std::string token;
  for (const DavStep& step : davSequence()) {
    // A name other than "apache" selects the nginx column.
    const int expected = server == "apache" ? step.apache : step.nginx;
    // Skips a step that has no expected code here, as the PROPFIND for the property after nginx
    // refused to set it with 405.
    if (expected == 0) continue;
    SCOPED_TRACE(server + ": " + step.name);
    const std::string url = base + step.target;
    const std::string headers = expand(step.headers, base, token);
    switch (step.form) {
      case Form::Put:
        http->put(url.c_str(), content.data(), static_cast<unsigned>(content.size()), headers.c_str());
        break;
      case Form::Text:
        // The length -1 leaves it to the method to measure the text up to its NUL.
        http->method(step.method, url.c_str(), headers.c_str(), step.body, -1);
        break;
      case Form::Buffer:
        // Takes the other overload, with the length stated by the caller, so both ways of passing
        // a body are used in the sequence.
        http->method(step.method, url.c_str(), headers.c_str(), MultiString(step.body, std::strlen(step.body), 0));
        break;
      case Form::None:
        // GET and DELETE go through their own entry points; the remaining methods without a body
        // use the general one.
        if (step.method == Http::GET) {
          http->get(url.c_str(), headers.c_str());
        } else if (step.method == Http::DELETE) {
          http->del(url.c_str(), headers.c_str());
        } else {
          http->method(step.method, url.c_str(), headers.c_str(), nullptr, 0);
        }
        break;
    }
    // Checked before the wait, so the name has to be set as soon as the request is started.
    EXPECT_STREQ(http->getMethodName(), vantrel::Vexlink::transactionName(step.method));
    http->blockTillDone();
    const std::string answer = bodyOf(*http.get());
    // Leaves the function on a wrong code, because the later steps would only fail as a
    // consequence of this one.
    ASSERT_EQ(http->getResponseCode(), expected) << http->getResponseString() << "\n" << answer;
    if (*step.answerHas != '\0') {
      EXPECT_NE(answer.find(step.answerHas), std::string::npos) << answer;
    }
    if (step.answerIsContent) {
      // EXPECT_TRUE keeps the binary content out of the failure message.
      EXPECT_TRUE(answer == content) << "the file read back differs from the one written";
    }
    if (step.method == Http::LOCK) {
      // The angle brackets stay part of the token, as the If and Lock-Token headers are built
      // around it without adding them.
      token = trimmed(http->getResponseHeader("Lock-Token"));
      ASSERT_EQ(token.front(), '<') << "no lock token: " << http->getResponseHeaders();
      EXPECT_EQ(token.back(), '>');
    }
  }
}

TEST_F(WebDavTest, WholeSequenceAgainstApacheModDav) {
  peers::Peer apache = peers::get("apache");
  // A new collection name for each run keeps the remains of an aborted one from changing the
  // codes.
  runDavSequence("apache", apache.url("http", "/dav/" + peers::uniqueName("seq") + "/"));
}

TEST_F(WebDavTest, WholeSequenceAgainstNginxDavExt) {
  peers::Peer nginx = peers::get("nginx");
  runDavSequence("nginx", nginx.url("http", "/dav/" + peers::uniqueName("seq") + "/"));
}

TEST_F(WebDavTest, TraceEchoesTheRequestItSent) {
  peers::Peer apache = peers::get("apache");
  CreatedHttp http;
  http->trace(apache.url("http", "/index.html").c_str(), "X-Probe: trace-me\r\n");
  http->blockTillDone();
  ASSERT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  const std::string echo = bodyOf(*http.get());
  // The answer's body is the request as the server saw it, so it must begin with the request line
  // that was sent.
  EXPECT_EQ(echo.rfind("TRACE /index.html HTTP/1.1\r\n", 0), 0u) << echo;
  EXPECT_NE(echo.find("X-Probe: trace-me"), std::string::npos) << echo;
  EXPECT_STREQ(http->getMethodName(), "TRACE");
}

TEST_F(WebDavTest, OptionsOnTheServerRootAsksAboutTheServerWithAnAsterisk) {
  peers::Peer apache = peers::get("apache");
  const std::string logged = "\"OPTIONS * HTTP/1.1\" 200";
  // The log may already hold such lines from earlier requests, so their number is taken first and
  // has to grow.
  const std::size_t before = peers::logLines(apache.path("access-log"), logged, 0, 0).size();
  CreatedHttp http;
  // The URL names only the root; the client turns that into the target "*", which the log line
  // then shows.
  http->options(apache.url("http", "/").c_str(), nullptr);
  http->blockTillDone();
  EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
  EXPECT_GT(peers::logLines(apache.path("access-log"), logged, before + 1).size(), before)
      << "the request target was not *";
}

TEST_F(WebDavTest, OptionsOnAPathShowsWhatTheCollectionAllows) {
  // The header map keeps the last of repeated names (apache sends DAV twice),
  // so the compliance classes are looked for in the raw header block.
  const std::pair<const char*, const char*> servers[] = {{"apache", "\r\nDAV: 1,2\r\n"}, {"nginx", "\r\nDAV: 2\r\n"}};
  for (const auto& [server, davLine] : servers) {
    SCOPED_TRACE(server);
    peers::Peer peer = peers::get(server);
    CreatedHttp http;
    http->options(peer.url("http", "/dav/").c_str(), nullptr);
    http->blockTillDone();
    EXPECT_EQ(http->getResponseCode(), 200) << http->getResponseString();
    EXPECT_NE(std::string(http->getResponseHeader("Allow")).find("PROPFIND"), std::string::npos)
        << http->getResponseHeaders();
    // The CRLF put in front lets a DAV header on the first line of the block match too, as the
    // text searched for begins with one.
    EXPECT_NE(("\r\n" + std::string(http->getResponseHeaders())).find(davLine), std::string::npos)
        << http->getResponseHeaders();
  }
}

}  // namespace
}  // namespace vexlink_test
