// Heap-string helpers, ASCII case-insensitive comparison and template
// matching. Bytes are read as unsigned and folded over ASCII only, so the
// result never depends on the C library's locale.
#include "engine/HTString.h"

#include <cstring>

#include "engine/HTMemory.h"

namespace {

inline int lower(const char* p) { return HTAscii_tolower(static_cast<unsigned char>(*p)); }
inline int upper(const char* p) { return HTAscii_toupper(static_cast<unsigned char>(*p)); }

char* copyOf(const char* source, const char* where) {
  size_t length = strlen(source);
  char* copy = static_cast<char*>(HTMemory_malloc(length + 1));
  if (!copy) HT_OUTOFMEM(where);
  memcpy(copy, source, length + 1);
  return copy;
}

}  // namespace

char* HTSACopy(char** destination, const char* source) {
  if (!destination) return nullptr;
  // Copy before freeing: the source may be the destination's own string.
  char* copy = source ? copyOf(source, "HTSACopy") : nullptr;
  HTMemory_free(*destination);
  *destination = copy;
  return *destination;
}

char* HTSACat(char** destination, const char* source) {
  if (!destination || !source || !*source) return destination ? *destination : nullptr;
  if (!*destination) return HTSACopy(destination, source);
  size_t head = strlen(*destination);
  size_t tail = strlen(source);
  // A fresh block, so a source inside the destination stays readable.
  char* joined = static_cast<char*>(HTMemory_malloc(head + tail + 1));
  if (!joined) HT_OUTOFMEM("HTSACat");
  memcpy(joined, *destination, head);
  memcpy(joined + head, source, tail + 1);
  HTMemory_free(*destination);
  *destination = joined;
  return joined;
}

int strcasecomp(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (; *a && *b; a++, b++) {
    int diff = lower(a) - lower(b);
    if (diff) return diff;
  }
  if (!*a && !*b) return 0;
  return *a ? 1 : -1;
}

int strncasecomp(const char* a, const char* b, int n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int i = 0; i < n; i++, a++, b++) {
    if (!*a || !*b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
    int diff = lower(a) - lower(b);
    if (diff) return diff;
  }
  return 0;
}

char* HTStrMatch(const char* tmplate, const char* name) {
  if (!tmplate || !name) return nullptr;
  while (*tmplate && *tmplate != '*' && *name && *tmplate == *name) tmplate++, name++;
  if (*tmplate == '*' || (!*tmplate && !*name)) return const_cast<char*>(name);
  return nullptr;
}

char* HTStrCaseMatch(const char* tmplate, const char* name) {
  if (!tmplate || !name) return nullptr;
  while (*tmplate && *tmplate != '*' && *name && upper(tmplate) == upper(name)) tmplate++, name++;
  if (*tmplate == '*' || (!*tmplate && !*name)) return const_cast<char*>(name);
  return nullptr;
}
