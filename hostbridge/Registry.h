// Reads one string or one 32-bit value from the registry, named by a single
// text "key\path\ValueName", from the current user first, then the local machine.
#pragma once

#include <cstdint>
#include <string>

// The text before the last backslash is the key path, the text after it the
// value name; a path without a backslash is all key path and names the key's
// unnamed value, as does the value name "(Default)" (exact letter case).

// True when a string value (REG_SZ only) was read; out is then its text (up
// to its first NUL, of any length). On false out is unchanged.
bool readRegistryString(const std::string& path, std::string& out);

// True when a value of at most 4 bytes was read into *out (of any type;
// missing high bytes read as 0). On false *out is unchanged.
bool readRegistryDword(const std::string& path, uint32_t* out);
