// The DNS cache and name lookup of the connect code: entries per exact name,
// expiry after 1800 seconds, weights learned from connect times, the
// dotted-address fast path and the resolver hook.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/HTDNS.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTList.h"
#include "engine/HTReq.h"
#include "engine/HTTCP.h"

namespace {

// Each Dns test fills names_ with answers, calls lookup and checks host_, the cache and the call
// counts in lookups_. lookup hands HTParseInet a writable name, the hook from SetUp answers out of
// names_, and the chosen address ends up in host_->sock_addr. The cache outlives a single test, so
// TearDown and the plain tests empty it with HTDNS_deleteAll; a leftover entry would answer a
// later lookup without the hook. The DnsWeights and DnsTable tests skip the resolver and add
// entries with HTDNS_add directly.
constexpr double kSample = 0.283468689426;
// The two factors add up to 1, so a weight is a running average: kSample times the new time plus
// kHistory times the old weight.
constexpr double kHistory = 0.716531310574;

in_addr ip(uint32_t hostOrder) { return in_addr{htonl(hostOrder)}; }

platform::HostEntry entryOf(std::vector<uint32_t> addresses) {
  platform::HostEntry e;
  for (uint32_t a : addresses) e.addresses.push_back(ip(a));
  return e;
}

// Every test answers names from its own table; nothing reaches the system
// resolver.
class Dns : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setResolverLocalOnly(true);
    // The hook captures the fixture, so TearDown has to remove it before the fixture goes.
    platform::setResolverHook([this](const char* name, platform::HostEntry& e) {
      // Counted before the table is searched, so names that fail are counted too.
      ++lookups_[name];
      auto it = names_.find(name);
      if (it == names_.end()) return platform::WSAHOST_NOT_FOUND;
      e = entryOf(it->second);
      return 0;
    });
    request_ = HTRequest_new();
    host_ = HTHost_new("placeholder", 80);
  }
  void TearDown() override {
    HTRequest_delete(request_);
    HTDNS_deleteAll();
    platform::setResolverHook(nullptr);
    platform::setResolverLocalOnly(false);
  }
  uint32_t hostAddress() const { return ntohl(host_->sock_addr.sin_addr.s_addr); }
  int lookup(const char* name) {
    // HTParseInet writes into the name, which a string literal does not allow. The + 1 copies the
    // terminator as well.
    std::vector<char> copy(name, name + strlen(name) + 1);
    return HTParseInet(host_, copy.data(), request_);
  }

  std::map<std::string, std::vector<uint32_t>> names_;
  std::map<std::string, int> lookups_;
  HTRequest* request_ = nullptr;
  HTHost* host_ = nullptr;
};

TEST_F(Dns, DottedAddressConnectsWithoutResolver) {
  EXPECT_EQ(lookup("127.0.0.1"), 1);
  EXPECT_EQ(hostAddress(), 0x7F000001u);
  EXPECT_EQ(lookup("127.0.0.2:8080"), 1) << "the colon and port are cut";
  EXPECT_EQ(hostAddress(), 0x7F000002u);
  EXPECT_TRUE(lookups_.empty()) << "no resolver call for a dotted address";
}

TEST_F(Dns, ParseInetCutsTheColonInPlace) {
  char name[] = "10.1.2.3:81";
  EXPECT_EQ(HTParseInet(host_, name, request_), 1);
  EXPECT_STREQ(name, "10.1.2.3");
  char named[] = "multi.test:99";
  // The table holds the name without its port, so the call below succeeds only if the colon is cut
  // before the resolver is asked.
  names_["multi.test"] = {0x7F000001};
  EXPECT_EQ(HTParseInet(host_, named, request_), 1);
  EXPECT_STREQ(named, "multi.test");
}

TEST_F(Dns, InvalidDottedAddressIsNotResolvable) {
  EXPECT_LT(lookup("999.1.1.1"), 0) << "inet_addr would have made it 255.255.255.255";
  EXPECT_LT(lookup(""), 0);
  // Both names are turned down before the hook, so a malformed dotted address is not tried as a
  // host name.
  EXPECT_TRUE(lookups_.empty());
}

TEST_F(Dns, NameIsResolvedOnceAndThenFoundInTheCache) {
  names_["multi.test"] = {0x7F000002, 0x7F000001};
  // The result is the number of addresses known for the name, whether it comes from the resolver
  // or from the cache.
  EXPECT_EQ(lookup("multi.test"), 2);
  EXPECT_EQ(hostAddress(), 0x7F000002u) << "equal weights: the first address";
  EXPECT_EQ(lookup("multi.test"), 2);
  EXPECT_EQ(lookups_["multi.test"], 1);
  HTdns* dns = HTDNS_find("multi.test");
  ASSERT_NE(dns, nullptr);
  EXPECT_EQ(host_->dns, dns);
  EXPECT_EQ(dns->homes, 2);
  EXPECT_EQ(dns->addrlength, 4);
  EXPECT_EQ(dns->weight[0], 0.0);
  EXPECT_EQ(dns->weight[1], 0.0);
}

TEST_F(Dns, UnknownNameRecordsTheResolverErrorAtGethostbyname) {
  EXPECT_EQ(lookup("nowhere.test"), -1);
  HTError* e = static_cast<HTError*>(HTList_firstObject(HTRequest_error(request_)));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HTError_element(e), HTERR_SYSTEM);
  EXPECT_EQ(HTError_severity(e), ERR_FATAL);
  EXPECT_STREQ(HTError_location(e), "gethostbyname");
  // 11001 is the value of WSAHOST_NOT_FOUND, which the hook returned.
  EXPECT_STREQ(HTError_parameter(e), "WinSock reported error=11001");
  // A failed lookup leaves no entry behind.
  EXPECT_EQ(HTDNS_find("nowhere.test"), nullptr);
}

