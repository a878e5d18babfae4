// The stand-in's host objects: the registry of live objects by kind (so leaks,
// double deletes and handles of the wrong kind show), and the text codec.
#include <mutex>
#include <unordered_set>

#include "hostframework/Internal.h"

namespace standin {

namespace {

std::recursive_mutex& registryLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Never freed: the component deletes host objects from its tear-down at unload
// and at exit, after static destructors may have run.
std::unordered_set<HostObject*>& live() {
  // Allocated once and not deleted, so the set stays usable while other static objects are being
  // destroyed at exit.
  static auto* objects = new std::unordered_set<HostObject*>();
  return *objects;
}

// One slot per kind below Kind::Count, read and written under registryLock(). Only objects with
// counted set contribute, so the sum can be smaller than live().size().
long gCounts[static_cast<int>(Kind::Count)] = {};

// The code point must already be valid, as the range tests only choose the length. For example
// U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void appendUtf16(U16String& out, uint32_t c) {
  if (c >= 0x10000) {
    // Removing the offset leaves 20 bits, split ten and ten. U+1F600 becomes 0xF600, whose halves
    // 0x3D and 0x200 give D83D DE00.
    c -= 0x10000;
    out.push_back(static_cast<unsigned short>(0xD800 + (c >> 10)));
    out.push_back(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<unsigned short>(c));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::NarrowString:
      return "narrow string";
    case Kind::WideString:
      return "wide string";
    case Kind::FileSpec:
      return "file specification";
    case Kind::MultiString:
      return "byte buffer";
    case Kind::ParsedUrl:
      return "parsed URL";
    case Kind::Mutex:
      return "mutex";
    case Kind::Error:
      return "error";
    case Kind::Atom:
      return "atom";
    case Kind::ErrorContainer:
      return "error container";
    case Kind::Count:
      break;
  }
  return "?";
}

// Does not return: checked() and the unit accessors in Strings.cpp depend on that, having no
// fallback after the call. The flush gets the message out before abort ends the process.
void misuse(const char* procedure, const char* what) {
  std::fprintf(stderr, "stand-in: %s got %s\n", procedure, what);
  std::fflush(stderr);
  std::abort();
}

void notImplemented(const char* suite, const char* selector) {
  std::fprintf(stderr, "stand-in: %s.%s not implemented\n", suite, selector);
  std::fflush(stderr);
  std::abort();
}

void track(HostObject* object) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  live().insert(object);
  if (object->counted) ++gCounts[static_cast<int>(object->kind)];
}

// An object that is not registered is neither dereferenced nor counted, because the erase result
// is tested first.
void untrack(HostObject* object) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  if (live().erase(object) != 0 && object->counted) --gCounts[static_cast<int>(object->kind)];
}

void destroy(HostObject* object) {
  // Leaves the registry before the memory goes, since untrack still reads counted and kind, and so
  // that checked() cannot find a freed address in the set.
  untrack(object);
  delete object;
}

HostObject* checked(void* handle, const char* procedure, std::initializer_list<Kind> kinds) {
  if (handle == nullptr) misuse(procedure, "a null handle");
  auto* object = static_cast<HostObject*>(handle);
  {
    std::lock_guard<std::recursive_mutex> guard(registryLock());
    // The address is looked up before anything is read through it, so a handle to a deleted object
    // is reported without touching its memory.
    if (live().count(object) == 0) misuse(procedure, "a dead or unknown handle");
  }
  // The kind is read after the registry lock is released, so the caller must keep the object alive
  // during the call.
  for (Kind k : kinds) {
    if (object->kind == k) return object;
  }
  std::string what = std::string("a ") + kindName(object->kind);
  misuse(procedure, what.c_str());
}

// The kind must be below Kind::Count, because it indexes gCounts directly.
long liveObjects(Kind kind) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  return gCounts[static_cast<int>(kind)];
}

long liveObjectsTotal() {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  long total = 0;
  for (long n : gCounts) total += n;
  return total;
}

// Kinds with a zero count are left out and the rest follow in enum order, joined by commas. Two
// counted narrow strings alone give "2 narrow strings".
std::string liveObjectsReport() {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  std::string report;
  for (int k = 0; k < static_cast<int>(Kind::Count); ++k) {
    if (gCounts[k] == 0) continue;
    if (!report.empty()) report += ", ";
    report += std::to_string(gCounts[k]) + " " + kindName(static_cast<Kind>(k)) + (gCounts[k] > 1 ? "s" : "");
  }
  return report.empty() ? "none" : report;
}

// Decodes by length, not up to a terminator, so zero bytes inside the text survive. Malformed
// input never fails; it yields U+FFFD and decoding goes on.
U16String utf16FromUtf8(const std::string& text) {
  U16String out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    // The leading bits give the number of continuation bytes. A stray continuation byte or a lead
    // of F8 and above gives -1 and is replaced on its own.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    int taken = 0;
    // Stops at the first byte that is not a continuation, so that byte is decoded afresh. E2 82 41
    // gives one U+FFFD followed by 'A', while E2 82 AC completes to U+20AC.
    while (taken < extra && i + 1 + taken < n && (p[i + 1 + taken] & 0xC0) == 0x80) {
      c = (c << 6) | (p[i + 1 + taken] & 0x3F);
      ++taken;
    }
    if (taken < extra) {  // truncated sequence
      out.push_back(kReplacement);
      i += 1 + taken;
      continue;
    }
    // Smallest code point allowed for each sequence length. It rejects overlong forms: C0 80
    // decodes to 0, below 0x80, and becomes one U+FFFD.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    appendUtf16(out, c);
    i += 1 + extra;
  }
  return out;
}

std::string utf8FromUtf16(const U16String& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra
      // increment skips the low half, which would otherwise be taken for a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // lone surrogate
    }
    appendUtf8(out, c);
  }
  return out;
}

// Copies up to the terminating zero unit; null gives an empty string.
U16String u16FromC(const unsigned short* text) {
  U16String out;
  if (text != nullptr) {
    while (*text != 0) out.push_back(*text++);
  }
  return out;
}

// Works byte by byte and leaves '/' alone, so a path keeps its separators. '%' is encoded too, so
// text that is already encoded gets encoded again: "a b" gives "a%20b", and that gives "a%2520b".
std::string percentEncode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

StringObject* newNarrowString(const std::string& text) {
  auto* s = make<StringObject>(Kind::NarrowString, false);
  s->narrow = text;
  return s;
}

StringObject* newWideString(const U16String& text) {
  auto* s = make<StringObject>(Kind::WideString, true);
  s->units = text;
  return s;
}

// Stored just like a wide string; only the kind differs, and that makes deleteString refuse it.
StringObject* newFileSpec(const U16String& path) {
  auto* s = make<StringObject>(Kind::FileSpec, true);
  s->units = path;
  return s;
}

// File specifications count as text here, so the string procedures that look up their handles with
// this accept them as well.
StringObject* anyString(void* handle, const char* procedure) {
  return as<StringObject>(handle, procedure, {Kind::NarrowString, Kind::WideString, Kind::FileSpec});
}

}  // namespace standin
