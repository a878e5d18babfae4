// The exported authentication functions at the component's boundary: found
// in the shared library by their C names, safe with null and stale pointers,
// and swallowing every exception (an interview callback that throws).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "auth/endtoend/AuthHost.h"
#include "client/HttpImplInternals.h"
#include "peers/Peers.h"

namespace {

using namespace authhost;

// Checks the exported functions first as symbols of the built library, then by calling them
// directly. The symbol test needs no host binding, only VEXLINK_BUILD from the environment; the
// others use a fixture that binds the host around each test. Those calls pass pointers that name
// no object, then both pointers of a live object, and finally an interview that throws. Where a
// server is needed, a scripted peer plays it, so the exact replies are fixed in the test.
TEST(AuthenticationExports, AreCFunctionsOfTheSharedLibrary) {
  const char* build = std::getenv("VEXLINK_BUILD");
  ASSERT_NE(build, nullptr) << "run through ctest";
  void* library = dlopen((std::string(build) + "/lib/libvexlinkhttp.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name :
       {"VexlinkDefaultAuthenticationCallback", "VexlinkDefaultAuthenticationCallbackNoCache",
        "VexlinkFlushAuthHeaders", "VexlinkFlushAuthHeadersForServer", "VexlinkFlushAuthHeadersForRealmExtension"}) {
    // The lookup uses the plain name, so a function that lost its C linkage would be exported
    // under a mangled name and not be found.
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  dlclose(library);
}

class Exports : public vexlink_test::HostTest {};

TEST_F(Exports, NullAndUnknownPointersAreIgnored) {
  // Readable memory that holds no component object. The loop at the end shows that no call wrote
  // to it.
  int notAnObject[64] = {};
  VexlinkDefaultAuthenticationCallback(nullptr, nullptr);
  VexlinkDefaultAuthenticationCallbackNoCache(nullptr, nullptr);
  VexlinkDefaultAuthenticationCallback(notAnObject, nullptr);
  VexlinkDefaultAuthenticationCallbackNoCache(notAnObject, nullptr);
  VexlinkFlushAuthHeadersForServer(nullptr);
  VexlinkFlushAuthHeadersForRealmExtension(nullptr);
  VexlinkFlushAuthHeaders();
  for (int word : notAnObject) EXPECT_EQ(word, 0);
}

TEST_F(Exports, ObjectIsNamedByItsHttpOrItsImplementationPointer) {
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
  peers::FaultScript script;
  // The first request is refused and its repeat accepted, which leaves Basic credentials for this
  // server in the cache. The Content-Length of 0 ends each reply without closing the connection.
  script.readRequest().send(challenge).readRequest().send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n").readEof();
  peers::FaultServer server(script);
  VexlinkFlushAuthHeaders();
  CreatedHttp http;
  Host host;
  host.user = "alice";
  host.password = "wonderland";
  authenticate(http.get(), host);
  ASSERT_EQ(get(http.get(), server.url("/a/b")).code, 200);
  // The host calls the callback itself as at the start of a transaction:
  // the cached credentials for the object's URL go into its headers,
  // whichever of its two pointers names it.
  HttpImpl* impl = dynamic_cast<HttpImpl*>(http.get());
  // Both sides are cast to void* because comparing the typed pointers would convert the HttpImpl
  // pointer to its Http base and find them equal. The virtual base is also why impl comes from
  // dynamic_cast: static_cast can't go down from one.
  ASSERT_NE(static_cast<void*>(impl), static_cast<void*>(http.get())) << "Http is a virtual base of HttpImpl";
  for (void* named : {static_cast<void*>(http.get()), static_cast<void*>(impl)}) {
    vantrel::Vexlink::HttpImplInternals::authenticationRetryCount(*impl) = -1;
    // Cleared on each pass, or the header set through the first pointer would satisfy the check
    // for the second.
    http->setTransientRequestHeaders("");
    VexlinkDefaultAuthenticationCallback(named, &host);
    EXPECT_NE(std::string(http->getTransientRequestHeaders()).find("Authorization: Basic"), std::string::npos);
  }
  // The one question belongs to the GET above; both direct calls were answered from the cache.
  EXPECT_EQ(host.questions.size(), 1u);
}

// Leaves its output arguments untouched, so the callback gets no credentials from it.
char throwingInterview(const char*, const char*, char**, unsigned*, char**, unsigned*, unsigned, unsigned, void*) {
  throw std::runtime_error("the host's interview failed");
}

TEST_F(Exports, ExceptionInsideIsSwallowedAndTheChallengeBecomesTheResponse) {
  const std::string challenge =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 2\r\n\r\nno";
  peers::FaultScript script;
  // Ten equal refusals leave room for repeated requests; the test doesn't fix how many the client
  // sends.
  for (int i = 0; i < 10; ++i) script.readRequest().send(challenge);
  script.readEof();
  peers::FaultServer server(script);
  // The level is raised before the request so that the line naming the callback, expected below,
  // can be captured.
  vexlink_test::TraceLevel level(2);
  vexlink_test::TraceCapture trace;
  CreatedHttp http;
  http->setAuthenticationCallback(&VexlinkDefaultAuthenticationCallback, &throwingInterview, nullptr);
  Result r = get(http.get(), server.url("/x"));
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.code, 401);
  EXPECT_NE(trace.text().find("[VexlinkDefaultAuthenticationCallback()] "), std::string::npos) << trace.text();
  // The failed interview must not leave a half-made answer in the headers of the next request.
  EXPECT_EQ(std::string(http->getTransientRequestHeaders()).find("Authorization"), std::string::npos);
}

}  // namespace
