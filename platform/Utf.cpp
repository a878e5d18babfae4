// UTF-16 <-> UTF-8 conversion that round-trips arbitrary Linux file names:
// invalid UTF-8 bytes travel as unpaired low surrogates (0xDC80-0xDCFF).
#include "platform/Utf.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kEscapeBase = 0xDC00;  // + raw byte 0x80..0xFF

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Performs no range check: callers must pass a scalar value up to 0x10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction split into two halves of ten: U+1F600 leaves 0xF600,
    // giving 0xD83D and 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i]; answers its length, or 0 when the
// bytes there are not a valid, shortest-form sequence of a scalar value.
size_t decodeUtf8(const std::string& text, size_t i, char32_t& cp) {
  // The cast keeps bytes from 0x80 up positive where plain char is signed; the range tests on the
  // lead byte depend on that.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Surrogates must fail here: ED B2 80 would decode to 0xDC80, which utf16ToUtf8 turns into the
  // single byte 80, so the name would change. Rejected, its three bytes are escaped one by one and
  // survive.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

size_t wideLength(const WChar* text) {
  size_t n = 0;
  if (text)
    while (text[n] != 0) ++n;
  return n;
}

std::u16string wideString(const WChar* text) {
  std::u16string out;
  const size_t n = wideLength(text);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(text[i]);
  return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    // Pairs are tested before escapes because a valid low half can lie in the escape range:
    // U+10080 is 0xD800 0xDC80.
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      out += static_cast<char>(unit - kEscapeBase);
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string utf16ToUtf8(const WChar* text) { return utf16ToUtf8(wideString(text)); }

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t length = decodeUtf8(text, i, cp);
    if (length == 0) {
      // ASCII always decodes, so a byte that fails is at least 0x80 and the unit lands in
      // 0xDC80-0xDCFF.
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(text[i]));
      // Skips just the one byte, so decoding resumes at the next: E2 82 41 gives 0xDCE2, 0xDC82
      // and 'A'.
      ++i;
    } else {
      appendUtf16(out, cp);
      i += length;
    }
  }
  return out;
}

}  // namespace platform
