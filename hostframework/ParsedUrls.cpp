// The stand-in's "ParsedUrlInterface". A scheme is letters, digits, '+', '-'
// or '.' (starting with a letter) followed by "://", so "host:80" has none;
// the authority runs to the first '/', '?' or '#'; user information is what
// precedes its last '@'; the host keeps its letter case (IPv6 without
// brackets); the port defaults to 80 for http and 443 for https, else 0; the
// path keeps the query, drops the fragment and is "/" when empty. The whole
// URL of a text without a scheme gets "http://" in front.
#include <cctype>
#include <string>

#include "hostframework/Internal.h"
#include "platform/NoCase.h"

namespace standin {

namespace {

constexpr const char* kSuite = "ParsedUrlInterface";

struct UrlObject : HostObject {
  UrlObject() : HostObject(Kind::ParsedUrl) {}
  bool initialized = false;
  std::string whole, user, password, protocol, host, portStr, path;
  int32_t port = 0;
};

// Length of the scheme at the start of text when "://" follows it, else 0.
std::size_t schemeLength(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  std::size_t i = 1;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  // The index is at most the size, so compare cannot throw, and a text that ends right after the
  // letters simply fails to match.
  return text.compare(i, 3, "://") == 0 ? i : 0;
}

int32_t portNumber(const std::string& digits) {
  // Nine digits at most keep the value within int32_t and stol from throwing. Text with any other
  // character gives 0, though the caller keeps it in portStr.
  if (digits.empty() || digits.size() > 9) return 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  return static_cast<int32_t>(std::stol(digits));
}

void parse(UrlObject* u, const std::string& text) {
  u->whole.clear();
  u->user.clear();
  u->password.clear();
  u->protocol.clear();
  u->host.clear();
  u->portStr.clear();
  u->path.clear();
  u->port = 0;
  u->initialized = !text.empty();
  if (text.empty()) return;
  const std::size_t scheme = schemeLength(text);
  std::string rest = text;
  if (scheme != 0) {
    u->protocol = text.substr(0, scheme);
    rest = text.substr(scheme + 3);
    u->whole = text;
  } else {
    u->whole = "http://" + text;
  }
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, authorityEnd);
  std::string tail = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);

  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string info = authority.substr(0, at);
    const std::size_t colon = info.find(':');
    u->user = info.substr(0, colon);
    if (colon != std::string::npos) u->password = info.substr(colon + 1);
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    u->host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
      u->portStr = authority.substr(close + 2);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    u->host = authority.substr(0, colon);
    if (colon != std::string::npos) u->portStr = authority.substr(colon + 1);
  }
  if (!u->portStr.empty())
    u->port = portNumber(u->portStr);
  else if (equalsNoCase(u->protocol, "http"))
    u->port = 80;
  else if (equalsNoCase(u->protocol, "https"))
    u->port = 443;

  const std::size_t fragment = tail.find('#');
  if (fragment != std::string::npos) tail.erase(fragment);
  if (tail.empty() || tail[0] != '/') tail.insert(0, "/");
  u->path = tail;
}

UrlObject* url(QORHandle h, const char* procedure) { return as<UrlObject>(h, procedure, {Kind::ParsedUrl}); }

QORHandle newParsedUrl() {
  UrlObject* u = make<UrlObject>();
  return u;
}
// Null or empty text still creates an object, but one whose initialized flag is false.
QORHandle newParsedUrlCharS(const char* text) {
  UrlObject* u = make<UrlObject>();
  parse(u, text != nullptr ? text : "");
  return u;
}
void deleteParsedUrl(QORHandle h) {
  if (h == nullptr) return;
  destroy(url(h, "DeleteParsedUrl"));
}
void operatorEquals(QORHandle dst, QORHandle src) {
  UrlObject* d = url(dst, "ParsedUrlOperatorEquals");
  const UrlObject* s = url(src, "ParsedUrlOperatorEquals");
  // Copies the parsed fields as they are, without parsing again. Text pointers obtained earlier
  // from dst must not be used afterwards.
  if (d != s) *d = *s;
}
int32_t init(QORHandle h, const char* text) {
  UrlObject* u = url(h, "ParsedUrlInit");
  // The argument becomes a std::string of its own before parse clears the fields, so text may
  // point into this same object, for instance at the result of wholeURL.
  parse(u, text != nullptr ? text : "");
  return u->initialized ? 1 : 0;
}
int32_t initialized(QORHandle h) { return url(h, "ParsedUrlnitialized")->initialized ? 1 : 0; }
// This and the other text getters return pointers into the object's own strings, valid until it is
// parsed again, assigned to or deleted. The caller must not free them.
const char* wholeURL(QORHandle h) { return url(h, "ParsedUrlWholeURL")->whole.c_str(); }
const char* user(QORHandle h) { return url(h, "ParsedUrlUser")->user.c_str(); }
const char* password(QORHandle h) { return url(h, "ParsedUrlPassword")->password.c_str(); }
const char* protocol(QORHandle h) { return url(h, "ParsedUrlProtocol")->protocol.c_str(); }
const char* host(QORHandle h) { return url(h, "ParsedUrlHost")->host.c_str(); }
const char* portStr(QORHandle h) { return url(h, "ParsedUrlPortStr")->portStr.c_str(); }
int32_t port(QORHandle h) { return url(h, "ParsedUrlPort")->port; }
const char* path(QORHandle h) {
  UrlObject* u = url(h, "ParsedUrlPath");
  // Empty text here means there is no URL, since a parsed one has at least "/".
  return u->initialized ? u->path.c_str() : "";
}

}  // namespace

void addParsedUrlProcs(Table& t) {
  STANDIN_ENTRY(t, kSuite, "NewParsedUrl", NewParsedUrlProc, &newParsedUrl);
  STANDIN_ENTRY(t, kSuite, "NewParsedUrlCharS", NewParsedUrlCharSProc, &newParsedUrlCharS);
  STANDIN_ENTRY(t, kSuite, "DeleteParsedUrl", DeleteParsedUrlProc, &deleteParsedUrl);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlOperatorEquals", ParsedUrlOperatorEqualsProc, &operatorEquals);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlInit", ParsedUrlInitProc, &init);
  // The selector is spelled this way on purpose of matching: lookup goes by name, so a caller must
  // use exactly this text.
  STANDIN_ENTRY(t, kSuite, "ParsedUrlnitialized", ParsedUrlnitializedProc, &initialized);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlWholeURL", ParsedUrlWholeURLProc, &wholeURL);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlUser", ParsedUrlUserProc, &user);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlPassword", ParsedUrlPasswordProc, &password);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlProtocol", ParsedUrlProtocolProc, &protocol);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlHost", ParsedUrlHostProc, &host);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlPortStr", ParsedUrlPortStrProc, &portStr);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlPort", ParsedUrlPortProc, &port);
  STANDIN_ENTRY(t, kSuite, "ParsedUrlPath", ParsedUrlPathProc, &path);
}

}  // namespace standin
