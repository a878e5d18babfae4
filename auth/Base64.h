// base64 coding of RFC 2045 section 6.8 (the alphabet and "=" padding of
// RFC 4648 section 4): Basic credentials and the tokens of the NTLM scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {
namespace Vexlink {

// Every 3 bytes give 4 characters; a last group of 2 bytes gives 3 characters
// and "=", of 1 byte 2 characters and "==".
std::string base64Encode(std::string_view bytes);

// Decodes groups of four characters up to the first "=" or the end. Nothing
// when the text holds a character outside the alphabet (white space included),
// anything but "=" after the first "=", more padding than the last group
// needs, or a last group of a single character (which holds no whole byte).
// A last group of 2 or 3 characters without its padding is accepted.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace Vexlink
}  // namespace vantrel
