// Number to text (decimal integers, radix text, general, fixed and
// exponential notation) and text to number (prefixed integers in any radix,
// decimal floating point), all independent of the C locale.
#include "script/core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "script/core/CharClasses.h"
#include "script/core/DoubleText.h"

namespace {

// Converts numbers to UTF-16 text and back. On the way out, numberToText sends 32-bit integers to
// intToText and the rest to formatNumber, which picks plain digits, radix text, fixed or
// exponential notation and trims the result with cleanUp. On the way in, parseNumber and
// parseNumberRadix strip white space and one sign through skipSpaceAndSign, read digits with
// parseDigits, and let trailingAccepted judge what follows. parseNumber turns to parseDecimal when
// a point or exponent stops the digits.
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void assignAscii(sUniString& out, const char* text, std::size_t n) {
  out.setLength(static_cast<int32_t>(n));
  sUniChar* u = out.writableChars();
  // Going through unsigned char keeps a byte above 127 from being sign-extended into a wrong
  // 16-bit unit.
  for (std::size_t i = 0; i < n; i++) u[i] = static_cast<sUniChar>(static_cast<unsigned char>(text[i]));
}

void assignAscii(sUniString& out, const std::string& text) { assignAscii(out, text.data(), text.size()); }

// The clean-up of fixed and exponential text: mantissa trimmed of spaces
// and of trailing zeros after a point (and of the bare point), zeros right
// behind the exponent's sign removed (one digit always stays).
std::string cleanUp(const std::string& text) {
  // For "1.500e+05" the mantissa becomes "1.5" and the exponent "+5", giving "1.5e+5"; an exponent
  // "+00" stops at "+0".
  std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  std::string exponent = e == std::string::npos ? std::string() : text.substr(e + 1);
  std::size_t first = mantissa.find_first_not_of(' ');
  mantissa = first == std::string::npos ? std::string() : mantissa.substr(first);
  while (!mantissa.empty() && mantissa.back() == ' ') mantissa.pop_back();
  // Without a point the zeros belong to the integer, so "100" keeps them.
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  if (e == std::string::npos) return mantissa;
  // Index of the first exponent digit: 1 behind a sign, otherwise 0.
  std::size_t digits = exponent.empty() || (exponent[0] != '+' && exponent[0] != '-') ? 0 : 1;
  while (exponent.size() > digits + 1 && exponent[digits] == '0') exponent.erase(digits, 1);
  return mantissa + "e" + exponent;
}

int32_t clampPrecision(int32_t precision) { return precision < 0 ? 0 : precision > 400 ? 400 : precision; }

}  // namespace

void intToText(int32_t i, sUniString& out) {
  // The longest text, "-2147483648", takes 11 characters; to_chars writes no terminator, so the
  // length comes from r.ptr.
  char text[16];
  std::to_chars_result r = std::to_chars(text, text + sizeof(text), i);
  assignAscii(out, text, static_cast<std::size_t>(r.ptr - text));
}

void numberToRadixText(double x, int32_t radix, sUniString& out) {
  if (radix == 0) return;
  if (radix < 2 || radix > 36 || std::isnan(x)) {
    out.assignChars(u"NaN");
    return;
  }
  if (std::isinf(x)) {
    out.assignChars(x < 0 ? u"-Infinity" : u"Infinity");
    return;
  }
  // The fraction is dropped before the zero test, so -0.5 gives "0" without a sign.
  double v = std::floor(std::fabs(x));
  if (v == 0) {
    out.assignChars(u"0");
    return;
  }
  // Every digit of the integer part of a finite double: at most 1024 in
  // radix 2, plus the sign.
  char text[1100];
  int32_t n = sizeof(text);
  // Digits come out lowest first and fill the buffer from its end: 255 in radix 16 writes 'f'
  // twice and yields "ff". Stopping at n > 1 leaves room for the sign.
  while (v >= 1 && n > 1) {
    double digit = std::fmod(v, radix);
    text[--n] = kDigits[static_cast<int>(digit)];
    v = std::floor(v / radix);
  }
  if (x < 0) text[--n] = '-';
  assignAscii(out, text + n, sizeof(text) - static_cast<std::size_t>(n));
}

