// The texts shown to the host for one certificate (serial number, names and
// validity dates); the date fields follow the ASN.1 time types of RFC 5280
// section 4.1.2.5.
#include "auth/CertProperties.h"

#include <cstdio>
#include <utility>

namespace vantrel {
namespace Vexlink {

namespace {

// Serial numbers up to this many bytes are written in decimal.
constexpr int kDecimalSerialMaxBytes = 4;
// Leading digits a time needs: YYMMDDhhmm and YYYYMMDDhhmm.
constexpr int kUtcTimeMinDigits = 10;
constexpr int kGeneralizedTimeMinDigits = 12;
// Two-digit UTCTime years below this are 20YY, the others 19YY.
constexpr long kUtcCenturyPivot = 50;

// Checks nothing itself: the caller must know from leadingDigits that the count characters from at
// are digits. With "240131", at 2 and count 2 give 1.
long digitsAt(const unsigned char* text, int at, int count) {
  long value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
  return value;
}

// The count ends at the first character that is not a digit, such as "Z", and never passes length,
// so the text needs no closing NUL.
int leadingDigits(const unsigned char* text, int length) {
  int n = 0;
  while (n < length && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

}  // namespace

void setCertificateProperty(CertificateProperties& properties, int32_t id, std::string text) {
  for (CertificateProperty& item : properties) {
    if (item.id == id) {
      item.text = std::move(text);
      return;
    }
  }
  properties.push_back({id, std::move(text)});
}

// The pointer leads into the vector, so adding a property or destroying the list can leave it
// dangling.
const std::string* findCertificateProperty(const CertificateProperties& properties, int32_t id) {
  for (const CertificateProperty& item : properties)
    if (item.id == id) return &item.text;
  return nullptr;
}

std::string certSerialText(const ASN1_INTEGER* serial) {
  if (!serial) return std::string();
  const int length = ASN1_STRING_length(serial);
  const bool negative = ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER;
  if (length > kDecimalSerialMaxBytes) {
    // OpenSSL keeps the magnitude in the bytes and the sign in the type, so a negative number
    // shows its magnitude after the marker. The bytes 01 02 03 04 05 give "01:02:03:04:05".
    const unsigned char* bytes = ASN1_STRING_get0_data(serial);
    std::string text = negative ? " (Negative)" : "";
    char pair[3];
    for (int i = 0; i < length; ++i) {
      if (i) text += ':';
      std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
      text += pair;
    }
    return text;
  }
  long value = ASN1_INTEGER_get(serial);
  // Negating in unsigned arithmetic is defined for every long, the lowest included; -5 gives 5 and
  // the text "-5".
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%s%lu", value < 0 ? "-" : "", magnitude);
  return text;
}

std::string certNameText(const X509_NAME* name) {
  if (!name) return std::string();
  char buffer[kCertNameBufferBytes];
  if (!X509_NAME_oneline(name, buffer, sizeof buffer)) return std::string();
  return buffer;
}

CertTime certTimeFields(const ASN1_TIME* time) {
  CertTime fields;
  if (!time) return fields;
  const int type = ASN1_STRING_type(time);
  const unsigned char* text = ASN1_STRING_get0_data(time);
  const int length = ASN1_STRING_length(time);
  const int digits = leadingDigits(text, length);
  int at = 0;
  if (type == V_ASN1_UTCTIME && digits >= kUtcTimeMinDigits) {
    long yy = digitsAt(text, 0, 2);
    // 49 gives 2049 and 50 gives 1950.
    fields.year = yy < kUtcCenturyPivot ? 2000 + yy : 1900 + yy;
    at = 2;
  } else if (type == V_ASN1_GENERALIZEDTIME && digits >= kGeneralizedTimeMinDigits) {
    fields.year = digitsAt(text, 0, 4);
    at = 4;
  } else {
    return CertTime();
  }
  // After the year both types have the same layout, so at shifts one set of offsets: in
  // "205003151200Z" at is 4, the month 3 and the day 15.
  fields.month = digitsAt(text, at, 2);
  // Returning a fresh CertTime also drops the year already read, so a caller never sees half a
  // date.
  if (fields.month < 1 || fields.month > 12) return CertTime();
  fields.day = digitsAt(text, at + 2, 2);
  fields.hour = digitsAt(text, at + 4, 2);
  fields.minute = digitsAt(text, at + 6, 2);
  // Seconds are optional: they need 12 digits in UTCTime and 14 in GeneralizedTime, otherwise the
  // field stays 0.
  if (digits >= at + 10) fields.second = digitsAt(text, at + 8, 2);
  fields.utc = length > 0 && text[length - 1] == 'Z';
  return fields;
}

std::string certDateText(const ASN1_TIME* time) {
  CertTime fields = certTimeFields(time);
  char text[64];
  std::snprintf(text, sizeof text, "%ld/%ld/%ld", fields.month, fields.day, fields.year);
  return text;
}

void fillCertificateProperties(X509* certificate, CertificateProperties& properties) {
  setCertificateProperty(properties, Http::CertificateSerialNumber,
                         certSerialText(X509_get0_serialNumber(certificate)));
  setCertificateProperty(properties, Http::CertificateIssuer, certNameText(X509_get_issuer_name(certificate)));
  setCertificateProperty(properties, Http::CertificateValidFrom, certDateText(X509_get0_notBefore(certificate)));
  setCertificateProperty(properties, Http::CertificateValidTo, certDateText(X509_get0_notAfter(certificate)));
  setCertificateProperty(properties, Http::CertificateSubject, certNameText(X509_get_subject_name(certificate)));
}

}  // namespace Vexlink
}  // namespace vantrel
