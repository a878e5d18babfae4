// The texts the certificate-error callback is shown: serial numbers in
// decimal or as hexadecimal pairs, names in the one-line form, and validity
// dates read from UTCTime and GeneralizedTime.
#include <gtest/gtest.h>

#include "TestPki.h"
#include "auth/CertProperties.h"

namespace {

using namespace vantrel::Vexlink;

struct SerialCase {
  const char* name;
  std::vector<unsigned char> bytes;
  bool negative;
  const char* text;
};

class SerialText : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialText, IsWrittenAsThePartsSay) {
  const SerialCase& c = GetParam();
  BIGNUM* bn = BN_bin2bn(c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr);
  BN_set_negative(bn, c.negative ? 1 : 0);
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  EXPECT_EQ(certSerialText(serial), c.text);
  ASN1_INTEGER_free(serial);
}

INSTANTIATE_TEST_SUITE_P(
    Serials, SerialText,
    ::testing::Values(SerialCase{"FourBytesInDecimal", {0x00, 0xFF, 0x00, 0xFF}, false, "16711935"},
                      SerialCase{"OneByte", {0x01}, false, "1"},
                      SerialCase{"FullFourBytes", {0xFF, 0xFF, 0xFF, 0xFF}, false, "4294967295"},
                      SerialCase{"NegativeShort", {0x05}, true, "-5"},
                      SerialCase{
                          "NineBytesAsPairs", {1, 2, 3, 4, 5, 6, 7, 8, 0xab}, false, "01:02:03:04:05:06:07:08:ab"},
                      SerialCase{"FiveBytesAsPairs", {0x10, 0, 0, 0, 0}, false, "10:00:00:00:00"},
                      SerialCase{"NegativeLong", {1, 2, 3, 4, 5}, true, " (Negative)01:02:03:04:05"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
  const char* name;
  int type;
  const char* text;
  const char* date;
};

class DateText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(DateText, IsMonthDayYear) {
  const TimeCase& c = GetParam();
  ASN1_STRING* time = ASN1_STRING_type_new(c.type);
  ASSERT_EQ(ASN1_STRING_set(time, c.text, -1), 1);
  EXPECT_EQ(certDateText(time), c.date) << c.text;
  ASN1_STRING_free(time);
}

INSTANTIATE_TEST_SUITE_P(
    Times, DateText,
    ::testing::Values(TimeCase{"Utc2049", V_ASN1_UTCTIME, "491231235959Z", "12/31/2049"},
                      TimeCase{"Utc1950", V_ASN1_UTCTIME, "500101000000Z", "1/1/1950"},
                      TimeCase{"UtcWithoutSeconds", V_ASN1_UTCTIME, "1312010830Z", "12/1/2013"},
                      TimeCase{"UtcTooFewDigits", V_ASN1_UTCTIME, "131201083Z", "0/0/0"},
                      TimeCase{"UtcMonthThirteen", V_ASN1_UTCTIME, "491331235959Z", "0/0/0"},
                      TimeCase{"UtcMonthZero", V_ASN1_UTCTIME, "490031235959Z", "0/0/0"},
                      TimeCase{"Generalized", V_ASN1_GENERALIZEDTIME, "20240305120000Z", "3/5/2024"},
                      TimeCase{"GeneralizedWithoutSeconds", V_ASN1_GENERALIZEDTIME, "205012312359Z", "12/31/2050"},
                      TimeCase{"GeneralizedTooFewDigits", V_ASN1_GENERALIZEDTIME, "20501231235Z", "0/0/0"},
                      TimeCase{"OtherType", V_ASN1_OCTET_STRING, "491231235959Z", "0/0/0"},
                      TimeCase{"Empty", V_ASN1_UTCTIME, "", "0/0/0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertTimeFields, ReadTheClockAndTheZone) {
  ASN1_STRING* time = ASN1_STRING_type_new(V_ASN1_UTCTIME);
  ASN1_STRING_set(time, "491231235958Z", -1);
  CertTime fields = certTimeFields(time);
  EXPECT_EQ(fields.hour, 23);
  EXPECT_EQ(fields.minute, 59);
  EXPECT_EQ(fields.second, 58);
  EXPECT_TRUE(fields.utc);
  ASN1_STRING_free(time);
}

TEST(CertificateProperties, AreSetInTheOrderSerialIssuerFromToSubject) {
  testpki::Cert ca = testpki::makeCA("Props Root");
  testpki::CertSpec shape;
  shape.subject = {{"O", "Vexlink"}, {"CN", "localhost"}};
  shape.serial = {0x00, 0xFF, 0x00, 0xFF};
  shape.issuer = &ca;
  testpki::Cert leaf = testpki::makeCert(shape);
  ASN1_TIME_set_string(X509_getm_notBefore(leaf.get()), "491231235959Z");
  ASN1_TIME_set_string(X509_getm_notAfter(leaf.get()), "20510102030405Z");

  CertificateProperties properties;
  fillCertificateProperties(leaf.get(), properties);
  const std::vector<std::pair<int32_t, std::string>> expected = {{Http::CertificateSerialNumber, "16711935"},
                                                                 {Http::CertificateIssuer, "/CN=Props Root"},
                                                                 {Http::CertificateValidFrom, "12/31/2049"},
                                                                 {Http::CertificateValidTo, "1/2/2051"},
                                                                 {Http::CertificateSubject, "/O=Vexlink/CN=localhost"}};
  ASSERT_EQ(properties.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(properties[i].id, expected[i].first) << "position " << i;
    EXPECT_EQ(properties[i].text, expected[i].second) << "position " << i;
  }
}

TEST(CertificatePropertyList, SettingAPresentIdReplacesItsText) {
  CertificateProperties list;
  setCertificateProperty(list, Http::CertificateSubject, "first");
  setCertificateProperty(list, Http::CertificateIssuer, "issuer");
  setCertificateProperty(list, Http::CertificateSubject, "second");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, Http::CertificateSubject);
  EXPECT_EQ(list[0].text, "second");
  EXPECT_EQ(findCertificateProperty(list, Http::CertificateSerialNumber), nullptr);
}

}  // namespace
