// The texts shown to the host for one certificate: serial number, issuer and
// subject in OpenSSL's one-line form, and the validity dates as month/day/year
// read from the ASN.1 UTCTime or GeneralizedTime (RFC 5280 section 4.1.2.5).
#pragma once

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string>

#include "auth/CertErrorInfo.h"

namespace vantrel {
namespace Vexlink {

// X509_NAME_oneline writes into a buffer of this size.
constexpr int kCertNameBufferBytes = 1024;

// The fields of a certificate time; all 0 when the text could not be read.
struct CertTime {
  long year = 0;
  long month = 0;
  long day = 0;
  long hour = 0;
  long minute = 0;
  long second = 0;
  bool utc = false;  // the text ends in "Z"
};

// Serial numbers longer than 4 bytes: " (Negative)" for a negative one, then
// the bytes as lower-case hexadecimal pairs joined by ":"; shorter ones in
// decimal, "-" first for a negative one.
std::string certSerialText(const ASN1_INTEGER* serial);
// The one-line form of a name ("/C=../CN=..").
std::string certNameText(const X509_NAME* name);
// UTCTime (YYMMDDhhmm[ss], 19YY or 20YY below 50) or GeneralizedTime
// (YYYYMMDDhhmm[ss]); a month outside 1..12, too few digits or another type
// gives all zeros.
CertTime certTimeFields(const ASN1_TIME* time);
// "month/day/year" without leading zeros ("0/0/0" for an unreadable time).
std::string certDateText(const ASN1_TIME* time);

// Sets properties 1, 3, 4, 5 and 6 of the certificate, in that order.
void fillCertificateProperties(X509* certificate, CertificateProperties& properties);

}  // namespace Vexlink
}  // namespace vantrel
