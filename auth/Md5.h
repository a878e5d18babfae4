// MD5 message digest (RFC 1321) and the lower-case hexadecimal text of a
// digest, the hash of HTTP Digest access authentication (RFC 2617 section 3.2.2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {
namespace Vexlink {

constexpr size_t kMd5DigestBytes = 16;
constexpr size_t kMd5BlockBytes = 64;

// RFC 1321 section 3: four state words, the message length in bits (low word
// first) and the bytes of the block not yet hashed.
struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];
  uint8_t buffer[kMd5BlockBytes];
};

void md5Init(Md5Context& ctx);
void md5Update(Md5Context& ctx, const void* data, size_t length);
// Pads, writes the 16-byte digest and wipes the context.
void md5Final(Md5Context& ctx, uint8_t digest[kMd5DigestBytes]);

// The 16 digest bytes of the text, as a string of raw bytes.
std::string md5Raw(std::string_view data);
// 32 lower-case hexadecimal characters.
std::string md5Hex(std::string_view data);

// Two lower-case hexadecimal characters per byte.
std::string toHex(std::string_view bytes);

}  // namespace Vexlink
}  // namespace vantrel
