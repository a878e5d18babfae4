// MD5 message digest as RFC 1321 sections 3.1-3.5 define it: 64-byte blocks,
// four rounds of sixteen steps, the length in bits appended little-endian.
#include "auth/Md5.h"

#include <cstring>

namespace vantrel {
namespace Vexlink {

namespace {

// Per-step left rotations of the four rounds (RFC 1321 section 3.4).
constexpr uint32_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// T[i] = floor(2^32 * abs(sin(i + 1))), the sine table of section 3.4.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must stay within 1 to 31, because n = 0 would shift right by 32, which is undefined for a
// 32-bit value. The shift table holds 4 to 23.
inline uint32_t rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void transform(uint32_t state[4], const uint8_t block[kMd5BlockBytes]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    uint32_t next = b + rotl(a + f + x[k] + kSine[i], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5Init(Md5Context& ctx) {
  ctx.count[0] = ctx.count[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void md5Update(Md5Context& ctx, const void* data, size_t length) {
  if (length == 0) return;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // Bytes already waiting in the buffer, taken from the count before it advances. The low word is
  // enough for a value modulo 64: after 100 bytes it holds 800, and 800 >> 3 & 63 is 36.
  size_t used = (ctx.count[0] >> 3) & (kMd5BlockBytes - 1);
  // Joining both words carries an overflow of the low one into the high one; the total wraps at
  // 2^64 bits.
  uint64_t bits = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + (uint64_t(length) << 3);
  ctx.count[0] = uint32_t(bits);
  ctx.count[1] = uint32_t(bits >> 32);
  if (used) {
    size_t take = kMd5BlockBytes - used;
    if (length < take) {
      std::memcpy(ctx.buffer + used, in, length);
      return;
    }
    std::memcpy(ctx.buffer + used, in, take);
    transform(ctx.state, ctx.buffer);
    in += take;
    length -= take;
  }
  // Here the buffer holds nothing pending, so whole blocks are hashed straight from the input and
  // the remainder is stored from the buffer's start.
  for (; length >= kMd5BlockBytes; in += kMd5BlockBytes, length -= kMd5BlockBytes) transform(ctx.state, in);
  if (length) std::memcpy(ctx.buffer, in, length);
}

void md5Final(Md5Context& ctx, uint8_t digest[kMd5DigestBytes]) {
  // The length is saved before padding, since md5Update counts the padding bytes too.
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(ctx.count[0] >> (8 * i));
    length[4 + i] = uint8_t(ctx.count[1] >> (8 * i));
  }
  size_t used = (ctx.count[0] >> 3) & (kMd5BlockBytes - 1);
  // Padding runs to byte 56 of a block, leaving eight for the length, and is at least one byte for
  // the 0x80 marker. With used = 55 it is 1; with used = 56 it is 64, which spills into another
  // block.
  size_t pad = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[kMd5BlockBytes] = {0x80};
  md5Update(ctx, kPadding, pad);
  md5Update(ctx, length, sizeof length);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(ctx.state[i] >> (8 * j));
  // Writing through volatile keeps the compiler from dropping stores to an object that is not read
  // again. The context needs md5Init before another use.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i) wipe[i] = 0;
}

std::string md5Raw(std::string_view data) {
  Md5Context ctx;
  md5Init(ctx);
  md5Update(ctx, data.data(), data.size());
  uint8_t digest[kMd5DigestBytes];
  md5Final(ctx, digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string md5Hex(std::string_view data) { return toHex(md5Raw(data)); }

std::string toHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned bytes keep b >> 4 within 0 to 15, so it can index the digits: 0xAF gives "af".
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace Vexlink
}  // namespace vantrel
