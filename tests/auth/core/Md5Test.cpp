// MD5 against the RFC 1321 appendix A.5 test suite, any split of the input,
// and OpenSSL's EVP MD5 over lengths around the block and padding edges.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "auth/Md5.h"

namespace {

using vantrel::Vexlink::Md5Context;
using vantrel::Vexlink::md5Final;
using vantrel::Vexlink::md5Hex;
using vantrel::Vexlink::md5Init;
using vantrel::Vexlink::md5Update;
using vantrel::Vexlink::toHex;

// This is the independent reference value. The buffer has room for the largest digest OpenSSL
// makes, and n then cuts it to the 16 bytes that MD5 wrote.
std::string evpMd5Hex(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
  return toHex(std::string(reinterpret_cast<char*>(out), n));
}

struct Vector {
  const char* input;
  const char* digest;
};

class Rfc1321Suite : public ::testing::TestWithParam<Vector> {};

TEST_P(Rfc1321Suite, DigestMatchesPublishedValue) {
  EXPECT_EQ(md5Hex(GetParam().input), GetParam().digest) << "input \"" << GetParam().input << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    AppendixA5, Rfc1321Suite,
    ::testing::Values(Vector{"", "d41d8cd98f00b204e9800998ecf8427e"}, Vector{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      Vector{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      Vector{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      Vector{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      Vector{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                             "d174ab98d277d9f5a5611c2c9f419d9f"},
                      Vector{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                             "57edf4a22be3c955ac49da2e2107b67a"}));

TEST(Md5, AnySplitOfTheInputGivesTheSameDigest) {
  std::string data;
  // The factor 7 is odd, so byte values repeat only after 256 steps and neighbouring 64-byte
  // blocks differ. A block hashed twice or out of order would thus change the digest. The 300
  // bytes make four full blocks and a tail of 44.
  for (int i = 0; i < 300; ++i) data += char(i * 7 + 3);
  const std::string expected = md5Hex(data);
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    Md5Context ctx;
    md5Init(ctx);
    md5Update(ctx, data.data(), cut);
    md5Update(ctx, data.data() + cut, data.size() - cut);
    uint8_t digest[16];
    md5Final(ctx, digest);
    ASSERT_EQ(toHex(std::string(reinterpret_cast<char*>(digest), 16)), expected) << "cut at " << cut;
  }
}

TEST(Md5, ByteByByteUpdatesGiveTheSameDigest) {
  // 1000 bytes are 15 full blocks plus 40 bytes, so the context must fill and empty its partial
  // block many times.
  std::string data(1000, 'x');
  Md5Context ctx;
  md5Init(ctx);
  for (char c : data) md5Update(ctx, &c, 1);
  uint8_t digest[16];
  md5Final(ctx, digest);
  EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(digest), 16)), evpMd5Hex(data));
}

// Padding adds one byte and an 8-byte length. A tail of 55 bytes still fits in its block, while 56
// needs another one. Lengths up to 200 cross this edge at 55/56, 119/120 and 183/184, and the
// block edge at 64, 128 and 192.
TEST(Md5, MatchesOpenSslAroundBlockAndPaddingEdges) {
  std::string data;
  for (size_t length = 0; length <= 200; ++length) {
    EXPECT_EQ(md5Hex(data), evpMd5Hex(data)) << "length " << length;
    // The byte is added after the check, so data holds exactly length bytes in each pass.
    data += char(length * 31 + 1);
  }
}

// A null pointer is accepted when the length is zero, and the result is the digest of the empty
// message.
TEST(Md5, EmptyUpdateWithNoDataChangesNothing) {
  Md5Context ctx;
  md5Init(ctx);
  md5Update(ctx, nullptr, 0);
  uint8_t digest[16];
  md5Final(ctx, digest);
  EXPECT_EQ(toHex(std::string(reinterpret_cast<char*>(digest), 16)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, HexIsLowerCaseTwoDigitsPerByte) { EXPECT_EQ(toHex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff"); }

}  // namespace
