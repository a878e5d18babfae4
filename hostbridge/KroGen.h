// Value types over host framework objects: strings (narrow and UTF-16), file
// specifications, byte buffers, parsed URLs and mutexes. Each forwards every
// operation to one procedure of its host suite, passing the host handle first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostbridge/QORExceptions.h"
#include "platform/Export.h"

namespace vantrel {
namespace kro {
namespace gen {

// Opaque handle of a host object.
using HostHandle = void*;

// "Not found" / "to the end" position of the string operations.
constexpr std::size_t kNPos = static_cast<std::size_t>(-1);

// Empty base of the string and file spec wrappers: the operations
// every host object has through "ErrorContainerInterface".
class VEXLINK_EXPORT ErrorContainer {
 public:
  // Sets whether the host object may throw ("ErrorContainerSetCanThrow").
  static void SetCanThrow(HostHandle handle, int32_t flag);
  // The error number the host recorded on the object, 0 for none
  // ("ErrorContainerGetErrNo").
  static int32_t GetErrNo(HostHandle handle);
  // Forgets the recorded error number ("ErrorContainerClearErrNo").
  static void ClearErrNo(HostHandle handle);

 protected:
  // Throws TYQException "Init failed" when "ErrorContainerInterface" cannot be had.
  static void EnsureSuite();
};

template <typename T>
class String;
template <typename T>
class FileSpecPlus;

// A host string of "GenStringInterface". T is char (narrow text in the local
// code page) or unsigned short (UTF-16 units). An owning wrapper deletes its
// handle; a borrowing one leaves the host string alive. Copies are host copies.
template <typename T>
class VEXLINK_EXPORT String : public ErrorContainer {
 public:
  // Tag of the constructor that takes over a handle the host just made.
  struct AdoptHandle {};

  // An empty owning string ("NewStringBlank").
  String();
  // copy: a host copy of handle (an empty string when handle is null),
  // owned; otherwise handle is borrowed.
  String(HostHandle handle, bool copy);
  // Owning string of the text ("NewStringCharS" / "NewStringWideS"); null
  // text gives an empty string.
  explicit String(const T* text);
  // Takes over handle: owned, no copy made.
  String(AdoptHandle, HostHandle handle);
  String(const String& other);             // "NewStringCopy", owned
  String& operator=(const String& other);  // "StringAssignRHS" (a host copy of the text)
  virtual ~String();                       // "DeleteString" when owned

  HostHandle Handle() const { return handle_; }
  bool Owns() const { return owns_; }

  const char* CStr() const;             // narrow text, valid while the string lives unchanged
  const unsigned short* CStrW() const;  // UTF-16 text, same validity
  std::size_t Length() const;           // in units of T
  bool Empty() const;

  // Unit i: a reference into the host string ("StringAt"/"StringAtW") or a
  // copy ("StringAtConst"/"StringAtConstW").
  T& At(std::size_t i);
  T AtConst(std::size_t i) const;

  void AssignCharS(const char* text);                               // "StringAssignCharS"
  void AssignWideS(const unsigned short* text);                     // "StringAssignWideS"
  void Append(const T* text);                                       // "StringOperatorPlusEqualsCharS"/"...WideS"
  void Append(const String& other);                                 // "StringOperatorPlusEqualsRHS"
  void Erase(std::size_t position = 0, std::size_t count = kNPos);  // (0, kNPos) empties

  // Position of text at or after position, kNPos when absent
  // ("StringFindCharSP"/"StringFindWideSP").
  std::size_t Find(const T* text, std::size_t position = 0) const;
  // Owning copy of [position, position + count) ("StringSubStr").
  String SubStr(std::size_t position = 0, std::size_t count = kNPos) const;
  bool operator==(const String& other) const;  // "StringEqualsEquals"
  bool operator!=(const String& other) const { return !(*this == other); }

  String<char> ConvertToLocal() const;            // local code page text, owned
  String<char> ConvertToUTF8() const;             // UTF-8 text, owned
  String<unsigned short> ConvertToUTF16() const;  // UTF-16 text, owned

 protected:
  // For derived wrappers whose handle is another kind of host object: takes
  // handle as is (owned or borrowed), without calling the host.
  String(HostHandle handle, bool owns, AdoptHandle);

