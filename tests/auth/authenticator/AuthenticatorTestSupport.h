// Test-side stand-ins for the authenticator's tests: a transaction whose
// fields a test sets, a host interview callback that records every call, and
// readers of the Authorization values a transaction ends up with.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "auth/AuthText.h"
#include "auth/Authenticator.h"
#include "auth/Challenge.h"
#include "auth/Md5.h"

namespace authtest {

using namespace vantrel::Vexlink;

struct InterviewCall {
  std::string server;
  std::string realm;
  std::string userSeen;      // what *user held on entry
  std::string passwordSeen;  // what *password held on entry
  unsigned retry = 0;
  unsigned isProxy = 0;
};

// The host's interview: answers with user and password until refuse is set.
struct Interviewer {
  std::vector<InterviewCall> calls;
  std::string user = "alice";
  std::string password = "wonderland";
  bool refuse = false;

  static char call(const char* server, const char* realm, char** user, unsigned* userLength, char** password,
                   unsigned* passwordLength, unsigned retry, unsigned isProxy, void* userData) {
    auto* self = static_cast<Interviewer*>(userData);
    self->calls.push_back(InterviewCall{server, realm, std::string(*user, *userLength),
                                        std::string(*password, *passwordLength), retry, isProxy});
    if (self->refuse) return 0;
    *user = self->user.data();
    *userLength = static_cast<unsigned>(self->user.size());
    *password = self->password.data();
    *passwordLength = static_cast<unsigned>(self->password.size());
    return 1;
  }
};

// A transaction as the default callback sees it.
struct FakeTransaction : AuthTransaction {
  int retry = -1;
  std::string address = "http://h/a/b.txt";
  std::string method = "GET";
  std::string response;  // the response header block
  std::string extension;
  std::string transient;
  InterviewFunction interviewFunction = &Interviewer::call;
  uint64_t object = 1;
  std::string proxy;
  std::string connectUri;
  std::string body;
  int bodyHashed = 0;

  int retryCount() override { return retry; }
  std::string url() override { return address; }
  std::string methodName() override { return method; }
  std::string responseHeaders() override { return response; }
  std::string realmExtension() override { return extension; }
  InterviewFunction interview() override { return interviewFunction; }
  std::string transientHeaders() override { return transient; }
  void setTransientHeaders(const std::string& headers) override { transient = headers; }
  AuthContext context(bool useCache) override {
    AuthContext c;
    c.object = object;
    c.useCache = useCache;
    c.proxy = proxy;
    c.connectUri = connectUri;
    c.bodyHash = [this] {
      ++bodyHashed;
      return md5Hex(body);
    };
    return c;
  }

  // The next challenge of this transaction: the retry count goes up first.
  void challenged(const std::string& headerBlock) {
    ++retry;
    response = headerBlock;
  }
};

inline std::string unauthorized(const std::string& challenge) {
  return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + challenge + "\r\nContent-Length: 0\r\n\r\n";
}

inline std::string proxyRequired(const std::string& challenge) {
  return "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
         "\r\nContent-Length: 0\r\n\r\n";
}

// The value of the first line of that name in header text ("" when none).
inline std::string headerValue(const std::string& headers, const std::string& name) {
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t eol = headers.find("\r\n", pos);
    std::string line = headers.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? headers.size() : eol + 2;
    size_t colon = line.find(':');
    if (colon != std::string::npos && equalsNoCase(line.substr(0, colon), name)) {
      std::string v = line.substr(colon + 1);
      return v.substr(v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
    }
  }
  return std::string();
}

inline size_t linesNamed(const std::string& headers, const std::string& name) {
  size_t count = 0, pos = 0;
  while (pos < headers.size()) {
    size_t eol = headers.find("\r\n", pos);
    std::string line = headers.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? headers.size() : eol + 2;
    size_t colon = line.find(':');
    if (colon != std::string::npos && equalsNoCase(line.substr(0, colon), name)) ++count;
  }
  return count;
}

// The parameters of a Digest value, by name.
inline std::map<std::string, std::string> digestParams(const std::string& value) {
  std::vector<Challenge> parsed;
  std::map<std::string, std::string> out;
  if (!parseChallengeList(value, parsed) || parsed.size() != 1) return out;
  out["scheme"] = parsed[0].scheme;
  for (const AuthParam& p : parsed[0].params) out[p.name] = p.value;
  return out;
}

// The request-digest of RFC 2617 section 3.2.2.1 for qop auth or auth-int,
// computed here from the parameters of an answer.
inline std::string expectedResponse(const std::map<std::string, std::string>& p, const std::string& password,
                                    const std::string& method, const std::string& bodyHash = "") {
  std::string ha1 = md5Hex(p.at("username") + ":" + p.at("realm") + ":" + password);
  if (p.count("algorithm") && p.at("algorithm") == "MD5-sess")
    ha1 = md5Hex(ha1 + ":" + p.at("nonce") + ":" + p.at("cnonce"));
  std::string a2 = method + ":" + p.at("uri");
  if (p.count("qop") && p.at("qop") == "auth-int") a2 += ":" + bodyHash;
  std::string ha2 = md5Hex(a2);
  if (!p.count("qop")) return md5Hex(ha1 + ":" + p.at("nonce") + ":" + ha2);
  return md5Hex(ha1 + ":" + p.at("nonce") + ":" + p.at("nc") + ":" + p.at("cnonce") + ":" + p.at("qop") + ":" + ha2);
}

}  // namespace authtest