void formatNumber(double x, int32_t radix, int32_t mode, int32_t precision, sUniString& out) {
  if (std::isnan(x)) {
    out.assignChars(u"NaN");
    return;
  }
  if (std::isinf(x)) {
    out.assignChars(x < 0 ? u"-Infinity" : u"Infinity");
    return;
  }
  if (radix != 0 && radix != 10) {
    numberToRadixText(x, radix, out);
    return;
  }
  double magnitude = std::fabs(x);
  bool fixed;
  if (mode == kNumberFixed) {
    fixed = true;
  } else if (mode == kNumberExponential) {
    fixed = false;
  } else {
    // Integers below 1e21 are written in full, whatever the precision; the cast to long is kept to
    // magnitudes under 1e9, which fit a 32-bit long.
    if (magnitude < 1e21 && x == std::floor(x)) {
      std::string text;
      if (magnitude < 1e9) {
        char digits[24];
        std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), static_cast<long>(x));
        text.assign(digits, r.ptr);
      } else {
        printDouble(text, x, 'f', 0, false);
      }
      assignAscii(out, text);
      return;
    }
    fixed = magnitude >= 1e-6 && magnitude < 1e21;
  }
  std::string text;
  if (fixed) {
    // d = min(precision, 15 - e), e the whole decimal digits of |x| (plus one
    // from 1 upwards), never below 0 decimals.
    int32_t e = 0;
    // 0.1 + 0.2 has e = 0, so precision 15 leaves d = 15; the text 0.300000000000000 is then
    // cleaned to "0.3". For 123.456, e is 3 and d is 12, which hides digits beyond what a double
    // holds. The test for zero avoids log10(0).
    if (magnitude > 0) e = static_cast<int32_t>(std::trunc(std::log10(magnitude))) + (magnitude >= 1 ? 1 : 0);
    int32_t d = clampPrecision(precision);
    if (15 - e < d) d = 15 - e;
    if (d < 0) d = 0;
    printDouble(text, x, 'f', d, false);
  } else {
    printDouble(text, x, 'e', clampPrecision(precision), false);
  }
  assignAscii(out, cleanUp(text));
}

void numberToText(double x, sUniString& out) {
  // The range test comes before the cast because converting a double outside int32 is undefined;
  // NaN fails it as well. Negative zero passes and is written "0".
  if (x >= -2147483648.0 && x <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(x)) == x) {
    intToText(static_cast<int32_t>(x), out);
    return;
  }
  formatNumber(x, 10, kNumberGeneral, 15, out);
}

// ---- Text to number ----

