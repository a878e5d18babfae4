// A test host for authentication through the whole component: Http objects
// with the exported default callbacks and an interview callback that records
// every question, pumped to completion against the loopback peers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "auth/Authenticator.h"
#include "client/Authentication.h"
#include "client/ClientTestSupport.h"
#include "hostbridge/KroGen.h"

namespace authhost {

using vantrel::Vexlink::Http;
using vantrel::Vexlink::HttpImpl;
using vexlink_test::CreatedHttp;

struct Question {
  std::string server;
  std::string realm;
  unsigned retry = 0;
  unsigned isProxy = 0;
};

// The host's interview callback: the server user for a 401, the proxy user
// for a 407; a blank user refuses. Every question is recorded.
struct Host {
  std::string user, password;
  std::string proxyUser, proxyPassword;
  // Each kind is answered at most this often per test (a wrong password is
  // then refused, as an interactive host would after its user gave up).
  unsigned answersPerKind = 1000;
  std::vector<Question> questions;

  unsigned asked(bool proxy) const {
    unsigned n = 0;
    for (const Question& q : questions) n += (q.isProxy != 0) == proxy ? 1 : 0;
    return n;
  }

  static char interview(const char* server, const char* realm, char** user, unsigned* userLength, char** password,
                        unsigned* passwordLength, unsigned retry, unsigned isProxy, void* userData) {
    Host* self = static_cast<Host*>(userData);
    self->questions.push_back(Question{server, realm, retry, isProxy});
    std::string& u = isProxy ? self->proxyUser : self->user;
    std::string& p = isProxy ? self->proxyPassword : self->password;
    if (u.empty() || self->asked(isProxy != 0) > self->answersPerKind) return 0;
    *user = u.data();
    *userLength = static_cast<unsigned>(u.size());
    *password = p.data();
    *passwordLength = static_cast<unsigned>(p.size());
    return 1;
  }
};

struct Result {
  int code = 0;
  std::string body;
  std::string headers;
  bool completed = false;
};

// Pumps until the object completes (false after deadlineMs, so that a test
// fails instead of hanging).
inline bool pumpUntilComplete(Http* http, int deadlineMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (!http->isComplete()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Http::pump();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

inline Result resultOf(Http* http, bool completed) {
  Result r;
  r.completed = completed;
  r.code = http->getResponseCode();
  const char* data = http->getData();
  if (data != nullptr) r.body.assign(data, http->getResponse().Length());
  r.headers = http->getResponseHeaders();
  return r;
}

enum class Callback { Cached, NoCache };

// Installs the default callback and the host's interview on the object.
inline void authenticate(Http* http, Host& host, Callback which = Callback::Cached) {
  http->setAuthenticationCallback(
      which == Callback::Cached ? &VexlinkDefaultAuthenticationCallback : &VexlinkDefaultAuthenticationCallbackNoCache,
      &Host::interview, &host);
}

inline Result get(Http* http, const std::string& url) {
  http->get(url.c_str(), nullptr);
  return resultOf(http, pumpUntilComplete(http));
}

inline Result post(Http* http, const std::string& url, const std::string& body) {
  http->post(url.c_str(), body.data(), static_cast<unsigned>(body.size()), nullptr);
  return resultOf(http, pumpUntilComplete(http));
}

// One GET on a new object of its own.
inline Result getOnce(const std::string& url, Host& host, const std::string& proxy = "",
                      Callback which = Callback::Cached) {
  CreatedHttp http;
  authenticate(http.get(), host, which);
  if (!proxy.empty()) http->setProxy(proxy.c_str());
  return get(http.get(), url);
}

inline std::string trimmed(const std::string& text) {
  size_t end = text.find_last_not_of(" \r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// What the authenticator holds for the object now.
inline vantrel::Vexlink::StoredAuthHeaders storedFor(Http* http) {
  return vantrel::Vexlink::processAuthenticator().storedHeaders(
      vantrel::Vexlink::authenticationObjectKey(*dynamic_cast<HttpImpl*>(http)));
}

}  // namespace authhost
