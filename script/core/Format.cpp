// The engine's printf-style formatter writing into an sUniString. Arguments
// arrive tagged (sFormatArg), so every directive reads what was passed; a
// missing argument reads as 0 or null.
#include <cmath>
#include <cstring>
#include <string>

#include "script/core/DoubleText.h"
#include "script/core/UniString.h"
#include "script/javascript/Encoder.h"

namespace {

// Expands a printf-style pattern into the target string in one pass. Plain units go straight to
// the staging buffer, while each directive is parsed, turned into a temporary piece, padded to its
// width and then staged. Arguments are taken strictly left to right, and a '*' width or precision
// draws from the same sequence as the conversions. The target is emptied before the pattern or an
// argument is read, so neither may live in it.
constexpr int32_t kStaging = 256;
constexpr int32_t kMaxWidth = 1 << 20;  // a width beyond this is taken as this

// Output staged in 256-unit pieces, appended to the string when full and at
// the end. Each format call has its own, so formatting may nest.
class Staging {
 public:
  explicit Staging(sUniString& target) : target_(target) {}
  // Flushing happens before a store, not after, so a full buffer waits for the next unit or for
  // the final flush; no destructor writes the rest.
  void put(sUniChar c) {
    if (used_ == kStaging) flush();
    units_[used_++] = c;
  }
  void put(const sUniChar* text, int32_t n) {
    for (int32_t i = 0; i < n; i++) put(text[i]);
  }
  void putRepeated(sUniChar c, int32_t n) {
    for (int32_t i = 0; i < n; i++) put(c);
  }
  void flush() {
    target_.appendCharsN(units_, used_);
    used_ = 0;
  }

 private:
  sUniString& target_;
  sUniChar units_[kStaging];
  int32_t used_ = 0;
};

class Arguments {
 public:
  Arguments(const sFormatArg* args, int32_t count) : args_(args), count_(count) {}
  // Past the end the index stays put and a shared default argument is returned.
  const sFormatArg& next() {
    static const sFormatArg kMissing;
    return index_ < count_ ? args_[index_++] : kMissing;
  }
  // The argument as a 32-bit integer (the low 32 bits of integers and
  // addresses, doubles truncated and saturated).
  int32_t nextInt() { return toInt(next()); }
  static int32_t toInt(const sFormatArg& a) {
    switch (a.kind) {
      case sFormatArg::kSigned:
      case sFormatArg::kUnsigned:
        return static_cast<int32_t>(static_cast<uint32_t>(a.integer));
      case sFormatArg::kDouble:
        // NaN and out-of-range values are sorted out before the cast, which would be undefined for
        // them.
        if (std::isnan(a.number)) return 0;
        if (a.number >= 2147483647.0) return INT32_MAX;
        if (a.number <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(a.number);
      case sFormatArg::kPointer:
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(a.pointer));
      default:
        return 0;
    }
  }

 private:
  const sFormatArg* args_;
  int32_t count_;
  int32_t index_ = 0;
};

// Narrow bytes decoded by the default encoder.
sUniString decodeNarrow(const char* bytes, int32_t length) { return sUniString(bytes, length, nullptr); }

// Digits come out lowest first and are appended in reverse. The do-while makes 0 print as "0", and
// 64 units hold the longest case, a 64-bit value in binary.
void appendUnsigned(sUniString& piece, uint64_t value, uint32_t radix, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  sUniChar text[64];
  int32_t n = 0;
  do {
    text[n++] = static_cast<sUniChar>(digits[value % radix]);
    value /= radix;
  } while (value);
  while (n > 0) piece.appendChar(text[--n]);
}

// 'e', 'E', 'f' (and 'g', 'G'): printed as "%[+]17.<p><c>" (or "%[+]<c>"
// without precision), leading spaces dropped.
std::string printReal(double value, char conversion, int32_t precision, bool plus) {
  bool general = conversion == 'g' || conversion == 'G';
  // A precision given for 'g' is ignored, and -1 makes printDouble use its default of 6. Other
  // conversions are capped, so "%.20f" prints 14 decimals.
  int32_t p = general || precision < 0 ? -1 : (precision > 14 ? 14 : precision);
  std::string text;
  printDouble(text, value, conversion, p, plus);
  if (conversion == 'f') {
    // Digits past the 17th significant place are not trustworthy in a
    // double: they become '0'. The point itself is kept.
    int32_t seen = 0;
    // Leading zeros do not count as significant, and signs, the point and letters are skipped. For
    // example 1152921504606846976 printed with "%.1f" keeps 17 digits and becomes
    // 1152921504606846900.0.
    bool significant = false;
    for (char& c : text) {
      if (c < '0' || c > '9') continue;
      if (c != '0') significant = true;
      if (!significant) continue;
      if (++seen > 17) c = '0';
    }
  }
  return text;
}

}  // namespace

