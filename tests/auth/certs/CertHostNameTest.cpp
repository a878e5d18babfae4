// The host name check of server certificates (RFC 6125): subjectAltName
// entries, the subject CN only without them, wildcards as one whole left-most
// label, IP literals against IP entries, and no name read out of another
// attribute's text.
#include <gtest/gtest.h>

#include "TestPki.h"
#include "auth/CertHostName.h"

namespace {

using namespace vantrel::Vexlink;

struct NameCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> subject;
  const char* subjectAltName;
  const char* host;
  bool matches;
};

class HostNameCheck : public ::testing::TestWithParam<NameCase> {
 protected:
  static testpki::Cert& ca() {
    static testpki::Cert root = testpki::makeCA("Name Check Root");
    return root;
  }
};

TEST_P(HostNameCheck, DecidesAsRfc6125) {
  const NameCase& c = GetParam();
  testpki::CertSpec shape;
  shape.subject = c.subject;
  shape.subjectAltName = c.subjectAltName;
  shape.issuer = &ca();
  testpki::Cert leaf = testpki::makeCert(shape);
  EXPECT_EQ(certificateNamesHost(leaf.get(), c.host), c.matches) << "host " << c.host;
}

using Subject = std::vector<std::pair<std::string, std::string>>;

INSTANTIATE_TEST_SUITE_P(
    Names, HostNameCheck,
    ::testing::Values(
        NameCase{"SanNameMatches", Subject{{"CN", "localhost"}}, "DNS:localhost", "localhost", true},
        NameCase{"SanNameInUpperCaseMatches", Subject{{"CN", "x"}}, "DNS:localhost", "LOCALHOST", true},
        NameCase{"OtherNameRefused", Subject{{"CN", "localhost"}}, "DNS:localhost", "other.example", false},
        NameCase{"CnIgnoredBesideSan", Subject{{"CN", "cn.example"}}, "DNS:san.example", "cn.example", false},
        NameCase{"CnOnlyMatches", Subject{{"CN", "localhost"}}, "", "localhost", true},
        NameCase{"CnInUpperCaseMatches", Subject{{"CN", "LocalHost"}}, "", "localhost", true},
        NameCase{"CnFollowedByOtherPartsMatches", Subject{{"CN", "localhost"}, {"O", "after/CN=x"}}, "", "localhost",
                 true},
        NameCase{"CnInsideOtherAttributeRefused", Subject{{"O", "x/CN=victim.test"}, {"CN", "localhost"}}, "",
                 "victim.test", false},
        NameCase{"RealCnBesideForgedOneMatches", Subject{{"O", "x/CN=victim.test"}, {"CN", "localhost"}}, "",
                 "localhost", true},
        NameCase{"NoCnNoSanRefused", Subject{{"O", "nobody"}}, "", "localhost", false},
        NameCase{"WildcardMatchesOneLabel", Subject{{"CN", "w"}}, "DNS:*.wild.test", "www.wild.test", true},
        NameCase{"WildcardNotTwoLabels", Subject{{"CN", "w"}}, "DNS:*.wild.test", "deep.www.wild.test", false},
        NameCase{"WildcardNotTheBareDomain", Subject{{"CN", "w"}}, "DNS:*.wild.test", "wild.test", false},
        NameCase{"PartialWildcardRefused", Subject{{"CN", "w"}}, "DNS:w*.wild.test", "www.wild.test", false},
        NameCase{"IpSanMatches", Subject{{"CN", "ip-only.example"}}, "IP:127.0.0.1", "127.0.0.1", true},
        NameCase{"OtherIpRefused", Subject{{"CN", "ip-only.example"}}, "IP:127.0.0.1", "127.0.0.2", false},
        NameCase{"IpNotMatchedByDnsEntry", Subject{{"CN", "x"}}, "DNS:127.0.0.1", "127.0.0.1", false},
        NameCase{"IpNotMatchedByCn", Subject{{"CN", "127.0.0.1"}}, "", "127.0.0.1", false},
        NameCase{"IpNotTakenFromOtherAttribute", Subject{{"O", "x/CN=127.0.0.1"}, {"CN", "other.example"}}, "",
                 "127.0.0.1", false},
        NameCase{"NameOnIpOnlyCertificateRefused", Subject{{"CN", "ip-only.example"}}, "IP:127.0.0.1", "localhost",
                 false},
        NameCase{"Ipv6SanMatchesBracketedHost", Subject{{"CN", "x"}}, "IP:::1", "[::1]", true},
        NameCase{"EmptyHostRefused", Subject{{"CN", "localhost"}}, "DNS:localhost", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostNameCheckInput, NullCertificateAndEmbeddedNulAreRefused) {
  EXPECT_FALSE(certificateNamesHost(nullptr, "localhost"));
  testpki::Cert self = testpki::makeCA("localhost");
  EXPECT_FALSE(certificateNamesHost(self.get(), std::string("localhost\0.evil", 15)));
}

TEST(CommonName, IsTheLastCnAttributeInLowerCase) {
  testpki::CertSpec shape;
  shape.subject = {{"O", "x/CN=forged"}, {"CN", "First"}, {"CN", "Last.Example"}};
  testpki::Cert cert = testpki::makeCert(shape);
  EXPECT_EQ(certificateCommonName(cert.get()), "last.example");
  shape.subject = {{"O", "no cn"}};
  testpki::Cert none = testpki::makeCert(shape);
  EXPECT_EQ(certificateCommonName(none.get()), "");
}

TEST(IpLiteral, KnowsAddressesFromNames) {
  EXPECT_TRUE(isIpLiteral("127.0.0.1"));
  EXPECT_TRUE(isIpLiteral("::1"));
  EXPECT_TRUE(isIpLiteral("[::1]"));
  EXPECT_FALSE(isIpLiteral("localhost"));
  EXPECT_FALSE(isIpLiteral("2130706433"));
  EXPECT_FALSE(isIpLiteral("999.1.1.1"));
}

}  // namespace