TEST_F(Dns, NameLookedUp1801SecondsLaterIsResolvedAgain) {
  names_["aging.test"] = {0x7F000001};
  ASSERT_EQ(lookup("aging.test"), 1);
  HTdns* dns = HTDNS_find("aging.test");
  // Moving the time stamp back ages the entry without waiting.
  dns->ntime -= 1800;
  ASSERT_EQ(lookup("aging.test"), 1);
  EXPECT_EQ(lookups_["aging.test"], 1) << "1800 seconds old is still fresh";
  // The lookup from the cache did not renew ntime, so one second more makes the entry 1801 seconds
  // old.
  HTDNS_find("aging.test")->ntime -= 1;
  ASSERT_EQ(lookup("aging.test"), 1);
  EXPECT_EQ(lookups_["aging.test"], 2);
}

TEST_F(Dns, LookupPicksTheSmallestWeightFirstOnTies) {
  names_["three.test"] = {0x7F000001, 0x7F000002, 0x7F000003};
  ASSERT_EQ(lookup("three.test"), 3);
  HTdns* dns = HTDNS_find("three.test");
  dns->weight[0] = 5.0;
  dns->weight[1] = 2.0;
  dns->weight[2] = 2.0;
  ASSERT_EQ(lookup("three.test"), 3);
  // Of the weights 5, 2 and 2 the last two tie, and the lower index wins: home 1, which is
  // 127.0.0.2.
  EXPECT_EQ(host_->home, 1);
  EXPECT_EQ(hostAddress(), 0x7F000002u);
}

TEST(DnsWeights, CurrentAddressLearnsOthersRecover) {
  platform::HostEntry e = entryOf({1, 2});
  HTdns* dns = HTDNS_add(HTDNS_bucket("w.test"), &e, "w.test", nullptr);
  ASSERT_NE(dns, nullptr);
  dns->weight[1] = 100.0;
  EXPECT_EQ(HTDNS_updateWeights(dns, 0, 30000), 1);
  // The old weight was 0, so only the sample counts: 0.2835 * 30000 is about 8504.
  EXPECT_DOUBLE_EQ(dns->weight[0], kSample * 30000);
  // The address not in use drops from 100 to 90, so a slow one gets another chance in time.
  EXPECT_DOUBLE_EQ(dns->weight[1], 90.0);
  EXPECT_EQ(HTDNS_updateWeights(dns, 0, 1000), 1);
  // About 283.5 from the new sample plus 6093.4 from the old weight, together 6376.9.
  EXPECT_DOUBLE_EQ(dns->weight[0], kSample * 1000 + kHistory * kSample * 30000);
  EXPECT_EQ(HTDNS_updateWeights(dns, 0, 0xFFFFFFFFu), 1) << "a huge delta is a huge weight";
  // 0.2835 * 4294967295 is about 1.2e9. Read as a signed number the delta would be -1 and the
  // weight would stay small.
  EXPECT_GT(dns->weight[0], 1e9);
  EXPECT_EQ(HTDNS_updateWeights(nullptr, 0, 1), 0);
  EXPECT_EQ(HTDNS_updateWeights(dns, 2, 1), 0) << "no such address";
  HTDNS_deleteAll();
}

TEST(DnsTable, AddFindAndDeleteByExactName) {
  platform::HostEntry e = entryOf({0x7F000001});
  int homes = 0;
  HTdns* dns = HTDNS_add(HTDNS_bucket("Exact.test"), &e, "Exact.test", &homes);
  EXPECT_EQ(homes, 1);
  EXPECT_EQ(HTDNS_find("Exact.test"), dns);
  EXPECT_EQ(HTDNS_find("exact.test"), nullptr) << "names are compared exactly";
  // The result 1 does not say that an entry was removed, only that there was a table to search;
  // the entry is still found below.
  EXPECT_EQ(HTDNS_delete("exact.test"), 1);
  EXPECT_EQ(HTDNS_find("Exact.test"), dns);
  EXPECT_EQ(HTDNS_delete("Exact.test"), 1);
  EXPECT_EQ(HTDNS_find("Exact.test"), nullptr);
  EXPECT_EQ(HTDNS_delete(nullptr), 0);
  platform::HostEntry none;
  // A host without addresses gets no entry, and homes is overwritten with 0 although it held 1.
  EXPECT_EQ(HTDNS_add(HTDNS_bucket("none.test"), &none, "none.test", &homes), nullptr);
  EXPECT_EQ(homes, 0);
  EXPECT_EQ(HTDNS_deleteAll(), 1);
  EXPECT_EQ(HTDNS_delete("Exact.test"), 0) << "no table";
}

TEST(DnsTable, NamesWithHighBytesHashSafely) {
  // Where char is signed these bytes are negative, and a bucket index computed from them without a
  // conversion could fall below zero.
  const char* name = "\xc3\xa9\xff\x80.test";
  platform::HostEntry e = entryOf({0x7F000001});
  HTdns* dns = HTDNS_add(HTDNS_bucket(name), &e, name, nullptr);
  EXPECT_EQ(HTDNS_find(name), dns);
  HTDNS_deleteAll();
}

}  // namespace
