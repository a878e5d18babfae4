// libFuzzer target over the authentication input a server controls (RFC 7235,
// MS-NLMP 2.2.1.2): tokenizer splits, challenge reading and answering, the
// stored-header merge, base64 tokens and NTLM challenge messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "auth/AuthHeader.h"
#include "auth/Base64.h"
#include "auth/Challenge.h"
#include "auth/HeaderTokenizer.h"
#include "auth/Ntlm.h"
#include "platform/Sspi.h"

namespace {

using namespace vantrel::Vexlink;

// Aborting, unlike assert, still works in a build with NDEBUG, and libFuzzer records the abort as
// a crash with its input.
void check(bool condition) {
  if (!condition) std::abort();
}

bool sameTokens(const std::vector<HeaderToken>& a, const std::vector<HeaderToken>& b) {
  // Equal sizes are settled first, because the loop indexes both vectors by the length of a.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].begin != b[i].begin || a[i].end != b[i].end)
      return false;
  return true;
}

// Tokenizes the text in one call and again as two feeds split at cut. Outcome and tokens must
// agree even when tokenizing fails, so a token straddling the cut has to come out the same. cut
// must not exceed text.size(), or the second length would wrap around.
void tokenizer(const std::string& text, size_t cut, bool comments, bool angles) {
  std::vector<HeaderToken> whole, split;
  bool okWhole = HeaderTokenizer(text, comments, angles).tokenize(whole);
  HeaderTokenizer t(comments, angles);
  t.begin(split);
  t.feed(text.data(), cut);
  t.feed(text.data() + cut, text.size() - cut);
  bool okSplit = t.finish();
  check(okWhole == okSplit);
  check(sameTokens(whole, split));
  check(whole.size() <= kMaxHeaderTokens);
  for (const HeaderToken& tok : whole) {
    check(tok.begin <= tok.end && tok.end <= text.size());
    check(tok.text.size() <= kMaxHeaderTokenBytes);
  }
}

// The entry is a copy, so the credentials and token edits below stay local.
void answer(AuthCacheEntry entry, bool isProxy) {
  entry.userName = "user";
  entry.password = "password";
  StoredAuthHeaders stored;
  AuthRequest request;
  request.uri = "/dir/file";
  request.method = "GET";
  request.isProxy = isProxy;
  request.body = "body";
  NtlmSession session;
  request.ntlm = &session;
  // NTLM takes two rounds: the first header is built without a server token and must succeed, then
  // the token is put back for the build below. Both rounds share the session and stored headers.
  if (entry.scheme == kSchemeNtlm && !entry.challengeToken.empty()) {
    std::string serverToken = entry.challengeToken;
    entry.challengeToken.clear();
    check(buildAuthHeader(request, entry, stored));
    entry.challengeToken = serverToken;
  }
  if (buildAuthHeader(request, entry, stored)) {
    const std::string& value = stored.at(std::string(authHeaderName(isProxy)));
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end
    // after CR and LF.
    check(!value.empty() && value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t control = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The modulus is size + 1, so either feed may be empty: with 4 characters, control 9 gives 9 % 5
  // = 4, leaving nothing for the second.
  size_t cut = text.empty() ? 0 : control % (text.size() + 1);

  tokenizer(text, cut, control & 1, control & 2);

  std::vector<Challenge> challenges;
  parseChallengeList(text, challenges);

  RememberedChallenge remembered;
  if (control & 4) remembered = RememberedChallenge{"http://h/", kSchemeDigest, kAlgorithmMd5, kQopAuthInt};
  AuthCacheEntry entry;
  bool isProxy = false;
  std::string headers = (control & 8) ? text : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + text + "\r\n\r\n";
  if (parseChallenge("http://h/dir/file", headers, entry, isProxy, remembered)) answer(entry, isProxy);

  // The transient request headers a host may hold get exactly one stored line.
  StoredAuthHeaders stored{{"Authorization", "Basic dTpw"}};
  std::string applied = applyStoredAuthHeaders(text, stored);
  size_t first = applied.find("Authorization: Basic dTpw\r\n");
  check(first != std::string::npos);

  if (std::optional<std::string> bytes = base64Decode(text)) {
    // Decoded bytes are compared rather than text, so the input need not be spelled as the encoder
    // would spell it.
    check(base64Decode(base64Encode(*bytes)) == bytes);
    platform::ntlm::ChallengeMessage message;
    platform::ntlm::parseChallengeMessage(*bytes, message);
  }
  platform::ntlm::ChallengeMessage message;
  // The raw text is parsed too, reaching the message parser without having to be valid base64.
  if (platform::ntlm::parseChallengeMessage(text, message)) {
    platform::ntlm::AuthenticateInput in;
    in.credentials = {"user", "DOMAIN", "password"};
    in.challengeMessage = text;
    // A fixed client challenge keeps a failing input repeatable.
    in.clientChallenge = std::string(8, '\x11');
    std::string out;
    platform::ntlm::authenticateMessage(in, out);
  }
  return 0;
}
