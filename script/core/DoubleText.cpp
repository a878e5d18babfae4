// Locale-independent printf-style printing of doubles over std::to_chars,
// shared by the formatter and the number-to-text conversions.
#include "script/core/DoubleText.h"

#include <charconv>
#include <cmath>
#include <vector>

void printDouble(std::string& out, double value, char conversion, int precision, bool plusSign) {
  if (precision < 0) precision = 6;
  if (precision > 1100) precision = 1100;  // beyond every digit a double has
  bool upper = conversion == 'E' || conversion == 'G' || conversion == 'F';
  char lower = static_cast<char>(upper ? conversion - 'A' + 'a' : conversion);
  std::size_t start = out.size();
  if (plusSign && !std::signbit(value)) out.push_back('+');
  if (std::isnan(value)) {
    if (std::signbit(value)) out.push_back('-');
    out.append("nan");
  } else if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
  } else {
    std::chars_format format = lower == 'e'   ? std::chars_format::scientific
                               : lower == 'g' ? std::chars_format::general
                                              : std::chars_format::fixed;
    if (lower == 'g' && precision == 0) precision = 1;
    // Room for the longest fixed text: 309 integer digits plus the decimals.
    std::vector<char> buffer(static_cast<std::size_t>(precision) + 400);
    std::to_chars_result r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    out.append(buffer.data(), r.ptr);
  }
  if (upper)
    for (std::size_t i = start; i < out.size(); i++)
      if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
}
