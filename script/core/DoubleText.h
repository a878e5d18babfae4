// The engine's one way of printing a double like C's printf conversions
// %e %E %f %F %g %G, independent of the C locale (std::to_chars).
#pragma once

#include <cstddef>
#include <string>

// Appends `value` printed as printf's `%[+].<precision><conversion>` would
// in the "C" locale; a negative precision means none (6, as in C).
void printDouble(std::string& out, double value, char conversion, int precision, bool plusSign);
