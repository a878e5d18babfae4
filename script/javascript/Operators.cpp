// Operators on primitive values, as the language defines them: numbers are
// doubles, bitwise operators work on 32-bit integers, "+" concatenates when
// either operand is a string, relational operators compare strings by their
// units and everything else as numbers (NaN compares false).
#include "script/javascript/Operators.h"

#include <cmath>
#include <limits>

#include "script/javascript/TokenWords.h"

namespace {

constexpr double kTwo32 = 4294967296.0;

// Relational comparison: -1, 0, 1, or 2 when unordered (a NaN).
int32_t relate(const sValue& left, const sValue& right) {
  if (left.isString() && right.isString()) {
    int32_t order = left.getText().compare(right.getText());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  double a = left.toNumber();
  double b = right.toNumber();
  if (std::isnan(a) || std::isnan(b)) return 2;
  return a < b ? -1 : (a > b ? 1 : 0);
}

sUniString textOf(const sValue& value) {
  // The operand is const, so the conversion to text is done on a copy.
  sValue copy(value);
  return copy.asString();
}

}  // namespace

// Reinterprets the upper half of the unsigned range as negative: 4294967295 becomes -1 and
// 2147483648 becomes -2147483648.
int32_t jsToInt32(const sValue& value) { return static_cast<int32_t>(jsToUint32(value)); }

// Drops the fraction, then wraps modulo 2^32: -1.5 truncates to -1 and becomes 4294967295. The
// reduction must come before the cast, since casting a double outside the target's range is
// undefined in C++. NaN and the infinities give 0.
uint32_t jsToUint32(const sValue& value) {
  double x = value.toNumber();
  if (!std::isfinite(x)) return 0;
  double t = std::fmod(std::trunc(x), kTwo32);
  if (t < 0) t += kTwo32;
  return static_cast<uint32_t>(t);
}

double jsDivide(double dividend, double divisor) {
  if (std::isnan(dividend) || std::isnan(divisor)) return std::numeric_limits<double>::quiet_NaN();
  if (divisor == 0) {
    if (dividend == 0) return std::numeric_limits<double>::quiet_NaN();
    // signbit is used because -0 < 0 is false: 1 / -0 has to give negative infinity.
    bool negative = std::signbit(dividend) != std::signbit(divisor);
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return dividend / divisor;
}

// The result takes the sign of the dividend, as fmod does: -5 % 3 is -2 and 5 % -3 is 2. An
// infinite divisor leaves a finite dividend unchanged.
double jsModulo(double dividend, double divisor) {
  if (std::isnan(dividend) || std::isnan(divisor) || divisor == 0 || std::isinf(dividend))
    return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(divisor)) return dividend;
  return std::fmod(dividend, divisor);
}

// Returns false, with out untouched, for an operator it does not know.
bool jsApplyBinary(int32_t op, const sValue& left, const sValue& right, sValue& out) {
  switch (op) {
    case kTokMul:
      out.setNumber(left.toNumber() * right.toNumber());
      return true;
    case kTokDiv:
      out.setNumber(jsDivide(left.toNumber(), right.toNumber()));
      return true;
    case kTokMod:
      out.setNumber(jsModulo(left.toNumber(), right.toNumber()));
      return true;
    case kTokAdd:
      // One string operand is enough to concatenate: 1 + "2" is "12", while 1 + true is 2.
      if (left.isString() || right.isString()) {
        sUniString text = textOf(left);
        text.appendString(textOf(right));
        out.setString(text);
      } else {
        out.setNumber(left.toNumber() + right.toNumber());
      }
      return true;
    case kTokSub:
      out.setNumber(left.toNumber() - right.toNumber());
      return true;
    case kTokShl:
      // The count is masked to 0..31, as C++ leaves larger shifts undefined: 1 << 33 shifts by 1
      // and gives 2. Shifting the unsigned value lets bits move into the sign position without
      // signed overflow.
      out.setInteger(static_cast<int32_t>(jsToUint32(left) << (jsToUint32(right) & 31)));
      return true;
    case kTokShr:
      // The signed left operand keeps its sign: -8 >> 1 is -4.
      out.setInteger(jsToInt32(left) >> (jsToUint32(right) & 31));
      return true;
    case kTokUShr:
      // Stored as a double because the result may not fit a signed integer: -1 >>> 0 is
      // 4294967295.
      out.setNumber(static_cast<double>(jsToUint32(left) >> (jsToUint32(right) & 31)));
      return true;
    case kTokLess:
      out.setBoolean(relate(left, right) == -1);
      return true;
    case kTokLessEq: {
      int32_t r = relate(left, right);
      out.setBoolean(r == -1 || r == 0);
      return true;
    }
    case kTokGreater:
      out.setBoolean(relate(left, right) == 1);
      return true;
    case kTokGreaterEq: {
      int32_t r = relate(left, right);
      out.setBoolean(r == 1 || r == 0);
      return true;
    }
    case kTokEq:
      out.setBoolean(jsLooseEquals(left, right));
      return true;
    case kTokNotEq:
      out.setBoolean(!jsLooseEquals(left, right));
      return true;
    case kTokStrictEq:
      out.setBoolean(jsStrictEquals(left, right));
      return true;
    case kTokStrictNotEq:
      out.setBoolean(!jsStrictEquals(left, right));
      return true;
    case kTokBitAnd:
      out.setInteger(jsToInt32(left) & jsToInt32(right));
      return true;
    case kTokBitOr:
      out.setInteger(jsToInt32(left) | jsToInt32(right));
      return true;
    case kTokBitXor:
      out.setInteger(jsToInt32(left) ^ jsToInt32(right));
      return true;
    case kTokAnd:
      // The result is one of the operands, not a boolean: 0 && "x" gives 0. Both are already
      // evaluated here, so skipping the right-hand expression is up to the caller.
      out.assign(left.toBoolean() ? right : left);
      return true;
    case kTokOr:
      out.assign(left.toBoolean() ? left : right);
      return true;
    default:
      return false;
  }
}

bool jsApplyUnary(int32_t op, const sValue& operand, sValue& out) {
  switch (op) {
    case kTokBitNot:
      out.setInteger(~jsToInt32(operand));
      return true;
    case kTokNot:
      out.setBoolean(!operand.toBoolean());
      return true;
    case kTokUnaryPlus:
      out.setNumber(operand.toNumber());
      return true;
    case kTokUnaryMinus:
      // Negating, rather than subtracting from zero, turns 0 into -0.
      out.setNumber(-operand.toNumber());
      return true;
    default:
      return false;
  }
}

bool jsStrictEquals(const sValue& left, const sValue& right) {
  if (left.getType() != right.getType()) return false;
  switch (left.getType()) {
    case vtUndefined:
    case vtNull:
      return true;
    case vtNumber:
      // Comparing as doubles makes NaN unequal to itself and +0 equal to -0.
      return left.getNumber() == right.getNumber();
    case vtObject:
      // Objects are equal only by identity; equals decides only when neither side has an object
      // pointer.
      if (left.getObject() || right.getObject()) return left.getObject() == right.getObject();
      return left.equals(right);
    default:
      return left.equals(right);
  }
}

bool jsLooseEquals(const sValue& left, const sValue& right) {
  sValueType a = left.getType();
  sValueType b = right.getType();
  if (a == b) return jsStrictEquals(left, right);
  if ((a == vtNull && b == vtUndefined) || (a == vtUndefined && b == vtNull)) return true;
  if (a == vtNumber && b == vtString) return left.getNumber() == right.toNumber();
  if (a == vtString && b == vtNumber) return left.toNumber() == right.getNumber();
  // A boolean is turned into a number and the comparison starts again: true == "1" becomes 1 ==
  // "1", then 1 == 1. The recursion ends because the replaced side is no longer a boolean. null ==
  // false becomes null == 0, which matches no rule and is false.
  if (a == vtBoolean) {
    sValue n(left.toNumber());
    return jsLooseEquals(n, right);
  }
  if (b == vtBoolean) {
    sValue n(right.toNumber());
    return jsLooseEquals(left, n);
  }
  return false;
}
