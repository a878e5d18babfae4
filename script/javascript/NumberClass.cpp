// The Number class: number wrapper objects holding their primitive as the
// internal value, the class constants, and the conversions to text (radix
// text, and the fixed, exponential and precision forms with a digit count).
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "script/core/NumberText.h"
#include "script/javascript/ClassSupport.h"

namespace {

constexpr uint32_t kCodeMinValue = fourCharCode("minv");
constexpr uint32_t kCodeMaxValue = fourCharCode("maxv");
constexpr uint32_t kCodeNaN = fourCharCode("nanv");
constexpr uint32_t kCodeNegativeInfinity = fourCharCode("ninf");
constexpr uint32_t kCodePositiveInfinity = fourCharCode("pinf");

// The digit counts toFixed, toExponential and toPrecision accept.
constexpr int32_t kMaxDigitCount = 20;
// Fixed notation shows at most this many significant digits, as every
// number text of the engine does.
constexpr int32_t kFixedSignificantDigits = 15;
// Beyond the 767 significant digits the longest exact decimal expansion of
// a double has.
constexpr int32_t kExactPrecision = 770;

bool constructing(sCallContext* c) { return c->reason == kReasonConstruct || c->reason == kReasonConstructFlagged; }

// ---- Explicit-digit formatting ----

// The exact decimal expansion of a finite magnitude: digits "d1d2..." with
// no trailing zeros (at least one digit) standing for d1.d2... x 10^exponent.
struct ExactDigits {
  std::string digits;
  int32_t exponent = 0;
};

ExactDigits exactDigits(double magnitude) {
  char text[kExactPrecision + 16];
  std::to_chars_result r =
      std::to_chars(text, text + sizeof(text), magnitude, std::chars_format::scientific, kExactPrecision);
  ExactDigits d;
  const char* e = text;
  while (e < r.ptr && *e != 'e') e++;
  for (const char* p = text; p < e; p++)
    if (*p != '.') d.digits.push_back(*p);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (e < r.ptr) std::from_chars(e + 1 + (e[1] == '+'), r.ptr, d.exponent);
  return d;
}

// The magnitude times 10^shift rounded to an integer, as decimal digits. A
// value exactly halfway rounds away from zero, as the script methods that
// take a digit count promise.
std::string roundedInteger(const ExactDigits& d, int32_t shift) {
  const int64_t whole = static_cast<int64_t>(d.exponent) + 1 + shift;
  if (whole < 0) return "0";
  const std::size_t n = static_cast<std::size_t>(whole);
  std::string out = d.digits.substr(0, n);
  out.resize(n, '0');
  if (n < d.digits.size() && d.digits[n] >= '5') {
    std::size_t i = out.size();
    while (i > 0 && out[i - 1] == '9') out[--i] = '0';
    if (i == 0)
      out.insert(out.begin(), '1');
    else
      out[i - 1]++;
  }
  return out.empty() ? "0" : out;
}

// Fixed notation: d decimals, fewer where more would show more than 15
// significant digits; trailing zeros stay.
std::string fixedText(double magnitude, int32_t decimals) {
  int32_t e = 0;
  if (magnitude > 0) e = static_cast<int32_t>(std::trunc(std::log10(magnitude))) + (magnitude >= 1 ? 1 : 0);
  if (kFixedSignificantDigits - e < decimals) decimals = kFixedSignificantDigits - e;
  if (decimals < 0) decimals = 0;
  std::string digits = roundedInteger(exactDigits(magnitude), decimals);
  if (decimals == 0) return digits;
  const std::size_t f = static_cast<std::size_t>(decimals);
  if (digits.size() <= f) digits.insert(0, f + 1 - digits.size(), '0');
  digits.insert(digits.size() - f, 1, '.');
  return digits;
}

// Exponential notation: one digit, d decimals (trailing zeros stay), then
// "e", the exponent's sign and its digits without leading zeros.
std::string exponentialText(double magnitude, int32_t decimals) {
  ExactDigits d = exactDigits(magnitude);
  int32_t exponent = magnitude == 0 ? 0 : d.exponent;
  std::string digits = roundedInteger(d, decimals - exponent);
  if (digits.size() > static_cast<std::size_t>(decimals) + 1) {
    // Rounding carried into a new leading digit: 9.99 to one decimal is 1.0e+1.
    digits.resize(static_cast<std::size_t>(decimals) + 1);
    exponent++;
  }
  std::string text(1, digits[0]);
  if (decimals > 0) text.append(".").append(digits, 1, std::string::npos);
  text.append(exponent < 0 ? "e-" : "e+").append(std::to_string(exponent < 0 ? -exponent : exponent));
  return text;
}

// The text of toFixed (fixed), toExponential (exponential) and toPrecision
// (general: integral values below 1e21 as integers, else fixed from 1e-6 to
// 1e21 and exponential beyond, the digit count counting decimals).
void formatWithDigits(double x, int32_t mode, int32_t digits, sUniString& out) {
  if (!std::isfinite(x)) {
    formatNumber(x, 10, kNumberGeneral, 0, out);
    return;
  }
  const double magnitude = std::fabs(x);
  std::string text;
  if (mode == kNumberFixed) {
    text = fixedText(magnitude, digits);
  } else if (mode == kNumberExponential) {
    text = exponentialText(magnitude, digits);
  } else if (magnitude < 1e21 && std::floor(magnitude) == magnitude) {
    text = roundedInteger(exactDigits(magnitude), 0);
  } else if (magnitude >= 1e-6 && magnitude < 1e21) {
    text = fixedText(magnitude, digits);
  } else {
    text = exponentialText(magnitude, digits);
  }
  if (x < 0) text.insert(text.begin(), '-');
  out.setLength(static_cast<int32_t>(text.size()));
  sUniChar* units = out.writableChars();
  for (std::size_t i = 0; i < text.size(); i++) units[i] = static_cast<sUniChar>(text[i]);
}

// ---- Handlers ----

void numberConstructor(sCallContext* c) {
  const bool hasArgument = jsArgumentCount(c) > 0;
  sXValue first(jsArgument(c, 0));
  if (constructing(c)) {
    if (sXValue* internal = jsInternalValue(c)) internal->setNumber(hasArgument ? jsToNumber(c, first) : 0.0);
    return;
  }
  if (!hasArgument) {
    c->result->setInteger(0);
    return;
  }
  // Decimal text first; what it cannot read (hexadecimal, a fraction, an
  // exponent, Infinity, a non-string) goes through the general conversion.
  sXValue text(first);
  double x = parseNumberRadix(text.asString(), 10, kParseSpaceAfter);
  if (std::isnan(x)) x = jsToNumber(c, first);
  c->result->setNumber(x);
}

void numberToString(sCallContext* c) {
  sXValue* internal = jsInternalValue(c);
  if (!internal) return;
  int32_t radix = jsToClampedInteger(c, jsArgument(c, 0), INT32_MIN, INT32_MAX);
  if (radix == 0) radix = 10;
  sXValue value(*internal);
  c->result->setString(value.toText(radix));
}

// The digit count of toFixed, toExponential and toPrecision: outside 0..20
// it raises error 41 and is clamped, so the text is still made.
int32_t digitCount(sCallContext* c) {
  int32_t d = jsToClampedInteger(c, jsArgument(c, 0), INT32_MIN, INT32_MAX);
  if (d < 0 || d > kMaxDigitCount) {
    jsEngineOf(c)->raiseErrorCode(kErrRange);
    d = d < 0 ? 0 : kMaxDigitCount;
  }
  return d;
}

void formatInMode(sCallContext* c, int32_t mode) {
  sXValue* internal = jsInternalValue(c);
  if (!internal) return;
  const int32_t digits = digitCount(c);
  sXValue value(*internal);
  if (!value.isNumber()) {
    c->result->setString(value.asString());
    return;
  }
  sUniString text;
  formatWithDigits(value.getNumber(), mode, digits, text);
  c->result->setString(text);
}

void numberToFixed(sCallContext* c) { formatInMode(c, kNumberFixed); }
void numberToExponential(sCallContext* c) { formatInMode(c, kNumberExponential); }
void numberToPrecision(sCallContext* c) { formatInMode(c, kNumberGeneral); }

void numberToSource(sCallContext* c) { jsWrapperToSource(c, u"Number"); }

// The member rows with the flavour tables that list them.
constexpr uint32_t kMozi = 1, kMicr = 2, kEcma = 4, kKrth = 8, kStandard = kMozi | kMicr | kEcma;
const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};