sUniString& sUniString::formatArgs(const sUniChar* pattern, const sFormatArg* args, int32_t count) {
  clear();
  if (!pattern) return *this;
  Staging out(*this);
  Arguments arguments(args, count);
  const sUniChar* p = pattern;
  while (*p) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    p++;
    if (!*p) break;
    bool left = false, plus = false, zero = false;
    if (*p == '-') left = true, p++;
    if (*p == '+') plus = true, p++;
    if (*p == '0') zero = true, p++;
    int32_t width = 0;
    if (*p == '*') {
      width = arguments.nextInt();
      if (width < 0) {
        left = true;
        width = width == INT32_MIN ? kMaxWidth : -width;
      }
      p++;
    } else {
      while (*p >= '0' && *p <= '9') {
        if (width < kMaxWidth) width = width * 10 + (*p - '0');
        p++;
      }
    }
    if (width > kMaxWidth) width = kMaxWidth;
    int32_t precision = -1;  // none
    if (*p == '.') {
      p++;
      if (*p == '*') {
        precision = arguments.nextInt();
        if (precision < 0) precision = -1;
        p++;
      } else {
        precision = 0;
        while (*p >= '0' && *p <= '9') {
          if (precision < kMaxWidth) precision = precision * 10 + (*p - '0');
          p++;
        }
      }
    }
    bool wide = false;
    for (;;) {
      if (*p == 'l')
        wide = true, p++;
      else if (*p == 'L' || *p == 'h' || *p == 'H')
        p++;
      else
        break;
    }
    if (!*p) break;
    sUniChar conversion = *p++;
    sUniString piece;
    switch (conversion) {
      case 'c':
      case 'C': {
        int32_t v = arguments.nextInt();
        if (wide) {
          piece.appendChar(static_cast<sUniChar>(v));
        } else {
          char byte = static_cast<char>(v);
          piece = decodeNarrow(&byte, 1);
        }
        break;
      }
      case 's':
      case 'S': {
        const sFormatArg& a = arguments.next();
        if (a.kind == sFormatArg::kString && a.string)
          piece = *a.string;
        else if (a.kind == sFormatArg::kWide && a.wide)
          piece.assignChars(a.wide);
        else if (a.kind == sFormatArg::kNarrow && a.narrow)
          piece = decodeNarrow(a.narrow, -1);
        else if (conversion == 's')
          piece.assignChars(u"(null)");
        if (precision >= 0 && piece.length() > precision) piece.setLength(precision);
        break;
      }
      case 'd':
      case 'D': {
        int32_t v = arguments.nextInt();
        if (v < 0)
          piece.appendChar('-');
        else if (plus)
          piece.appendChar('+');
        appendUnsigned(piece, v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v), 10, false);
        break;
      }
      case 'u':
      case 'U':
      case 'x':
      case 'X':
      case 'o':
      case 'O':
      case 'b':
      case 'B': {
        uint32_t v = static_cast<uint32_t>(arguments.nextInt());
        if (!wide) v &= 0xFFFF;
        sUniChar lower = conversion | 0x20;
        uint32_t radix = lower == 'u' ? 10 : lower == 'x' ? 16 : lower == 'o' ? 8 : 2;
        appendUnsigned(piece, v, radix, conversion != lower);
        break;
      }
      case 'p':
      case 'P': {
        const sFormatArg& a = arguments.next();
        uint64_t v = a.kind == sFormatArg::kPointer ? reinterpret_cast<uintptr_t>(a.pointer)
                     : a.kind == sFormatArg::kSigned || a.kind == sFormatArg::kUnsigned
                         ? static_cast<uint64_t>(a.integer)
                         : 0;
        appendUnsigned(piece, v, 16, conversion == 'P');
        if (width < 8) width = 8, zero = true;
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        const sFormatArg& a = arguments.next();
        double v = a.kind == sFormatArg::kDouble     ? a.number
                   : a.kind == sFormatArg::kSigned   ? static_cast<double>(a.integer)
                   : a.kind == sFormatArg::kUnsigned ? static_cast<double>(static_cast<uint64_t>(a.integer))
                                                     : 0.0;
        std::string text = printReal(v, static_cast<char>(conversion), precision, plus);
        piece = decodeNarrow(text.data(), static_cast<int32_t>(text.size()));
        break;
      }
      default:
        piece.appendChar(conversion);
        break;
    }
    int32_t pad = width - piece.length();
    if (pad <= 0) {
      out.put(piece.chars(), piece.length());
    } else if (zero) {
      int32_t at = 0;
      if (piece.charAt(0) == '-' || piece.charAt(0) == '+') out.put(piece.chars()[at++]);
      out.putRepeated('0', pad);
      out.put(piece.chars() + at, piece.length() - at);
    } else if (left) {
      out.put(piece.chars(), piece.length());
      out.putRepeated(' ', pad);
    } else {
      out.putRepeated(' ', pad);
      out.put(piece.chars(), piece.length());
    }
  }
  out.flush();
  return *this;
}
