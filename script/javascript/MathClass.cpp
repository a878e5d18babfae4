// The Math class: a class object of numeric constants and functions, never
// constructed. The functions follow the C library with the special cases of
// the language (signed zeros, infinities, NaN) fixed here.
#include <cmath>
#include <limits>

#include "script/javascript/ClassSupport.h"

namespace {

constexpr uint32_t kCodeE = fourCharCode("e   ");
constexpr uint32_t kCodeLn10 = fourCharCode("ln10");
constexpr uint32_t kCodeLn2 = fourCharCode("ln2 ");
constexpr uint32_t kCodeLog2E = fourCharCode("log2");
constexpr uint32_t kCodeLog10E = fourCharCode("lg10");
constexpr uint32_t kCodePi = fourCharCode("pi  ");
constexpr uint32_t kCodeSqrt1_2 = fourCharCode("sq05");
constexpr uint32_t kCodeSqrt2 = fourCharCode("sq20");

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The number of argument i (missing: undefined, so NaN).
double number(sCallContext* c, int32_t i) { return jsToNumber(c, jsArgument(c, i)); }

// ---- Functions of one argument ----

double mathAbs(double x) { return std::fabs(x); }
double mathAcos(double x) { return std::acos(x); }
double mathAsin(double x) { return x == 0 ? x : std::asin(x); }
double mathAtan(double x) { return x == 0 ? x : std::atan(x); }
double mathCeil(double x) { return std::ceil(x); }
double mathCos(double x) { return std::cos(x); }
double mathFloor(double x) { return std::floor(x); }
double mathSin(double x) { return std::sin(x); }
double mathTan(double x) { return std::tan(x); }

double mathExp(double x) {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return x < 0 ? 0.0 : kInfinity;
  return std::exp(x);
}

double mathLog(double x) {
  if (x < 0) return kNaN;
  if (x == 0) return -kInfinity;
  return std::log(x);
}

double mathSqrt(double x) { return x < 0 ? kNaN : std::sqrt(x); }

// The nearest integer, halves rounding up: floor(x), plus one when the
// fraction is a half or more. The fraction x - floor(x) is exact, where
// floor(x + 0.5) would round the sum first (0.49999999999999994 + 0.5 is 1,
// and odd integers from 2^52 up would grow by one). A negative x that rounds
// to zero gives -0, as does -0 itself.
double mathRound(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  double r = std::floor(x);
  if (x - r >= 0.5) r += 1;
  if (r == 0 && x < 0) return -0.0;
  return r;
}

template <double (*f)(double)>
void oneArgument(sCallContext* c) {
  c->result->setNumber(f(number(c, 0)));
}

// ---- Functions of two arguments ----

void mathAtan2(sCallContext* c) {
  const double y = number(c, 0);
  const double x = number(c, 1);
  double r;
  if (std::isnan(y) || std::isnan(x)) {
    r = kNaN;
  } else if (y == 0 && std::signbit(y) && !(x < 0)) {
    r = std::signbit(x) ? -kPi : -0.0;
  } else if (std::isfinite(y) || std::isfinite(x)) {
    r = std::atan2(y, x);
    if (std::isinf(x) && y < 0 && r == 0) r = -0.0;
  } else {
    r = x > 0 ? kPi / 4 : 3 * kPi / 4;
    if (y < 0) r = -r;
  }
  c->result->setNumber(r);
}

void mathPow(sCallContext* c) {
  const double x = number(c, 0);
  const double y = number(c, 1);
  double r;
  if (std::isnan(y))
    r = kNaN;
  else if (y == 0)
    r = 1;
  else if (std::isnan(x))
    r = kNaN;
  else
    r = std::pow(x, y);
  c->result->setNumber(r);
}

// max and min read every argument, converting each in order; any NaN makes
// the result NaN, and +0 counts as larger than -0.
template <bool kMax>
void extreme(sCallContext* c) {
  double r = kMax ? -kInfinity : kInfinity;
  bool nan = false;
  const int32_t n = jsArgumentCount(c);
  for (int32_t i = 0; i < n; i++) {
    const double x = number(c, i);
    if (std::isnan(x)) nan = true;
    if (nan) continue;
    bool better = kMax ? x > r : x < r;
    if (x == 0 && r == 0) better = kMax ? !std::signbit(x) : std::signbit(x);
    if (better) r = x;
  }
  c->result->setNumber(nan ? kNaN : r);
}

// ---- random ----

// The engine's own generator, unseeded: a 32-bit linear congruential
// state per thread starting at 1, giving 15-bit values. Dividing by 32768
// keeps the result below 1.
thread_local uint32_t gRandomState = 1;

void mathRandom(sCallContext* c) {
  gRandomState = gRandomState * 214013u + 2531011u;
  const uint32_t g = (gRandomState >> 16) & 0x7FFF;
  c->result->setNumber(static_cast<double>(g) / 32768.0);
}

// The member rows with the tables that list them: two tables for every
// flavour (the methods, then the constants) and the Korrath constants.
constexpr uint32_t kMethods = 1, kConstants = 2, kKorrath = 4;
const uint32_t kTables[] = {0, 0, kFlavourKrth};

const jsFlavourRow kMathRows[] = {
    {{"abs", 1, 0x70, oneArgument<mathAbs>}, kMethods},
    {{"acos", 1, 0x70, oneArgument<mathAcos>}, kMethods},
    {{"asin", 1, 0x70, oneArgument<mathAsin>}, kMethods},
    {{"atan", 1, 0x70, oneArgument<mathAtan>}, kMethods},
    {{"atan2", 2, 0x70, mathAtan2}, kMethods},
    {{"ceil", 1, 0x70, oneArgument<mathCeil>}, kMethods},
    {{"cos", 1, 0x70, oneArgument<mathCos>}, kMethods},
    {{"exp", 1, 0x70, oneArgument<mathExp>}, kMethods},
    {{"floor", 1, 0x70, oneArgument<mathFloor>}, kMethods},
    {{"log", 1, 0x70, oneArgument<mathLog>}, kMethods},
    {{"max", 2, 0x70, extreme<true>}, kMethods},
    {{"min", 2, 0x70, extreme<false>}, kMethods},
    {{"pow", 2, 0x70, mathPow}, kMethods},
    {{"random", 0, 0x70, mathRandom}, kMethods},
    {{"round", 1, 0x70, oneArgument<mathRound>}, kMethods},
    {{"sin", 1, 0x70, oneArgument<mathSin>}, kMethods},
    {{"sqrt", 1, 0x70, oneArgument<mathSqrt>}, kMethods},
    {{"tan", 1, 0x70, oneArgument<mathTan>}, kMethods},
    {{"E", kCodeE, 0x17, nullptr}, kConstants},
    {{"LN10", kCodeLn10, 0x17, nullptr}, kConstants},
    {{"LN2", kCodeLn2, 0x17, nullptr}, kConstants},
    {{"LOG2E", kCodeLog2E, 0x17, nullptr}, kConstants},
    {{"LOG10E", kCodeLog10E, 0x17, nullptr}, kConstants},
    {{"PI", kCodePi, 0x17, nullptr}, kConstants},
    {{"SQRT1_2", kCodeSqrt1_2, 0x17, nullptr}, kConstants},
    {{"SQRT2", kCodeSqrt2, 0x17, nullptr}, kConstants},
    {{"e", kCodeE, 0x17, nullptr}, kKorrath},
    {{"ln10", kCodeLn10, 0x17, nullptr}, kKorrath},
    {{"ln2", kCodeLn2, 0x17, nullptr}, kKorrath},
    {{"log2e", kCodeLog2E, 0x17, nullptr}, kKorrath},
    {{"log10e", kCodeLog10E, 0x17, nullptr}, kKorrath},
    {{"pi", kCodePi, 0x17, nullptr}, kKorrath},
    {{"sqrt1_2", kCodeSqrt1_2, 0x17, nullptr}, kKorrath},
    {{"sqrt2", kCodeSqrt2, 0x17, nullptr}, kKorrath},
};

class jsMathClass : public sDispatcher {
 public:
  jsMathClass() {
    addClassName(u"Math");
    jsAddFlavourTables(this, kTables, 3, kMathRows, sizeof kMathRows / sizeof kMathRows[0]);
  }

  void getProperty(sCallContext* c) override {
    double value;
    switch (c->reason) {
      case kCodeE:
        value = 2.718281828459045;
        break;
      case kCodeLn10:
        value = 2.302585092994046;
        break;
      case kCodeLn2:
        value = 0.6931471805599453;
        break;
      case kCodeLog2E:
        value = 1.4426950408889634;
        break;
      case kCodeLog10E:
        value = 0.4342944819032518;
        break;
      case kCodePi:
        value = kPi;
        break;
      case kCodeSqrt1_2:
        value = 0.7071067811865476;
        break;
      case kCodeSqrt2:
        value = 1.4142135623730951;
        break;
      default:
        sDispatcher::getProperty(c);
        return;
    }
    c->result->setNumber(value);
  }
};

}  // namespace

sDispatcher* jsMakeMathClass() { return new jsMathClass(); }
