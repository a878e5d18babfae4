// libFuzzer target for the engine's URL code: HTParse with every mask the
// engine uses (alone and against a related address), HTSimplify, HTRelative
// and HTUnEscape. The input is an address, optionally followed by a newline
// and a related address.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/HTMemory.h"
#include "engine/HTParse.h"

namespace {

// An exact-size heap copy, so the sanitizers see any read past the end.
char* heapCopy(const std::string& text) {
  char* copy = static_cast<char*>(HTMemory_malloc(text.size() + 1));
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void parseAll(const char* address, const char* related) {
  const int masks[] = {PARSE_ACCESS, PARSE_HOST, PARSE_PATH | PARSE_PUNCTUATION, PARSE_ANCHOR,
                       PARSE_VIEW,   PARSE_ALL,  PARSE_HOST | PARSE_PUNCTUATION, 0};
  for (int wanted : masks) {
    char* parsed = HTParse(address, related, wanted);
    if (parsed) HTSimplify(&parsed);
    HTMemory_free(parsed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, input.find('\0'));
  size_t newline = input.find('\n');
  std::string address = input.substr(0, newline);
  std::string related = newline == std::string::npos ? "" : input.substr(newline + 1);

  char* a = heapCopy(address);
  char* r = heapCopy(related);
  parseAll(a, nullptr);
  parseAll(a, r);

  char* simplified = heapCopy(input);
  HTSimplify(&simplified);
  HTMemory_free(simplified);

  HTMemory_free(HTRelative(a, r));

  char* escaped = heapCopy(input);
  HTUnEscape(escaped);
  HTMemory_free(escaped);

  HTMemory_free(a);
  HTMemory_free(r);
  return 0;
}
