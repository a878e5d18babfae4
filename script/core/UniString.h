// sUniString, the engine's reference-counted copy-on-write string of UTF-16
// units, with its printf-style formatter and its conversions to and from
// narrow text through the encoders.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "script/core/Base.h"

class sEncoder;
class sUniString;

// One argument of sUniString::format, tagged with its kind so that each
// directive reads what was really passed (no C varargs).
class sFormatArg {
 public:
  enum Kind { kNone, kSigned, kUnsigned, kDouble, kNarrow, kWide, kString, kPointer };

  sFormatArg() = default;
  template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
  sFormatArg(T value) {  // NOLINT: implicit on purpose
    if (std::is_signed<T>::value) {
      kind = kSigned;
      integer = static_cast<int64_t>(value);
    } else {
      kind = kUnsigned;
      integer = static_cast<int64_t>(static_cast<uint64_t>(value));
    }
  }
  template <typename T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
  sFormatArg(T value) : kind(kSigned), integer(static_cast<int64_t>(value)) {}
  sFormatArg(double value) : kind(kDouble), number(value) {}
  sFormatArg(float value) : kind(kDouble), number(value) {}
  sFormatArg(const char* text) : kind(kNarrow), narrow(text) {}
  sFormatArg(const sUniChar* text) : kind(kWide), wide(text) {}
  sFormatArg(const sUniString& text) : kind(kString), string(&text) {}
  sFormatArg(const void* pointer) : kind(kPointer), pointer(pointer) {}
  sFormatArg(std::nullptr_t) : kind(kPointer) {}

  Kind kind = kNone;
  int64_t integer = 0;
  double number = 0;
  const char* narrow = nullptr;
  const sUniChar* wide = nullptr;
  const sUniString* string = nullptr;
  const void* pointer = nullptr;
};

class sUniString : public sBase {
 public:
  // The process-wide empty string; it shares the static empty buffer.
  static const sUniString emptyString;

  constexpr sUniString() noexcept : buffer_(&emptyBuffer_.header) {}
  sUniString(const sUniString& other) noexcept;
  sUniString(sUniString&& other) noexcept;
  // `length` -1: up to the terminator; a null or empty text gives "".
  sUniString(const sUniChar* text, int32_t length = -1);
  // Narrow text decoded by `encoder` (null: the system encoder); `length`
  // -1: up to the zero byte.
  explicit sUniString(const char* bytes, int32_t length = -1, sEncoder* encoder = nullptr);
  ~sUniString() override;

  sUniString& operator=(const sUniString& other) noexcept;
  sUniString& operator=(sUniString&& other) noexcept;
  sUniString& operator=(const sUniChar* text);

  // Shares other's buffer.
  void assign(const sUniString& other) noexcept;
  // Back to the shared empty buffer.
  void clear() noexcept;

  // ---- Reading ----
  int32_t length() const { return buffer_->length; }
  bool isEmpty() const { return buffer_->length == 0; }
  // The units, always zero-terminated at length().
  const sUniChar* chars() const { return units(buffer_); }
  // Unit i, or 0 when i is out of range.
  sUniChar charAt(int32_t i) const { return i >= 0 && i < buffer_->length ? units(buffer_)[i] : sUniChar(0); }
  // Writes unit i (copying a shared buffer first); out of range does nothing.
  void setCharAt(int32_t i, sUniChar unit);
  // The units for writing (the buffer is made private first); callers stay
  // within length().
  sUniChar* writableChars();

  // Same buffer, or equal length and equal units.
  bool equals(const sUniString& other) const;
  bool equals(const sUniChar* text) const;
  // 0 for the same buffer, else the difference of the first differing units
  // (a missing unit counts as 0).
  int32_t compare(const sUniString& other) const;
  // The same against a zero-terminated text (null counts as "").
  int32_t compareChars(const sUniChar* text) const;
  // As compareChars, each unit first mapped by uniToLower.
  int32_t compareNoCase(const sUniChar* text) const;
  // As compareNoCase over at most n units.
  int32_t compareNoCaseN(const sUniChar* text, int32_t n) const;

  // An index or -1.
  int32_t findChar(sUniChar unit, int32_t start = 0, bool backward = false) const;
  int32_t findString(const sUniString& pattern, int32_t start = 0, bool backward = false) const;
  // 0 for a null or empty text.
  int32_t findChars(const sUniChar* text, int32_t start = 0, bool backward = false) const;
  // `count` < 0: to the end; both clamped to the text.
  sUniString substring(int32_t start, int32_t count = -1) const;

