// Proxy and gateway lists and the engine's filters: how the proxy filter routes
// a request (CONNECT for https through a proxy, the whole URL for http, a
// gateway rewrite, direct otherwise), and the tunnel, redirection and
// use-proxy filters on the statuses they see. No filter here opens a connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/HTAccess.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTError.h"
#include "engine/HTFilter.h"
#include "engine/HTLib.h"
#include "engine/HTLink.h"
#include "engine/HTMemory.h"
#include "engine/HTNet.h"
#include "engine/HTProxy.h"
#include "engine/HTReq.h"
#include "engine/HTResponse.h"
#include "engine/HTTunnel.h"

namespace {

std::string found(char* heap) {
  std::string s = heap ? heap : "<none>";
  HTMemory_free(heap);
  return s;
}

struct Lists : ::testing::Test {
  // Runs before every test with no matching shutdown, so the library is initialised repeatedly
  // within one process.
  void SetUp() override { HTLibInit("filter test", "1"); }
  void TearDown() override {
    HTProxy_deleteAll();
    HTGateway_deleteAll();
  }
};

TEST_F(Lists, ProxyAddressIsReducedToSchemeHostAndPort) {
  // Three reductions are checked at once: the scheme "HTTP" is found again through an http: URL,
  // the host is lowered to proxy.example, and "/some/path?x=1" shrinks to "/".
  ASSERT_EQ(1, HTProxy_add("HTTP", "http://Proxy.Example:8080/some/path?x=1"));
  EXPECT_EQ("http://proxy.example:8080/", found(HTProxy_find("http://origin.test/a")));
  // A proxy serves only the scheme it was added for, so https still finds nothing.
  EXPECT_EQ("<none>", found(HTProxy_find("https://origin.test/a")));
}

TEST_F(Lists, SecondProxyForASchemeReplacesTheFirst) {
  // Schemes are the keys of the list: adding p2 drops p1, while p3 under https leaves the http
  // entry alone.
  HTProxy_add("http", "http://p1:8080");
  HTProxy_add("http", "http://p2:3128/");
  HTProxy_add("https", "http://p3:3128/");
  EXPECT_EQ("http://p2:3128/", found(HTProxy_find("http://h/")));
  EXPECT_EQ("http://p3:3128/", found(HTProxy_find("https://h/")));
}

TEST_F(Lists, MissingArgumentsAddNothing) {
  EXPECT_EQ(0, HTProxy_add(nullptr, "http://p/"));
  EXPECT_EQ(0, HTProxy_add("http", nullptr));
  // An empty address counts as missing, just like a null one.
  EXPECT_EQ(0, HTProxy_add("http", ""));
  EXPECT_EQ("<none>", found(HTProxy_find(nullptr)));
}

TEST_F(Lists, DeleteAllEmptiesTheListOnce) {
  HTProxy_add("http", "http://p/");
  // The result tells whether there was a list to delete: 1 while an entry exists, 0 straight
  // afterwards.
  EXPECT_EQ(1, HTProxy_deleteAll());
  EXPECT_EQ(0, HTProxy_deleteAll());
  EXPECT_EQ("<none>", found(HTProxy_find("http://h/")));
}

TEST_F(Lists, GatewaysAreKeptApart) {
  HTGateway_add("http", "http://gw:81/");
  EXPECT_EQ("<none>", found(HTProxy_find("http://h/")));
  EXPECT_EQ("http://gw:81/", found(HTGateway_find("http://h/")));
}

// ---------------------------------------------------------------- proxy filter

struct Routed : Lists {
  // Owned by the fixture and deleted in TearDown, unless a test has deleted it and set it back to
  // null.
  HTRequest* request = nullptr;
  // Each call overwrites request without deleting the earlier one, so a test that routes in a loop
  // must delete it first. The physical address is set before the filter runs, because the filter
  // has to see it.
  void route(const char* url, HTMethod method = METHOD_GET, const char* physical = nullptr) {
    request = HTRequest_new();
    HTRequest_setMethod(request, method);
    HTRequest_setAnchor(request, HTAnchor_findAddress(url));
    if (physical) HTAnchor_setPhysical(HTRequest_anchor(request), physical);
    EXPECT_EQ(0, HTProxyFilter(request, nullptr, 0));
  }
  // The base TearDown has to be called explicitly, since this override replaces it and the lists
  // would otherwise keep their entries.
  void TearDown() override {
    if (request) HTRequest_delete(request);
    Lists::TearDown();
  }
  int afterFilters() { return HTList_count(HTRequest_after(request, nullptr)); }
};

TEST_F(Routed, HttpsThroughAProxyBecomesAConnect) {
  HTProxy_add("https", "http://p:3128/");
  route("https://origin.test/x", METHOD_PUT);
  EXPECT_EQ(METHOD_CONNECT, HTRequest_method(request));
  // The caller's method is kept aside while CONNECT takes its place, so PUT can be restored once
  // the tunnel stands.
  EXPECT_EQ(METHOD_PUT, HTRequest_savedMethod(request));
  EXPECT_STREQ("http://p:3128/", HTRequest_proxy(request));
  // The whole-URL form belongs to plain http through a proxy; here the proxy is only asked for a
  // tunnel to a host and port.
  EXPECT_EQ(0, HTRequest_fullURI(request));
  EXPECT_EQ(2, afterFilters()) << "the tunnel and tunnel-authentication filters";
  // The connection has to outlive the CONNECT response, because the real request travels over it
  // next.
  EXPECT_NE(nullptr, HTAssocList_findObject(HTRequest_connection(request), "Keep-Alive"));
}

TEST_F(Routed, HttpsSchemeIsRecognisedInAnyCase) {
  HTProxy_add("https", "http://p:3128/");
  // Only the physical address carries the scheme in capitals; the anchor's own URL stays in lower
  // case.
  route("https://origin.test/x", METHOD_GET, "HTTPS://origin.test/x");
  EXPECT_EQ(METHOD_CONNECT, HTRequest_method(request));
}

TEST_F(Routed, HttpsWithoutAProxyGoesDirect) {
  route("https://origin.test/x");
  EXPECT_EQ(METHOD_GET, HTRequest_method(request));
  EXPECT_EQ(nullptr, HTRequest_proxy(request));
  EXPECT_EQ(0, HTRequest_fullURI(request));
}

TEST_F(Routed, HttpThroughAProxyCarriesTheWholeUrl) {
  HTProxy_add("http", "http://p:3128/");
  route("http://origin.test/x");
  EXPECT_EQ(1, HTRequest_fullURI(request));
  EXPECT_STREQ("http://p:3128/", HTRequest_proxy(request));
  EXPECT_EQ(METHOD_GET, HTRequest_method(request));
}

TEST_F(Routed, HttpsNamedInTheQueryOfAnHttpUrlIsNoTunnel) {
  HTProxy_add("http", "http://p:3128/");
  // Both schemes have a proxy, so a search for "https:" anywhere in the address would find one and
  // wrongly open a tunnel; only the leading scheme may decide.
  HTProxy_add("https", "http://p:3128/");
  route("http://origin.test/go?to=https://elsewhere.test/");
  EXPECT_EQ(METHOD_GET, HTRequest_method(request));
  EXPECT_EQ(1, HTRequest_fullURI(request));
}

TEST_F(Routed, GatewayRewritesThePhysicalAddress) {
  HTGateway_add("http", "http://gw:81/");
  route("http://origin.test/a/b?c");
  EXPECT_STREQ("http://gw:81/origin.test/a/b?c", HTAnchor_physical(HTRequest_anchor(request)));
  EXPECT_EQ(0, HTRequest_fullURI(request));
  // A gateway is addressed like an ordinary server, so neither the proxy field nor the whole-URL
  // flag is set.
  EXPECT_EQ(nullptr, HTRequest_proxy(request));
}

TEST_F(Routed, DirectRequestForgetsTheRoutingOfAnEarlierAttempt) {
  HTProxy_add("http", "http://p:3128/");
  route("http://origin.test/x");
  ASSERT_EQ(1, HTRequest_fullURI(request));
  HTProxy_deleteAll();
  // The second run uses the same request with an empty list, so the flag and proxy left by the
  // first run must be actively cleared, not merely left unset.
  EXPECT_EQ(0, HTProxyFilter(request, nullptr, 0));
  EXPECT_EQ(0, HTRequest_fullURI(request));
  EXPECT_EQ(nullptr, HTRequest_proxy(request));
}

TEST_F(Routed, RunningTwiceAddsTheTunnelFiltersOnce) {
  HTProxy_add("https", "http://p:3128/");
  route("https://origin.test/x");
  // By now the method is already CONNECT, and the filter must cope with its own earlier result;
  // adding blindly would give four filters.
  EXPECT_EQ(0, HTProxyFilter(request, nullptr, 0));
  EXPECT_EQ(2, afterFilters());
}

// ---------------------------------------------------------------- after-filters

TEST_F(Routed, TunnelFilterPassesEveryRefusalOnUnchanged) {
  HTProxy_add("https", "http://p:3128/");
  route("https://origin.test/x");
  HTResponse* response = HTRequest_response(request);
  for (int status : {-407, -403, -502, -1, 901}) EXPECT_EQ(status, HTTunnelFilter(request, response, nullptr, status));
  EXPECT_EQ(0, HTRequest_tunnel(request));
  EXPECT_EQ(0, HTTunnelAuthFilter(request, response, nullptr, -407)) << "no authentication module is registered";
}

TEST_F(Routed, UseProxyIsNotFollowedWithoutConfirmation) {
  route("https://origin.test/x");
  HTResponse* response = HTRequest_response(request);
  HTResponse_setRedirection(response, HTAnchor_findAddress("http://other-proxy.test:8080/"));
  // The filter returns 0 and records an error instead of adopting the proxy named by the response;
  // the lookup below confirms that the list did not change.
  EXPECT_EQ(0, HTUseProxyFilter(request, response, nullptr, 305));
  const HTError* e = static_cast<const HTError*>(HTList_firstObject(HTRequest_error(request)));
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(HTERR_NO_AUTO_PROXY, HTError_element(e));
  EXPECT_EQ("<none>", found(HTProxy_find("http://h/")));
}

TEST_F(Routed, RedirectionIsFollowedWithoutAskingAndLinked) {
  // Each step gives the method sent, the status received, the method the request must carry
  // afterwards and the type of the link left behind. Only 303 changes the method, from POST to
  // GET; a PUT answered with 302 stays a PUT.
  struct Step {
    HTMethod method;
    int status;
    HTMethod followedWith;
    const char* linkType;
  } steps[] = {{METHOD_PUT, 302, METHOD_PUT, "TEMPORARY_REDIRECTION"},
               {METHOD_POST, 303, METHOD_GET, "SEE_OTHER"},
               {METHOD_GET, 301, METHOD_GET, "PERMANENT_REDIRECTION"},
               {METHOD_DELETE, 307, METHOD_DELETE, "TEMPORARY_REDIRECTION"}};
  for (const Step& s : steps) {
    route("https://origin.test/x", s.method);
    HTParentAnchor* from = HTRequest_anchor(request);
    HTAnchor_hold(from);  // the request lets it go when it follows the redirection
    HTAnchor* to = HTAnchor_findAddress("https://origin.test/moved");
    HTResponse_setRedirection(HTRequest_response(request), to);
    // A followed redirection returns -1, unlike the 0 of the use-proxy filter, which declines to
    // follow.
    EXPECT_EQ(-1, HTRedirectFilter(request, HTRequest_response(request), nullptr, s.status));
    EXPECT_EQ(s.followedWith, HTRequest_method(request)) << s.status;
    HTLink* link = HTAnchor_mainLink(from);
    EXPECT_EQ(to, HTLink_destination(link));
    EXPECT_STREQ(s.linkType, HTAtom_name(HTLink_type(link)));
    // The link remembers the original method even where the request has moved on to another, so
    // the 303 step expects POST here and GET above.
    EXPECT_EQ(s.method, HTLink_method(link));
    EXPECT_EQ(HTAnchor_parent(to), HTRequest_anchor(request));
    HTAnchor_release(from);
    HTRequest_delete(request);
    // Cleared so that TearDown does not delete the last step's request a second time.
    request = nullptr;
  }
}

TEST_F(Routed, CredentialAndAuthenticationFiltersFindNoModule) {
  route("https://origin.test/x");
  EXPECT_EQ(0, HTCredentialsFilter(request, nullptr, 0));
  EXPECT_EQ(0, HTProxyCredentialsFilter(request, nullptr, 0));
  // Even a 401 gives 0 when no module can answer it, so the absence of authentication modules is
  // not itself an error.
  EXPECT_EQ(0, HTAuthFilter(request, HTRequest_response(request), nullptr, -401));
  EXPECT_EQ(0, HTPEPFilter(request, nullptr, 0));
  EXPECT_EQ(0, HTPEPAfterFilter(request, HTRequest_response(request), nullptr, 200));
}

TEST(TemporaryAnchor, TwoAnchorsMadeInOneSecondDiffer) {
  // This test stands outside the fixtures and therefore initialises the library itself.
  HTLibInit("filter test", "1");
  HTParentAnchor* a = HTTmpAnchor(HTLib_userProfile());
  HTParentAnchor* b = HTTmpAnchor(HTLib_userProfile());
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  char* first = HTAnchor_address(a);
  char* second = HTAnchor_address(b);
  // The two calls follow each other at once, so a name built from the clock in seconds alone would
  // repeat.
  EXPECT_STRNE(first, second);
  EXPECT_EQ(0, strncmp(first, "file:", 5)) << first;
  // HTAnchor_address() hands over heap strings, which are freed separately from the anchors.
  HTMemory_free(first);
  HTMemory_free(second);
  HTAnchor_delete(a);
  HTAnchor_delete(b);
}

}  // namespace