namespace {

int32_t digitValue(sUniChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 lies above the largest radix, 36, so the test d >= radix in parseDigits also stops at
  // characters that are no digit.
  return 99;
}

bool powerOfTwoRadix(int32_t radix) { return radix == 2 || radix == 4 || radix == 8 || radix == 16 || radix == 32; }

// An exact value of 2^53 or more kept to 53 significant bits, rounded up
// only when the dropped bits are more than half a unit of the last kept bit.
double roundTo53Bits(uint64_t value) {
  // Below 2^53 the conversion is exact; from there on the value has at least 54 bits, so shift is
  // 1 or more.
  if (value < (uint64_t(1) << 53)) return static_cast<double>(value);
  int bits = 64;
  while (!(value >> (bits - 1))) bits--;
  int shift = bits - 53;
  uint64_t dropped = value & ((uint64_t(1) << shift) - 1);
  uint64_t kept = value >> shift;
  // A tie goes down: 2^53 + 3 drops a single 1 bit, exactly half, and becomes 2^53 + 2, where
  // rounding ties to even would give 2^53 + 4. If kept grows to 2^53 it still fits a double
  // exactly.
  if (dropped > (uint64_t(1) << (shift - 1))) kept++;
  return std::ldexp(static_cast<double>(kept), shift);
}

// The trailing-text test: mode 0 needs the end, mode 1 nothing but white
// space up to the end ("1 2" is no number), other modes accept anything.
bool trailingAccepted(const sUniChar* text, int32_t length, int32_t end, int32_t flags) {
  // With the two flag bits masked off, the mode remains.
  int32_t mode = flags & ~(kParseNoOctal | kParseNoHex);
  if (end >= length) return true;
  if (mode == kParseWhole) return false;
  if (mode == kParseSpaceAfter) {
    for (int32_t i = end; i < length; i++)
      if (!isUniWhiteSpace(text[i])) return false;
    return true;
  }
  return true;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The decimal floating-point number at the start of text (digits, an
// optional point and digits, an optional exponent with digits); sets end.
// No digit before the exponent gives NaN with end 0.
double parseDecimal(const sUniChar* text, int32_t length, int32_t& end) {
  int32_t i = 0;
  std::string span;
  int32_t mantissaDigits = 0;
  int32_t leadingDigits = -1;  // integer digits after leading zeros
  int32_t zerosAfterPoint = 0;
  bool nonZero = false;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    // Leading zeros are not counted: "0012.5" gives leadingDigits 2. The count is used only to
    // judge the order of magnitude when the conversion is out of range.
    if (text[i] != '0' && !nonZero) nonZero = true, leadingDigits = 0;
    if (nonZero) leadingDigits++;
    span.push_back(static_cast<char>(text[i++]));
    mantissaDigits++;
  }
  if (i < length && text[i] == '.') {
    span.push_back('.');
    i++;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
      if (text[i] != '0') nonZero = true;
      if (!nonZero) zerosAfterPoint++;
      span.push_back(static_cast<char>(text[i++]));
      mantissaDigits++;
    }
  }
  if (mantissaDigits == 0) {
    end = 0;
    return kNaN;
  }
  int64_t exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    // j looks ahead so that an 'e' without digits is not consumed: "1e+" ends at 1, and the
    // caller's trailing-text test sees the rest.
    int32_t j = i + 1;
    bool negative = false;
    if (j < length && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < length && text[j] >= '0' && text[j] <= '9') {
      span.push_back('e');
      if (negative) span.push_back('-');
      while (j < length && text[j] >= '0' && text[j] <= '9') {
        // The cap keeps a long exponent from overflowing the integer; the full digits still go
        // into span.
        if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
        span.push_back(static_cast<char>(text[j++]));
      }
      if (negative) exponent = -exponent;
      i = j;
    }
  }
  end = i;
  // A zero mantissa is zero whatever its exponent, so the conversion is skipped.
  if (!nonZero) return 0.0;
  double value = 0;
  std::from_chars_result r = std::from_chars(span.data(), span.data() + span.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large gives +Infinity, too small 0: judge by the decimal order.
    int64_t order = leadingDigits >= 0 ? exponent + leadingDigits : exponent - zerosAfterPoint - 1;
    // "1e400" has order 400 + 1 = 401 and gives Infinity; "0.001e-400" has order -400 - 2 - 1 =
    // -403 and gives 0.
    return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (r.ec != std::errc()) return kNaN;
  return value;
}

}  // namespace

double parseDigits(const sUniChar* text, int32_t length, int32_t& radix, int32_t flags, int32_t& end) {
  end = 0;
  if (!text || length <= 0) {
    radix = 0;
    return kNaN;
  }
  int32_t detected = 10;
  int32_t start = 0;
  if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && !(flags & kParseNoHex)) {
    detected = 16;
    start = 2;
  } else if (text[0] == '0') {
    detected = (flags & kParseNoOctal) ? 10 : 8;
    // A second digit 8 or 9 cannot be octal, so "08" and "09" start a decimal number.
    if (length >= 2 && (text[1] == '8' || text[1] == '9')) detected = 10;
  }
  // A requested radix that differs from the detected one wins and the prefix is read as ordinary
  // text: "0x1F" in radix 10 reads "0" and stops at 'x', while in radix 16 the prefix is skipped.
  if (radix != 0 && radix != detected) {
    start = 0;
  } else {
    radix = detected;
  }
  uint64_t exact = 0;
  bool overflowed = false;
  double scale = 1;
  bool any = false;
  int32_t i = start;
  for (; i < length; i++) {
    int32_t d = digitValue(text[i]);
    if (d >= radix) break;
    any = true;
    // The division checks for overflow before multiplying. Once a digit does not fit, overflowed
    // stays set, because a later digit that fitted would land in the wrong place; each further
    // digit only multiplies scale.
    if (!overflowed &&
        exact <= (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix)) {
      exact = exact * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    } else {
      overflowed = true;
      scale *= radix;
    }
  }
  end = i;
  if (!any) return kNaN;
  double value = powerOfTwoRadix(radix) ? roundTo53Bits(exact) : static_cast<double>(exact);
  return overflowed ? value * scale : value;
}

