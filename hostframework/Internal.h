// Internals of the host framework stand-in: the host object model with its
// registry of live objects (every handle is checked before use), the UTF-8 /
// UTF-16 codec and the table through which each file adds its procedures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hostframework/Control.h"

namespace standin {

using U16String = std::basic_string<unsigned short>;

// Every host object starts with the error-container part.
struct HostObject {
  explicit HostObject(Kind k) : kind(k) {}
  virtual ~HostObject() = default;
  Kind kind;
  bool counted = true;  // false for the stand-in's own permanent objects
  int32_t errNo = 0;
  int32_t canThrow = 0;
};

const char* kindName(Kind kind);

// A wrong handle is a bug in the caller: say which procedure got what, and stop.
[[noreturn]] void misuse(const char* procedure, const char* what);

// Live-object registry.
void track(HostObject* object);
void untrack(HostObject* object);  // the object is then deleted by the caller
// The live object behind handle, when its kind is one of kinds; null handle,
// dead handle or another kind: misuse().
HostObject* checked(void* handle, const char* procedure, std::initializer_list<Kind> kinds);

template <typename T>
T* as(void* handle, const char* procedure, std::initializer_list<Kind> kinds) {
  return static_cast<T*>(checked(handle, procedure, kinds));
}

template <typename T, typename... Args>
T* make(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  track(object);
  return object;
}

void destroy(HostObject* object);

// Text codec; invalid input becomes U+FFFD.
U16String utf16FromUtf8(const std::string& text);
std::string utf8FromUtf16(const U16String& text);
U16String u16FromC(const unsigned short* text);  // null: empty
std::string percentEncode(const std::string& bytes);

// Host strings, narrow or wide; a file specification is a wide string.
struct StringObject : HostObject {
  StringObject(Kind k, bool isWide) : HostObject(k), wide(isWide) {}
  bool wide;
  std::string narrow;
  U16String units;
  // Texts of the other width, remade only after a change.
  uint64_t version = 0;
  uint64_t narrowCacheVersion = ~0ull;
  uint64_t wideCacheVersion = ~0ull;
  std::string narrowCache;
  U16String wideCache;
  unsigned short scratchUnit = 0;
  char scratchChar = 0;

  void changed() { ++version; }
  std::string utf8() const { return wide ? utf8FromUtf16(units) : narrow; }
  U16String utf16() const { return wide ? units : utf16FromUtf8(narrow); }
  void setUtf8(const std::string& text) {
    if (wide)
      units = utf16FromUtf8(text);
    else
      narrow = text;
    changed();
  }
  void setUtf16(const U16String& text) {
    if (wide)
      units = text;
    else
      narrow = utf8FromUtf16(text);
    changed();
  }
};

StringObject* newNarrowString(const std::string& text);
StringObject* newWideString(const U16String& text);
StringObject* newFileSpec(const U16String& path);
// Any string-like object: narrow, wide or file specification.
StringObject* anyString(void* handle, const char* procedure);

// Error objects: the core errors live for ever; others die at zero references.
struct ErrorObject : HostObject {
  ErrorObject(std::string m, std::string c, int32_t i, bool isCore)
      : HostObject(Kind::Error), message(std::move(m)), component(std::move(c)), id(i), core(isCore) {}
  std::string message;
  std::string component;
  int32_t id;
  bool core;
  long references = 1;
};
ErrorObject* newError(const char* message, const char* component, int32_t id);

// The string atom of text with one reference for the caller; null when an
// injected failure is due.
void* newAtom(const char* text);
// The text of a live atom.
std::string atomText(void* atom, const char* procedure);

// One lookup-table entry.
struct Entry {
  const char* suite;
  const char* selector;
  const char* procType;
  void* address;
  void* original;
  bool hidden;
};
using Table = std::vector<Entry>;

template <typename Proc>
void addEntry(Table& table, const char* suite, const char* selector, const char* procType, Proc proc) {
  void* address = reinterpret_cast<void*>(proc);
  table.push_back(Entry{suite, selector, procType, address, address, false});
}

// The procedure type is the name of the HostAbi.h typedef the procedure
// converts to, so the table cannot disagree with the shared header.
#define STANDIN_ENTRY(table, suite, selector, Type, proc) ::standin::addEntry<Type>(table, suite, selector, #Type, proc)

// Procedures that no caller is expected to use: present so the suite
// resolves, but stop with a message when called.
[[noreturn]] void notImplemented(const char* suite, const char* selector);

void addFrameworkProcs(Table& table);  // QOR bootstrap, container, cache, memory
void addErrorProcs(Table& table);      // errors, atoms, error containers
void addStringProcs(Table& table);
void addFileSpecProcs(Table& table);
void addMultiStringProcs(Table& table);
void addParsedUrlProcs(Table& table);
void addMutexProcs(Table& table);

// Entry points of the framework procedures that act on the lookup table.
int32_t registerProcAddress(const char* suite, const char* selector, const char* procType, void* proc);
int32_t unregisterInterface(const char* suite);
volatile int32_t* unregisterCounterAddress();

}  // namespace standin
