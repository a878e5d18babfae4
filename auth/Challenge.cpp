// Challenge reading (RFC 7235 sections 2.1 and 4.1): header lines, the
// challenge list of each value with its auth-params or token68, and the
// choice of the challenge to answer among Digest, NTLM and Basic.
#include "auth/Challenge.h"

#include "auth/AuthText.h"
#include "auth/HeaderTokenizer.h"

namespace vantrel {
namespace Vexlink {

namespace {

// Reduces the challenge headers of a response to the one entry to answer. parseChallenge drives
// the steps: the header block is cut into values, each value into challenges, each known challenge
// becomes a candidate entry, and the highest rank wins. When the winner is not usable, scheme,
// algorithm and qop may come from the remembered challenge of an earlier call. Each call then
// overwrites that memory with its own result, so the order of calls matters.
constexpr std::string_view kWwwAuthenticate = "WWW-Authenticate";
constexpr std::string_view kProxyAuthenticate = "Proxy-Authenticate";

// The kind is compared too, so a quoted string holding just this character does not count as a
// separator.
bool isSeparator(const HeaderToken& t, char c) {
  return t.kind == kTokenSeparator && t.text.size() == 1 && t.text[0] == c;
}

// RFC 7235 section 2.1: token68 = 1*( ALPHA / DIGIT / "-" / "." / "_" / "~" / "+" / "/" ) *"="
bool isToken68Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+' || c == '/';
}

size_t skipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

std::string_view trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isAsciiSpace(text[b])) ++b;
  while (e > b && isAsciiSpace(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The token68 that follows a scheme ending at pos, as [start, end) of the
// text, when the rest of the element is exactly one token68.
bool findToken68(std::string_view value, size_t pos, size_t& start, size_t& end) {
  size_t p = skipBlanks(value, pos);
  start = p;
  while (p < value.size() && isToken68Char(value[p])) ++p;
  if (p == start) return false;
  while (p < value.size() && value[p] == '=') ++p;
  end = p;
  size_t after = skipBlanks(value, p);
  // Anything else after the characters means auth-params: in "Basic realm=x" the scan stops at "x"
  // behind the "=", so the answer is false, while "NTLM TlRM==, Basic" yields "TlRM==".
  return after == value.size() || value[after] == ',';
}

// A line with valid false is kept until challengeHeaderValues, because it still counts in the
// choice between proxy and server and still takes its own folded lines.
struct ChallengeLine {
  bool proxy;
  std::string value;
  bool valid;
};

// The challenge lines of the header block, folded continuations joined.
std::vector<ChallengeLine> challengeLines(std::string_view headers) {
  std::vector<ChallengeLine> lines;
  bool continuing = false;  // the line before was a challenge header still open to folding
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t eol = headers.find('\n', pos);
    size_t next = eol == std::string_view::npos ? headers.size() : eol + 1;
    std::string_view line = headers.substr(pos, (eol == std::string_view::npos ? headers.size() : eol) - pos);
    pos = next;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Stopping here keeps body text from being read as headers.
    if (line.empty()) break;  // the end of the header block
    if (line[0] == ' ' || line[0] == '\t') {
      if (continuing) {
        lines.back().value += ' ';
        lines.back().value += trimmed(line);
        if (hasLineBreakOrNul(line)) lines.back().valid = false;
      }
      continue;
    }
    // Cleared before the checks below, so the folded lines of a skipped header, or of one beyond
    // the limit, are not joined to the last challenge kept.
    continuing = false;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the status line
    std::string_view name = line.substr(0, colon);
    bool www = equalsNoCase(name, kWwwAuthenticate);
    bool proxy = equalsNoCase(name, kProxyAuthenticate);
    if (!www && !proxy) continue;
    if (lines.size() >= kMaxChallengeHeaders) continue;
    std::string_view value = line.substr(colon + 1);
    lines.push_back(ChallengeLine{proxy, std::string(trimmed(value)), !hasLineBreakOrNul(value)});
    continuing = true;
  }
  return lines;
}

// Looks at every parameter, used or not: one value with a line break or NUL makes
// entryFromChallenge drop the whole challenge.
bool anyParamUnsafe(const Challenge& c) {
  if (hasLineBreakOrNul(c.token68)) return true;
  for (const AuthParam& p : c.params)
    if (hasLineBreakOrNul(p.value)) return true;
  return false;
}

int32_t algorithmFromDirective(std::string_view value) {
  if (equalsNoCase(value, "md5")) return kAlgorithmMd5;
  if (equalsNoCase(value, "md5-sess")) return kAlgorithmMd5Sess;
  return kAlgorithmOther;
}

// Rank of a challenge in the choice; higher wins, the first of a rank wins.
enum Rank { kRankNone = 0, kRankUnusableDigest = 1, kRankBasic = 2, kRankNtlm = 3, kRankDigest = 4 };

Rank rankOf(const AuthCacheEntry& e) {
  switch (e.scheme) {
    case kSchemeDigest:
      return isUsableChallenge(e) ? kRankDigest : kRankUnusableDigest;
    case kSchemeNtlm:
      return kRankNtlm;
    case kSchemeBasic:
      return kRankBasic;
    default:
      return kRankNone;
  }
}

}  // namespace

// The loop runs to the end, so the last of several equal names wins: realm="a", realm="b" gives
// "b". The pointer leads into params and is null when the name is absent.
const std::string* Challenge::param(std::string_view name) const {
  const std::string* found = nullptr;
  for (const AuthParam& p : params)
    if (equalsNoCase(p.name, name)) found = &p.value;
  return found;
}

bool parseChallengeList(std::string_view value, std::vector<Challenge>& out) {
  std::vector<HeaderToken> tokens;
  HeaderTokenizer tokenizer(std::string(value), false, false);
  if (!tokenizer.tokenize(tokens)) return false;

  // Collected apart from out, which may hold challenges of earlier header values: a parameter that
  // comes before any scheme in this value is dropped instead of joining one of those.
  std::vector<Challenge> found;
  size_t i = 0;
  while (i < tokens.size()) {
    const HeaderToken& t = tokens[i];
    if (t.kind != kTokenWord) {
      ++i;  // list commas, stray separators and quoted strings
      continue;
    }
    if (i + 1 < tokens.size() && isSeparator(tokens[i + 1], '=')) {
      // auth-param: name "=" ( token / quoted-string )
      size_t valueIndex = i + 2;
      if (valueIndex >= tokens.size()) {
        if (!found.empty()) found.back().params.push_back(AuthParam{t.text, std::string()});
        break;  // no value: the list ends here
      }
      const HeaderToken& v = tokens[valueIndex];
      std::string text;
      // With "nonce=, qop=auth" the value token is the comma: the text stays empty and next stays
      // on the comma, which the main loop skips before it reads qop.
      size_t next = valueIndex;
      if (v.kind == kTokenQuoted) {
        text = v.text;
        next = valueIndex + 1;
      } else if (!isSeparator(v, ',')) {
        // An unquoted value runs to the next comma or blank, separators
        // included, so "domain=/a/" or a nonce holding "/" stays whole.
        size_t e = v.begin;
        while (e < value.size() && value[e] != ',' && !isAsciiSpace(value[e])) ++e;
        // Cut from the raw value rather than joined from tokens; the tokens that begin inside the
        // slice are then passed over. For "domain=/a/," the text is "/a/" and reading resumes at
        // the comma.
        text = std::string(value.substr(v.begin, e - v.begin));
        while (next < tokens.size() && tokens[next].begin < e) ++next;
      }
      if (!found.empty()) found.back().params.push_back(AuthParam{t.text, std::move(text)});
      i = next;
      continue;
    }
    // A word not followed by "=" names a scheme.
    Challenge c;
    c.scheme = t.text;
    ++i;
    size_t start, end;
    // The tokenizer may have split the token68 at "/" or "=", so its pieces are skipped; otherwise
    // they could be read as further schemes or parameters.
    if (findToken68(value, t.end, start, end)) {
      c.token68 = std::string(value.substr(start, end - start));
      while (i < tokens.size() && tokens[i].begin < end) ++i;
    }
    found.push_back(std::move(c));
  }
  for (Challenge& c : found) out.push_back(std::move(c));
  return true;
}

std::vector<std::string> challengeHeaderValues(std::string_view headers, bool& isProxy) {
  std::vector<ChallengeLine> lines = challengeLines(headers);
  // One proxy line, even an invalid one, turns the whole result to proxy challenges and leaves the
  // WWW-Authenticate values out.
  isProxy = false;
  for (const ChallengeLine& l : lines)
    if (l.proxy) isProxy = true;
  std::vector<std::string> values;
  for (ChallengeLine& l : lines)
    if (l.proxy == isProxy && l.valid) values.push_back(std::move(l.value));
  return values;
}

int32_t qopFromDirective(std::string_view value) {
  bool auth = false, authInt = false;
  size_t pos = 0;
  // The bound includes the size so that an empty value still gives one empty item; after the last
  // item pos is size + 1 and the loop ends. "auth,auth-int" has 13 characters: pos goes 0, 5, 14.
  while (pos <= value.size()) {
    size_t comma = value.find(',', pos);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view item = trimmed(value.substr(pos, comma - pos));
    if (item == "auth") auth = true;
    if (item == "auth-int") authInt = true;
    pos = comma + 1;
  }
  if (auth && authInt) return kQopBoth;
  if (auth) return kQopAuth;
  if (authInt) return kQopAuthInt;
  return kQopNeither;
}

bool entryFromChallenge(const Challenge& c, AuthCacheEntry& entry) {
  AuthCacheEntry e;
  if (equalsNoCase(c.scheme, "Basic")) {
    e.scheme = kSchemeBasic;
    e.algorithm = kAlgorithmBasic;
    e.qop = kQopNone;
  } else if (equalsNoCase(c.scheme, "Digest")) {
    e.scheme = kSchemeDigest;
    // Defaults for absent directives. No qop leaves kQopNone, which is usable, whereas a qop
    // naming neither known word gives kQopNeither, which is not.
    e.algorithm = kAlgorithmMd5;
    e.qop = kQopNone;
    if (const std::string* v = c.param("nonce")) e.nonce = *v;
    if (const std::string* v = c.param("opaque")) e.opaque = *v;
    if (const std::string* v = c.param("domain")) e.domain = *v;
    if (const std::string* v = c.param("stale")) e.stale = equalsNoCase(*v, "true");
    if (const std::string* v = c.param("algorithm")) e.algorithm = algorithmFromDirective(*v);
    if (const std::string* v = c.param("qop")) e.qop = qopFromDirective(*v);
  } else if (equalsNoCase(c.scheme, "NTLM")) {
    e.scheme = kSchemeNtlm;
    e.algorithm = kAlgorithmBasic;
    e.qop = kQopNone;
    e.challengeToken = c.token68;
  } else {
    return false;
  }
  // Checked before entry is assigned, so the caller's entry stays untouched on every false return.
  if (anyParamUnsafe(c)) return false;
  if (const std::string* v = c.param("realm")) e.realmKey = *v;
  entry = std::move(e);
  return true;
}

bool isUsableChallenge(const AuthCacheEntry& e) {
  return e.scheme != kSchemeNone && e.algorithm != kAlgorithmOther && e.qop != kQopNeither && e.qop != kQopAuthInt;
}

RememberedChallenge& processRememberedChallenge() {
  static RememberedChallenge remembered;
  return remembered;
}

bool parseChallenge(const std::string& url, const std::string& responseHeaders, AuthCacheEntry& entry, bool& isProxy,
                    RememberedChallenge& remembered) {
  entry = AuthCacheEntry();
  std::vector<Challenge> challenges;
  for (const std::string& value : challengeHeaderValues(responseHeaders, isProxy))
    parseChallengeList(value, challenges);  // a value beyond the limits gives nothing

  Rank best = kRankNone;
  for (const Challenge& c : challenges) {
    AuthCacheEntry candidate;
    if (!entryFromChallenge(c, candidate)) continue;
    Rank r = rankOf(candidate);
    if (r > best) {
      best = r;
      entry = std::move(candidate);
    }
  }

  bool usable = isUsableChallenge(entry);
  if (!usable && entry.scheme != kSchemeNone && remembered.scheme != kSchemeNone && startsWith(url, remembered.url)) {
    entry.scheme = remembered.scheme;
    entry.algorithm = remembered.algorithm;
    entry.qop = remembered.qop;
    usable = true;
  }
  remembered.url = url;
  remembered.scheme = entry.scheme;
  remembered.algorithm = entry.algorithm;
  remembered.qop = entry.qop;
  return usable;
}

bool parseChallenge(const std::string& url, const std::string& responseHeaders, AuthCacheEntry& entry, bool& isProxy) {
  return parseChallenge(url, responseHeaders, entry, isProxy, processRememberedChallenge());
}

}  // namespace Vexlink
}  // namespace vantrel