namespace {

// White space, then one sign; answers false when the text ends there (value
// set to 0 for white space only, NaN after a sign).
bool skipSpaceAndSign(const sUniChar* text, int32_t length, int32_t& i, bool& negative, double& value) {
  i = 0;
  negative = false;
  while (i < length && isUniWhiteSpace(text[i])) i++;
  if (i >= length) {
    value = 0;
    return false;
  }
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    i++;
    // A sign must touch the number, so "- 5" gives NaN.
    if (i >= length || isUniWhiteSpace(text[i])) {
      value = kNaN;
      return false;
    }
  }
  return true;
}

}  // namespace

double parseNumberRadix(const sUniString& string, int32_t radix, int32_t flags) {
  const sUniChar* text = string.chars();
  int32_t length = string.length();
  int32_t i;
  bool negative;
  double value;
  if (!skipSpaceAndSign(text, length, i, negative, value)) return value;
  // This check follows the white-space step, so blank text gives 0 even with a radix out of range.
  if (radix != 0 && (radix < 2 || radix > 36)) return kNaN;
  int32_t end;
  // parseDigits overwrites its radix argument, hence the copy.
  int32_t used = radix;
  value = parseDigits(text + i, length - i, used, flags, end);
  if (std::isnan(value)) return kNaN;
  if (!trailingAccepted(text + i, length - i, end, flags)) return kNaN;
  return negative ? -value : value;
}

double parseNumber(const sUniString& string, int32_t flags) {
  const sUniChar* text = string.chars();
  int32_t length = string.length();
  if (length == 0) return 0;
  int32_t i;
  bool negative;
  double value;
  if (!skipSpaceAndSign(text, length, i, negative, value)) return value;
  const sUniChar* rest = text + i;
  int32_t restLength = length - i;
  int32_t end;
  auto startsWith = [&](const char16_t* word) {
    int32_t n = uniLength(word);
    // The length test comes first, so memcmp does not read past the text.
    return restLength >= n && std::memcmp(rest, word, sizeof(sUniChar) * static_cast<std::size_t>(n)) == 0;
  };
  if (startsWith(u"Infinity")) {
    value = std::numeric_limits<double>::infinity();
    end = restLength;
  } else if (startsWith(u"NaN")) {
    return kNaN;
  } else {
    int32_t used = 0;
    value = parseDigits(rest, restLength, used, flags, end);
    // Radix 8 belongs here because a leading '0' selects octal: "0.5" stops at the point with used
    // == 8 and is read again as a decimal from the start. In the same way ".5" stops at 0 without
    // a digit and still becomes 0.5.
    if ((used == 10 || used == 8) && end < restLength && (rest[end] == '.' || rest[end] == 'e' || rest[end] == 'E')) {
      value = parseDecimal(rest, restLength, end);
    }
    if (std::isnan(value)) return kNaN;
  }
  if (!trailingAccepted(rest, restLength, end, flags)) return kNaN;
  return negative ? -value : value;
}

int32_t parseDecimalInt(const sUniChar* text) {
  if (!text) return 0;
  while (*text && isUniWhiteSpace(*text)) text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1, and "-2147483648" gives
  // the smallest int32.
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

double intPower(double x, int32_t n) {
  // Negating as unsigned also handles the smallest int32, whose magnitude has no positive int32.
  uint32_t k = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  double result = 1;
  double square = x;
  // Each set bit of k multiplies in the matching square: for 2^10, bits 1 and 3 give 4 * 256 =
  // 1024. With n = 0 the loop is skipped and the result is 1.
  while (k) {
    if (k & 1) result *= square;
    k >>= 1;
    if (k) square *= square;
  }
  return n < 0 ? 1 / result : result;
}
