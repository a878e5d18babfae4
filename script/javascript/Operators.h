// The language's operators on primitive values: arithmetic with the IEEE
// results computed without traps, the 32-bit integer and shift operators,
// string concatenation, the relational comparison and both equalities. The
// compiler folds constants with them and the interpreter runs them once the
// operands are primitive, so that both give the same results.
#pragma once

#include <cstdint>

#include "script/core/Value.h"

// Applies a two-operand operator (its code word: 48-70) to two primitive
// values; false for an operator that is not one of them.
bool jsApplyBinary(int32_t op, const sValue& left, const sValue& right, sValue& out);
// Applies "~", "!", unary "+" or unary "-" (80-83) to a primitive value.
bool jsApplyUnary(int32_t op, const sValue& operand, sValue& out);
// "==" on primitive values.
bool jsLooseEquals(const sValue& left, const sValue& right);
// "===" on any values (objects by identity).
bool jsStrictEquals(const sValue& left, const sValue& right);
// The number operators' own conversions.
int32_t jsToInt32(const sValue& value);
uint32_t jsToUint32(const sValue& value);
double jsModulo(double dividend, double divisor);
double jsDivide(double dividend, double divisor);
