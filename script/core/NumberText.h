// Conversions between numbers and UTF-16 text used by script values, the
// Number built-ins, the lexer and the global functions. All of them are
// independent of the C locale.
#pragma once

#include <cstdint>

#include "script/core/UniString.h"

// Trailing-text modes and flags of the parsers (the low bits other than the
// two flags select the mode).
constexpr int32_t kParseWhole = 0;        // the number must fill the text
constexpr int32_t kParseSpaceAfter = 1;   // only white space may follow, up to the end
constexpr int32_t kParseAnyAfter = 2;     // any text may follow
constexpr int32_t kParseNoOctal = 0x100;  // a leading '0' does not select octal
constexpr int32_t kParseNoHex = 0x200;    // "0x" is no hexadecimal prefix

// Modes of formatNumber.
constexpr int32_t kNumberGeneral = 0;
constexpr int32_t kNumberFixed = 1;
constexpr int32_t kNumberExponential = 2;

// Decimal digits, '-' first for negatives.
void intToText(int32_t i, sUniString& out);
// The integer part of x in radix 2..36 (digits 0-9 then a-z); radix 0 leaves
// out unchanged, any other radix gives "NaN".
void numberToRadixText(double x, int32_t radix, sUniString& out);
// NaN, Infinity, -Infinity; radix other than 0 and 10 as numberToRadixText;
// else general, fixed or exponential notation with `precision` digits,
// cleaned of trailing zeros.
void formatNumber(double x, int32_t radix, int32_t mode, int32_t precision, sUniString& out);
// The general text of a script number: integers in 32 bits as intToText,
// the rest as formatNumber(x, 10, general, 15).
void numberToText(double x, sUniString& out);

// Digits of `text` (`length` units) in `radix` (0: detected from the prefix);
// answers the value (NaN when no digit), sets `end` to the index behind the
// digits and `radix` to the radix used (0 for an empty text).
double parseDigits(const sUniChar* text, int32_t length, int32_t& radix, int32_t flags, int32_t& end);
// White space, one sign, digits in `radix` (0: detected; outside 2..36 NaN).
double parseNumberRadix(const sUniString& text, int32_t radix, int32_t flags);
// White space, one sign, then "Infinity", "NaN", an integer with its prefix
// or a decimal floating-point number; "" gives 0.
double parseNumber(const sUniString& text, int32_t flags);
// White space, one sign, decimal digits into 32 bits (wrapping).
int32_t parseDecimalInt(const sUniChar* text);
// x to the integer power n by repeated squaring.
double intPower(double x, int32_t n);