  // The share count of the buffer (always 1 for the shared empty buffer,
  // which is never counted nor freed); for tests and diagnostics.
  int32_t shareCount() const { return buffer_->refCount; }
  // Room of the buffer in units, not counting the terminator.
  int32_t capacity() const { return buffer_->capacity; }
  bool sharesBufferWith(const sUniString& other) const { return buffer_ == other.buffer_; }
  bool usesSharedEmpty() const;

  // ---- Changing ----
  // n <= 0: the shared empty buffer. New units are zero.
  void setLength(int32_t n);
  // Unit 0 gives "".
  void assignChar(sUniChar unit);
  void assignChars(const sUniChar* text, int32_t length = -1);
  // Null bytes give ""; `length` -1 means up to the zero byte; null
  // encoder: the system encoder.
  void assignNarrow(const char* bytes, int32_t length = -1, sEncoder* encoder = nullptr);
  void appendChar(sUniChar unit);
  // Ignored when null or empty.
  void appendChars(const sUniChar* text);
  void appendCharsN(const sUniChar* text, int32_t n);
  void appendString(const sUniString& other);
  // An index past the end appends; a negative index inserts at 0.
  void insertChar(sUniChar unit, int32_t index);
  void insertChars(const sUniChar* text, int32_t index);
  void insertString(const sUniString& other, int32_t index);
  // start < 0 means the length (nothing); count < 0 or past the end: to the
  // end.
  void erase(int32_t start, int32_t count = -1);
  // The number of replacements.
  int32_t replaceChar(sUniChar unit, sUniChar replacement, int32_t start = 0);
  int32_t replaceAll(const sUniChar* text, const sUniChar* replacement, int32_t start = 0);
  // The index of the replaced text, or -1.
  int32_t replaceFirst(const sUniChar* text, const sUniChar* replacement, int32_t start = 0);
  // Removes leading and trailing units <= 0x20.
  void trim();
  // Removes and returns the text before the first separator (all of it when
  // there is none; the separator is removed too), trimmed.
  sUniString takeToken(sUniChar separator);
  sUniString takeToken(const sUniChar* separator);
  // The engine's case mapping; true when anything changed.
  bool toLowerCase();
  bool toUpperCase();
  // Mode 0: the platform's (LF here), 1: CR LF, 2: CR, 3: LF. Answers the
  // number of line ends seen.
  int32_t convertLineEnds(int32_t mode);

  // printf-style formatting into this string (emptied first). Directives:
  // %[-][+][0][width|*][.precision|*][l|L|h|H]conversion with the
  // conversions c C s S d D u U x X o O b B p P e E f g G; see Format.cpp.
  template <typename... Args>
  sUniString& format(const sUniChar* pattern, const Args&... args) {
    const sFormatArg list[] = {sFormatArg(), sFormatArg(args)...};
    return formatArgs(pattern, list + 1, static_cast<int32_t>(sizeof...(Args)));
  }
  sUniString& formatArgs(const sUniChar* pattern, const sFormatArg* args, int32_t count);

  // ---- Narrow text ----
  // The text encoded by `encoder` (null: the system encoder): in one call
  // when the encoder tells the length, else in 2048-byte pieces.
  std::string toNarrow(sEncoder* encoder = nullptr) const;

 private:
  sUniString takeTokenAt(int32_t at, int32_t width);

  struct Buffer {
    int32_t length;
    int32_t capacity;
    int32_t refCount;
  };
  static sUniChar* units(Buffer* b) { return reinterpret_cast<sUniChar*>(b + 1); }
  static const sUniChar* units(const Buffer* b) { return reinterpret_cast<const sUniChar*>(b + 1); }
  // The one empty buffer of every empty string; never written, never freed.
  struct EmptyBuffer {
    Buffer header;
    sUniChar zero[4];
  };
  static EmptyBuffer emptyBuffer_;
  static Buffer* allocateBuffer(int32_t length);
  static Buffer* sharedEmpty() { return &emptyBuffer_.header; }
  static void release(Buffer* b) noexcept;
  void makePrivate();
  void replaceRange(int32_t start, int32_t count, const sUniChar* text, int32_t length);

  Buffer* buffer_;
};

sUniString operator+(const sUniString& left, const sUniString& right);
sUniString operator+(const sUniString& left, const sUniChar* right);
inline bool operator==(const sUniString& a, const sUniString& b) { return a.equals(b); }
inline bool operator!=(const sUniString& a, const sUniString& b) { return !a.equals(b); }

// The length of a zero-terminated UTF-16 text (0 for null).
int32_t uniLength(const sUniChar* text);