const jsFlavourRow kNumberRows[] = {
    {{"MIN_VALUE", kCodeMinValue, 0x17, nullptr}, kStandard},
    {{"MAX_VALUE", kCodeMaxValue, 0x17, nullptr}, kStandard},
    {{"NaN", kCodeNaN, 0x17, nullptr}, kStandard},
    {{"NEGATIVE_INFINITY", kCodeNegativeInfinity, 0x17, nullptr}, kStandard},
    {{"POSITIVE_INFINITY", kCodePositiveInfinity, 0x17, nullptr}, kStandard},
    {{"Number", 1, 0x1060, numberConstructor}, kStandard | kKrth},
    {{"toSource", 0, 0x420, numberToSource}, kMozi},
    {{"toString", 0, 0x420, numberToString}, kStandard},
    {{"toLocaleString", 1, 0x420, numberToString}, kStandard},
    {{"toFixed", 1, 0x420, numberToFixed}, kStandard},
    {{"toExponential", 1, 0x420, numberToExponential}, kStandard},
    {{"toPrecision", 1, 0x420, numberToPrecision}, kStandard},
    {{"valueOf", 0, 0x420, jsInternalValueOf}, kStandard},
    {{"min_value", kCodeMinValue, 0x17, nullptr}, kKrth},
    {{"max_value", kCodeMaxValue, 0x17, nullptr}, kKrth},
    {{"nan", kCodeNaN, 0x17, nullptr}, kKrth},
    {{"negative_infinity", kCodeNegativeInfinity, 0x17, nullptr}, kKrth},
    {{"positive_infinity", kCodePositiveInfinity, 0x17, nullptr}, kKrth},
    {{"tosource", 0, 0x420, numberToSource}, kKrth},
    {{"tostring", 0, 0x420, numberToString}, kKrth},
    {{"valueof", 0, 0x420, jsInternalValueOf}, kKrth},
};

class jsNumberClass : public sDispatcher {
 public:
  jsNumberClass() {
    addClassName(u"Number");
    jsAddFlavourTables(this, kFlavours, 4, kNumberRows, sizeof kNumberRows / sizeof kNumberRows[0]);
  }

  void getProperty(sCallContext* c) override {
    switch (c->reason) {
      case kCodeMinValue:
        c->result->setNumber(std::numeric_limits<double>::min());
        return;
      case kCodeMaxValue:
        c->result->setNumber(std::numeric_limits<double>::max());
        return;
      case kCodeNaN:
        c->result->setNaN();
        return;
      case kCodeNegativeInfinity:
        c->result->setNegativeInfinity();
        return;
      case kCodePositiveInfinity:
        c->result->setPositiveInfinity();
        return;
      default:
        sDispatcher::getProperty(c);
        return;
    }
  }
};

}  // namespace

sDispatcher* jsMakeNumberClass() { return new jsNumberClass(); }
