// Test-side helpers for NTLM messages: hex, the MS-NLMP section 4.2.4
// example values, HMAC-MD5 made here with OpenSSL, and a reader of the
// fields of a message that checks every bound.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <string>

namespace ntlmtest {

inline std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline std::string hmacMd5(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_md5(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out,
       &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

inline std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

inline uint16_t le16(const std::string& m, size_t at) { return uint16_t(uint8_t(m[at]) | uint8_t(m[at + 1]) << 8); }

inline uint32_t le32(const std::string& m, size_t at) {
  return uint32_t(le16(m, at)) | uint32_t(le16(m, at + 2)) << 16;
}

// The payload a (length, maximum, offset) field points at; fails the test
// when it lies outside the message.
inline std::string field(const std::string& m, size_t at) {
  uint16_t length = le16(m, at), maximum = le16(m, at + 2);
  uint32_t offset = le32(m, at + 4);
  EXPECT_EQ(length, maximum) << "field at " << at;
  if (uint64_t(offset) + length > m.size()) {
    ADD_FAILURE() << "field at " << at << " runs past the message";
    return std::string();
  }
  return m.substr(offset, length);
}

// MS-NLMP section 4.2.4: user "User", domain "Domain", password "Password".
const std::string kNtowfv2 = "0c868a403bfd7a93a3001ef22ef02e3f";
const std::string kNtProofStr = "68cd0ab851e51c96aabc927bebef6a1c";
const std::string kLmv2 = "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa";
const std::string kSessionBaseKey = "8de40ccadbc14a82f15cb0ad0de95ca3";
const std::string kServerChallenge = "0123456789abcdef";
const std::string kClientChallenge = "aaaaaaaaaaaaaaaa";

// The section 4.2.4.3 CHALLENGE_MESSAGE: target name "Server", target info
// NbDomainName "Domain", NbComputerName "Server".
inline std::string challenge424() {
  return unhex(
      "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef00000000000000002400240044000000"
      "060070170000000f53006500720076006500720002000c0044006f006d00610069006e0001000c005300650072007600"
      "6500720000000000");
}

inline std::string avPair(uint16_t id, const std::string& value) {
  std::string out;
  out += char(id & 0xff);
  out += char(id >> 8);
  out += char(value.size() & 0xff);
  out += char(value.size() >> 8);
  return out + value;
}

// A CHALLENGE_MESSAGE with the given flags, server challenge and AV pairs
// (MsvAvEOL added), laid out as servers do.
inline std::string challengeMessage(uint32_t flags, const std::string& serverChallenge, const std::string& pairs,
                                    const std::string& targetName = utf16("SERVER")) {
  std::string info = pairs + avPair(0, "");
  std::string m = std::string("NTLMSSP\0", 8);
  auto put16 = [&m](uint16_t v) {
    m += char(v & 0xff);
    m += char(v >> 8);
  };
  auto put32 = [&](uint32_t v) {
    put16(uint16_t(v));
    put16(uint16_t(v >> 16));
  };
  put32(2);
  put16(uint16_t(targetName.size()));
  put16(uint16_t(targetName.size()));
  put32(56);
  put32(flags);
  m += serverChallenge;
  m += std::string(8, '\0');
  put16(uint16_t(info.size()));
  put16(uint16_t(info.size()));
  put32(uint32_t(56 + targetName.size()));
  m += std::string("\x0a\x00\x63\x45\x00\x00\x00\x0f", 8);
  return m + targetName + info;
}

}  // namespace ntlmtest
