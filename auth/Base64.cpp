// base64 encoder and a strict decoder (RFC 2045 section 6.8, RFC 4648
// section 4): the decoder reads server tokens, so it rejects what is not base64.
#include "auth/Base64.h"

#include <cstdint>

namespace vantrel {
namespace Vexlink {

namespace {

// Converts bytes to base64 text and back without any shared state. Both directions gather bits in
// a 32-bit integer, three bytes or four characters at a time, and treat a short last group apart.
// The decoder turns each character into its six-bit value through sextet and gives up at the first
// thing that breaks the format.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof kAlphabet == 65, "the base64 alphabet has 64 characters");

constexpr int kNotInAlphabet = -1;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kNotInAlphabet;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to
    // all one bits and overwrite its neighbours.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t group = 0;
  size_t inGroup = 0;
  size_t pos = 0;
  for (; pos < text.size() && text[pos] != '='; ++pos) {
    int v = sextet(text[pos]);
    if (v == kNotInAlphabet) return std::nullopt;
    group = group << 6 | uint32_t(v);
    if (++inGroup == 4) {
      out += char(group >> 16);
      out += char(group >> 8);
      out += char(group);
      group = 0;
      inGroup = 0;
    }
  }
  size_t padding = text.size() - pos;
  for (; pos < text.size(); ++pos)
    if (text[pos] != '=') return std::nullopt;
  switch (inGroup) {
    // The text ended on a whole group, so padding here is surplus: "TWFu" passes and "TWFu=" does
    // not.
    case 0:
      if (padding) return std::nullopt;
      break;
    case 1:
      return std::nullopt;
    case 2:
      if (padding != 0 && padding != 2) return std::nullopt;
      // Two characters hold 12 bits, of which the upper eight are the byte: "TQ==" gives 19 * 64 +
      // 16 = 1232, and 1232 >> 4 is 77, "M".
      out += char(group >> 4);
      break;
    case 3:
      if (padding > 1) return std::nullopt;
      out += char(group >> 10);
      out += char(group >> 2);
      break;
  }
  return out;
}

}  // namespace Vexlink
}  // namespace vantrel