  HostHandle handle_ = nullptr;
  bool owns_ = false;
};

// A host file spec of "GenFileSpecPlusInterface". The host's file spec is
// also a UTF-16 host string, so every String operation
// applies to it.
template <typename T>
class VEXLINK_EXPORT FileSpecPlus : public String<T> {
 public:
  // An empty (null) file spec, owned ("NewFileSpecPlus").
  FileSpecPlus();
  // From a path in the local code page ("NewFileSpecPlusCharS"); null path
  // gives an empty file spec. flag is passed to the host as is.
  FileSpecPlus(const char* path, int flag);
  // From a UTF-16 path ("NewFileSpecPlusWideS"); null path: empty.
  explicit FileSpecPlus(const unsigned short* path);
  // From a wide (UTF-32) path, converted to UTF-16; null path: empty.
  explicit FileSpecPlus(const wchar_t* path);
  // copy: a host copy ("NewFileSpecPlusInternal"; null handle: empty), owned;
  // otherwise handle is borrowed.
  FileSpecPlus(HostHandle handle, bool copy);
  FileSpecPlus(const FileSpecPlus& other);  // "NewFileSpecPlusWideRHS", owned
  // Takes other's ownership: a host copy when other owns, else other's handle.
  FileSpecPlus& operator=(const FileSpecPlus& other);
  ~FileSpecPlus() override;  // "DeleteFileSpecPlus" when owned

  bool IsNull() const;                      // "FileSpecPlusIsNull"
  String<char> GetHFSPath() const;          // the native path, owned ("FileSpecPlusGetHFSPath")
  unsigned short GetDelimiterWide() const;  // "FileSpecPlusGetDelimiterWide"
  char GetDelimiterChar() const;            // "FileSpecPlusGetDelimiterChar"

 protected:
  // Throws TYQException "Init failed" when "GenFileSpecPlusInterface" cannot be had.
  static void EnsureSuite();
};

// A host byte buffer of "MultiStringInterface": a list of blocks.
class VEXLINK_EXPORT MultiString {
 public:
  // An empty buffer; n is the host's minimum copied block size (0: default).
  explicit MultiString(std::size_t n = 0);
  // A buffer holding a copy of the bytes ("NewMultiStringBuffer"); null data
  // gives an empty buffer.
  MultiString(const void* data, std::size_t length, std::size_t n);
  MultiString(const MultiString& other);             // "NewMultiStringCopy"
  MultiString& operator=(const MultiString& other);  // "MultiStringOperatorEquals"
  ~MultiString();                                    // "DeleteMultiString"

  HostHandle Handle() const { return handle_; }

  void Append(const MultiString& other);  // copies other's bytes
  void AppendCopyOfBuffer(const void* bytes, std::size_t length);
  void AppendCopyOfCharS(const char* text);  // the bytes before the NUL
  // The host takes the bytes and calls deleter(bytes) when it drops them.
  void AppendAndTakeBuffer(void* bytes, std::size_t length, void (*deleter)(void*));
  std::size_t Length() const;
  bool Empty() const;
  const char* Peek() const;       // the first block's bytes; null when empty
  std::size_t TopLength() const;  // the first block's length
  void Pop();                     // drops the first block
  void Compact();                 // joins all blocks into one
  void Clear();
  // Copies bytes [from, to) into buffer; answers the count copied.
  std::size_t Subset(std::size_t from, std::size_t to, void* buffer) const;
  void SetMinimumCopiedBlockSize(std::size_t n);

 private:
  static void EnsureSuite();
  HostHandle handle_ = nullptr;
};

// A URL parsed by the host ("ParsedUrlInterface"). Not copyable.
class VEXLINK_EXPORT ParsedUrl {
 public:
  // "NewParsedUrlCharS"(url); a null url makes an empty URL ("NewParsedUrl").
  explicit ParsedUrl(const char* url);
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;
  ~ParsedUrl();  // "DeleteParsedUrl"

  HostHandle Handle() const { return handle_; }

  bool Initialized() const;  // a non-empty URL was parsed
  const char* WholeURL() const;
  const char* User() const;
  const char* Password() const;
  const char* Protocol() const;  // scheme as written, "" when none
  const char* Host() const;
  const char* PortStr() const;  // explicit port digits, "" when none
  int32_t Port() const;         // explicit port, else the scheme's default, else 0
  const char* Path() const;

 private:
  static void EnsureSuite();
  HostHandle handle_ = nullptr;
};

// A host mutex ("MutexInterface"), re-entrant. Not copyable.
class VEXLINK_EXPORT Mutex {
 public:
  explicit Mutex(int32_t initiallyOwned = 0);  // "NewMutex"
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex();  // "DeleteMutex"

  HostHandle Handle() const { return handle_; }

  // Waits for the mutex, timeoutMs -1 without limit; the host's answer
  // (0 when acquired).
  int32_t Wait(int32_t timeoutMs = -1);
  // Releases one level ("MutexRelease"); the host's answer (0 on success).
  int32_t Release();

 private:
  static void EnsureSuite();
  HostHandle handle_ = nullptr;
};

extern template class String<char>;
extern template class String<unsigned short>;
extern template class FileSpecPlus<unsigned short>;

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
