// sUniString: buffers with capacity steps, copy on write, searching and
// editing, case mapping, line ends, and narrow conversions through the
// encoders.
#include "script/core/UniString.h"

#include <cstring>
#include <new>

#include "script/core/CharClasses.h"
#include "script/javascript/Encoder.h"

// Its refCount stays at 1 because copies and releases skip this buffer, so makePrivate leaves it
// alone. Its capacity of 0 makes setLength allocate for any n above 0, which keeps writes away
// from it.
sUniString::EmptyBuffer sUniString::emptyBuffer_ = {{0, 0, 1}, {0, 0, 0, 0}};
const sUniString sUniString::emptyString;

namespace {

// Units held by a buffer for length n, the terminator included: the
// smallest multiple of the step above n.
int64_t unitsFor(int32_t n) {
  // Integer division plus one leaves room for the terminator even when n is a multiple of the
  // step: n = 5 gives 8 units, n = 8 gives 16, n = 300 gives 512.
  int64_t step = n < 16 ? 8 : n < 256 ? 16 : n < 32768 ? 256 : 1024;
  return step * (n / step + 1);
}

// Room left over by a buffer before setLength reallocates it.
constexpr int32_t kMaxSpare = 2048;

}  // namespace

int32_t uniLength(const sUniChar* text) {
  if (!text) return 0;
  const sUniChar* p = text;
  while (*p) p++;
  return static_cast<int32_t>(p - text);
}

// ---- Buffers and sharing ----

sUniString::Buffer* sUniString::allocateBuffer(int32_t length) {
  // The count is 64-bit because the largest length rounds up to 2^31 units. The capacity, one
  // less, still fits an int32_t.
  int64_t count = unitsFor(length);
  Buffer* b =
      static_cast<Buffer*>(sBase::operator new(sizeof(Buffer) + sizeof(sUniChar) * static_cast<std::size_t>(count)));
  b->length = length;
  b->capacity = static_cast<int32_t>(count - 1);
  b->refCount = 1;
  // Only the terminator is written here; the units before it are uninitialised, and the caller has
  // to fill all of them.
  units(b)[length] = 0;
  return b;
}

void sUniString::release(Buffer* b) noexcept {
  if (b == sharedEmpty()) return;
  // The count is a plain integer without atomic steps, so strings that share a buffer must not be
  // copied or destroyed on several threads at once.
  if (--b->refCount == 0) sBase::operator delete(b);
}

bool sUniString::usesSharedEmpty() const { return buffer_ == sharedEmpty(); }

sUniString::sUniString(const sUniString& other) noexcept : sBase(), buffer_(other.buffer_) {
  if (buffer_ != sharedEmpty()) buffer_->refCount++;
}

// The reference moves over, so the count stays the same, and the source is left as a valid empty
// string.
sUniString::sUniString(sUniString&& other) noexcept : sBase(), buffer_(other.buffer_) { other.buffer_ = sharedEmpty(); }

// buffer_ must point at a valid buffer before assignChars runs, since that releases the old one.
sUniString::sUniString(const sUniChar* text, int32_t length) : buffer_(sharedEmpty()) { assignChars(text, length); }

sUniString::sUniString(const char* bytes, int32_t length, sEncoder* encoder) : buffer_(sharedEmpty()) {
  assignNarrow(bytes, length, encoder);
}

sUniString::~sUniString() { release(buffer_); }

sUniString& sUniString::operator=(const sUniString& other) noexcept {
  assign(other);
  return *this;
}

sUniString& sUniString::operator=(sUniString&& other) noexcept {
  // Without this test a self-move would release the buffer and then go on using it.
  if (this != &other) {
    release(buffer_);
    buffer_ = other.buffer_;
    other.buffer_ = sharedEmpty();
  }
  return *this;
}

sUniString& sUniString::operator=(const sUniChar* text) {
  assignChars(text);
  return *this;
}

void sUniString::assign(const sUniString& other) noexcept {
  // This covers self-assignment as well as two strings that already share a buffer; the count must
  // not change in either case.
  if (buffer_ == other.buffer_) return;
  Buffer* old = buffer_;
  buffer_ = other.buffer_;
  if (buffer_ != sharedEmpty()) buffer_->refCount++;
  release(old);
}

void sUniString::clear() noexcept {
  release(buffer_);
  buffer_ = sharedEmpty();
}

void sUniString::makePrivate() {
  if (buffer_->refCount < 2) return;
  // The allocation comes before the count is touched, so a throw leaves the string as it was. The
  // copy is sized from the length, so spare capacity of the shared buffer is not carried over.
  Buffer* copy = allocateBuffer(buffer_->length);
  std::memcpy(units(copy), units(buffer_), sizeof(sUniChar) * static_cast<std::size_t>(buffer_->length));
  // The count was at least 2, so it cannot reach zero here and the other holders keep the buffer.
  buffer_->refCount--;
  buffer_ = copy;
}

void sUniString::setLength(int32_t n) {
  if (n <= 0) {
    clear();
    return;
  }
  int32_t old = buffer_->length;
  // A shared buffer is replaced even when it is large enough, because the length and terminator
  // written below would show in the other holders. With capacity 4095, n = 2047 leaves 2048 spare
  // and keeps the buffer, while n = 2046 moves the text to a new one with capacity 2047.
  if (buffer_->refCount > 1 || buffer_->capacity < n || buffer_->capacity - n > kMaxSpare) {
    Buffer* fresh = allocateBuffer(n);
    int32_t kept = old < n ? old : n;
    std::memcpy(units(fresh), units(buffer_), sizeof(sUniChar) * static_cast<std::size_t>(kept));
    release(buffer_);
    buffer_ = fresh;
  }
  // New units are zero, so no caller can expose stale heap contents.
  if (n > old) std::memset(units(buffer_) + old, 0, sizeof(sUniChar) * static_cast<std::size_t>(n - old));
  // The buffer is private by now and is not the shared empty one, whose capacity of 0 is below
  // every n that gets this far.
  buffer_->length = n;
  units(buffer_)[n] = 0;
}

void sUniString::setCharAt(int32_t i, sUniChar unit) {
  // The range is tested before makePrivate, so a call that writes nothing does not cost a copy
  // either.
  if (i < 0 || i >= buffer_->length) return;
  makePrivate();
  units(buffer_)[i] = unit;
}

sUniChar* sUniString::writableChars() {
  // The pointer holds until the next change of the string. A string copied from this one
  // afterwards shares the buffer, so later writes through the pointer would show in both. For an
  // empty string it points into the shared empty buffer, where nothing may be written.
  makePrivate();
  return units(buffer_);
}

// ---- Comparing ----

bool sUniString::equals(const sUniString& other) const {
  if (buffer_ == other.buffer_) return true;
  return buffer_->length == other.buffer_->length &&
         std::memcmp(chars(), other.chars(), sizeof(sUniChar) * static_cast<std::size_t>(buffer_->length)) == 0;
}

bool sUniString::equals(const sUniChar* text) const { return compareChars(text) == 0; }

int32_t sUniString::compare(const sUniString& other) const {
  if (buffer_ == other.buffer_) return 0;
  const sUniChar* a = chars();
  const sUniChar* b = other.chars();
  // "ab" against "abc" gives n = 2; the units at index 2 are 0 and 'c', so the answer is -99.
  int32_t n = buffer_->length < other.buffer_->length ? buffer_->length : other.buffer_->length;
  // Index n is a terminator of the shorter text (or of both).
  for (int32_t i = 0; i <= n; i++)
    if (a[i] != b[i]) return static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
  return 0;
}

namespace {

// Compares the units of a string with a zero-terminated text, over at most
// `limit` units, optionally folding case.
int32_t compareUnits(const sUniChar* a, int32_t lengthA, const sUniChar* text, int64_t limit, bool fold) {
  static const sUniChar kNone[1] = {0};
  if (!text) text = kNone;
  // The limit is 64-bit so that compareChars can pass INT64_MAX for "no limit". The text is not
  // read beyond its terminator, since a zero there either differs from c1 or ends the loop below.
  for (int64_t i = 0; i < limit; i++) {
    int32_t c1 = i < lengthA ? a[i] : 0;
    int32_t c2 = text[i];
    if (fold) {
      c1 = uniToLower(static_cast<sUniChar>(c1));
      c2 = uniToLower(static_cast<sUniChar>(c2));
    }
    if (c1 != c2) return c1 - c2;
    // A string of the three units 'a', 0, 'b' against "a" matches at index 1, where both are zero,
    // yet has units left, so it compares greater and equals answers false.
    if (c2 == 0) return i < lengthA ? 1 : 0;  // the string goes on past a zero unit
  }
  return 0;
}

}  // namespace

int32_t sUniString::compareChars(const sUniChar* text) const {
  return compareUnits(chars(), length(), text, INT64_MAX, false);
}

int32_t sUniString::compareNoCase(const sUniChar* text) const {
  return compareUnits(chars(), length(), text, INT64_MAX, true);
}

int32_t sUniString::compareNoCaseN(const sUniChar* text, int32_t n) const {
  return n <= 0 ? 0 : compareUnits(chars(), length(), text, n, true);
}

// ---- Searching ----

int32_t sUniString::findChar(sUniChar unit, int32_t start, bool backward) const {
  int32_t n = length();
  const sUniChar* u = chars();
  // A negative start means 0 in both directions here, whereas findUnits takes it as the last
  // possible position when searching backward.
  if (start < 0) start = 0;
  if (start > n) start = n;
  if (!backward) {
    for (int32_t i = start; i < n; i++)
      if (u[i] == unit) return i;
    return -1;
  }
  // A start at the length steps back to the last unit: searching "abca" backward for 'a' from 4
  // gives 3, but from 0 it looks at index 0 alone.
  for (int32_t i = start < n ? start : n - 1; i >= 0; i--)
    if (u[i] == unit) return i;
  return -1;
}

namespace {

int32_t findUnits(const sUniChar* u, int32_t n, const sUniChar* p, int32_t m, int32_t start, bool backward) {
  if (!backward) {
    // n - m is the last index where the pattern still fits: 5 units and a pattern of 2 give 3. An
    // empty pattern matches at once, at start itself, as long as start is not past the end.
    if (n - m < start) return -1;
    if (start < 0) start = 0;
    for (int32_t i = start; i <= n - m; i++)
      if (std::memcmp(u + i, p, sizeof(sUniChar) * static_cast<std::size_t>(m)) == 0) return i;
    return -1;
  }
  if (n - m < 0) return -1;
  if (start < 0 || start > n - m) start = n - m;
  for (int32_t i = start; i >= 0; i--)
    if (std::memcmp(u + i, p, sizeof(sUniChar) * static_cast<std::size_t>(m)) == 0) return i;
  return -1;
}

}  // namespace

int32_t sUniString::findString(const sUniString& pattern, int32_t start, bool backward) const {
  return findUnits(chars(), length(), pattern.chars(), pattern.length(), start, backward);
}

int32_t sUniString::findChars(const sUniChar* text, int32_t start, bool backward) const {
  int32_t m = uniLength(text);
  // This 0 does not mean a match, so replaceFirst and takeToken test for an empty text themselves
  // before they use the index.
  if (m == 0) return 0;
  return findUnits(chars(), length(), text, m, start, backward);
}

sUniString sUniString::substring(int32_t start, int32_t count) const {
  int32_t n = length();
  if (start < 0) start = 0;
  if (start >= n) return sUniString();
  // Comparing with n - start rather than adding start and count avoids overflow for a huge count.
  if (count < 0 || count > n - start) count = n - start;
  // The whole text is returned by sharing the buffer, without copying units.
  if (start == 0 && count == n) return *this;
  return sUniString(chars() + start, count);
}

// ---- Editing ----

void sUniString::replaceRange(int32_t start, int32_t count, const sUniChar* text, int32_t length) {
  // A text inside this string's own buffer is copied first, since the
  // buffer may move or change under it.
  const sUniChar* own = units(buffer_);
  // Callers must pass a range that lies within the text, as nothing below clamps it. The copy has
  // a buffer of its own, so the inner call does not take this branch again.
  if (text && length > 0 && text >= own && text <= own + buffer_->capacity) {
    sUniString copy(text, length);
    replaceRange(start, count, copy.chars(), length);
    return;
  }
  int32_t old = buffer_->length;
  // The new length is worked out in 64 bits, and a length too large throws before anything has
  // changed.
  int64_t grown = static_cast<int64_t>(old) - count + length;
  if (grown > INT32_MAX - 2048) throw std::bad_alloc();
  int32_t fresh = static_cast<int32_t>(grown);
  int32_t tail = old - start - count;
  if (fresh == 0) {
    clear();
    return;
  }
  // When growing, the buffer is enlarged first so that the tail has room to move right. Putting
  // "XYZ" over the 2 units at index 1 of "abcdef" gives length 7, moves "def" from 3 to 4 and ends
  // as "aXYZdef".
  if (length > count) {
    setLength(fresh);
    sUniChar* u = units(buffer_);
    std::memmove(u + start + length, u + start + count, sizeof(sUniChar) * static_cast<std::size_t>(tail));
  } else {
    // When shrinking, the tail must move left before setLength cuts it off, and the buffer must be
    // private before the move, or other holders would see it change.
    makePrivate();
    sUniChar* u = units(buffer_);
    std::memmove(u + start + length, u + start + count, sizeof(sUniChar) * static_cast<std::size_t>(tail));
    setLength(fresh);
  }
  // erase passes a null text with length 0, which must not reach memcpy.
  if (length > 0) std::memcpy(units(buffer_) + start, text, sizeof(sUniChar) * static_cast<std::size_t>(length));
}

void sUniString::assignChar(sUniChar unit) {
  if (unit == 0) {
    clear();
    return;
  }
  assignChars(&unit, 1);
}

void sUniString::assignChars(const sUniChar* text, int32_t length) {
  if (length < 0) length = uniLength(text);
  if (!text || length == 0) {
    clear();
    return;
  }
  // The new buffer is filled before the old one is released, so text may point into this string.
  // Zero units inside an explicit length are kept.
  Buffer* fresh = allocateBuffer(length);
  std::memcpy(units(fresh), text, sizeof(sUniChar) * static_cast<std::size_t>(length));
  release(buffer_);
  buffer_ = fresh;
}

void sUniString::appendChar(sUniChar unit) { replaceRange(length(), 0, &unit, 1); }

void sUniString::appendChars(const sUniChar* text) {
  if (text && *text) replaceRange(length(), 0, text, uniLength(text));
}

void sUniString::appendCharsN(const sUniChar* text, int32_t n) {
  if (text && n > 0) replaceRange(length(), 0, text, n);
}

void sUniString::appendString(const sUniString& other) {
  // An empty string takes over the other's buffer, so no units are copied.
  if (isEmpty()) {
    assign(other);
    return;
  }
  if (!other.isEmpty()) {
    // The extra reference also keeps the units alive while this string's buffer is replaced.
    sUniString keep(other);  // other may be this string
    replaceRange(length(), 0, keep.chars(), keep.length());
  }
}

namespace {

int32_t clampIndex(int32_t index, int32_t length) { return index < 0 ? 0 : index > length ? length : index; }

}  // namespace

void sUniString::insertChar(sUniChar unit, int32_t index) { replaceRange(clampIndex(index, length()), 0, &unit, 1); }

void sUniString::insertChars(const sUniChar* text, int32_t index) {
  int32_t m = uniLength(text);
  if (m > 0) replaceRange(clampIndex(index, length()), 0, text, m);
}

void sUniString::insertString(const sUniString& other, int32_t index) {
  if (other.isEmpty()) return;
  sUniString keep(other);
  replaceRange(clampIndex(index, length()), 0, keep.chars(), keep.length());
}

void sUniString::erase(int32_t start, int32_t count) {
  int32_t n = length();
  if (start < 0) start = n;
  if (count < 0 || count > n - start) count = n - start;
  if (start == 0 && count == n) {
    clear();
    return;
  }
  // A start past the end has made count negative above (start 9 in 5 units gives -4); returning
  // here keeps such values from replaceRange.
  if (start >= n || count == 0) return;
  replaceRange(start, count, nullptr, 0);
}

int32_t sUniString::replaceChar(sUniChar unit, sUniChar replacement, int32_t start) {
  int32_t replaced = 0;
  if (start < 0) start = 0;
  for (int32_t i = start; i < length(); i++)
    if (chars()[i] == unit) {
      // The buffer is made private at the first hit, so a search without hits keeps it shared.
      // chars() is read anew on each pass because this call can move the units.
      if (replaced == 0) makePrivate();
      units(buffer_)[i] = replacement;
      replaced++;
    }
  return replaced;
}

int32_t sUniString::replaceAll(const sUniChar* text, const sUniChar* replacement, int32_t start) {
  int32_t m = uniLength(text);
  // An empty pattern would match at every position and the loop below would not end with an empty
  // replacement.
  if (m == 0) return 0;
  sUniString with(replacement);  // a private copy: replacement may point into this string
  sUniString pattern(text);
  int32_t replaced = 0;
  int32_t at = start < 0 ? 0 : start;
  while ((at = findString(pattern, at, false)) >= 0) {
    replaceRange(at, m, with.chars(), with.length());
    // Going on after the inserted text keeps it from being searched again: replacing "a" with "aa"
    // in "aa" ends at "aaaa" with 2 replacements.
    at += with.length();
    replaced++;
  }
  return replaced;
}

int32_t sUniString::replaceFirst(const sUniChar* text, const sUniChar* replacement, int32_t start) {
  int32_t m = uniLength(text);
  if (m == 0) return -1;
  sUniString with(replacement);
  // The text is not read after this search, so unlike the replacement it needs no copy even when
  // it points into this string.
  int32_t at = findChars(text, start < 0 ? 0 : start, false);
  if (at >= 0) replaceRange(at, m, with.chars(), with.length());
  return at;
}

void sUniString::trim() {
  int32_t n = length();
  const sUniChar* u = chars();
  int32_t first = 0;
  while (first < n && u[first] <= 0x20) first++;
  // A text of nothing but such units is left to the second loop, which reaches end 0 and clears
  // it.
  if (first > 0 && first < n) erase(0, first);
  // erase may have moved the units, so length and pointer are fetched again.
  n = length();
  u = chars();
  int32_t end = n;
  while (end > 0 && u[end - 1] <= 0x20) end--;
  if (end < n) erase(end, -1);
}

sUniString sUniString::takeToken(sUniChar separator) { return takeTokenAt(findChar(separator, 0, false), 1); }

sUniString sUniString::takeToken(const sUniChar* separator) {
  int32_t m = uniLength(separator);
  // An empty separator counts as not found, so the whole text is taken.
  return takeTokenAt(m == 0 ? -1 : findChars(separator, 0, false), m);
}

// The text before a separator of `width` units found at `at` (the whole text
// when -1), trimmed; the text and the separator leave this string.
sUniString sUniString::takeTokenAt(int32_t at, int32_t width) {
  sUniString token;
  if (at < 0) {
    token = *this;
    clear();
  } else {
    token = substring(0, at);
    // The rest is not trimmed: taking a token at '=' from "key = 5" returns "key" and leaves " 5".
    erase(0, at + width);
  }
  token.trim();
  return token;
}

namespace {

template <typename Map>
bool mapUnits(sUniString& s, Map map) {
  bool changed = false;
  sUniChar* u = nullptr;
  for (int32_t i = 0; i < s.length(); i++) {
    sUniChar c = s.chars()[i];
    sUniChar m = map(c);
    if (m == c) continue;
    // Writable units are fetched at the first change, so text that is already mapped keeps its
    // shared buffer. The pointer stays good because mapping is unit for unit and never alters the
    // length.
    if (!u) u = s.writableChars();
    u[i] = m;
    changed = true;
  }
  return changed;
}

}  // namespace

bool sUniString::toLowerCase() { return mapUnits(*this, uniToLower); }
bool sUniString::toUpperCase() { return mapUnits(*this, uniToUpper); }

int32_t sUniString::convertLineEnds(int32_t mode) {
  if (mode == 0) mode = 3;  // the platform's native line ends: LF
  const sUniChar* u = chars();
  int32_t n = length();
  sUniString out;
  int32_t ends = 0;
  bool changed = false;
  int32_t copied = 0;  // units of u already in out
  auto flush = [&](int32_t upTo) {
    if (upTo > copied) out.appendCharsN(u + copied, upTo - copied);
  };
  for (int32_t i = 0; i < n; i++) {
    sUniChar c = u[i];
    if (c != '\r' && c != '\n') continue;
    ends++;
    // CR LF counts as one line end, while LF CR counts as two.
    bool pair = c == '\r' && i + 1 < n && u[i + 1] == '\n';
    const sUniChar* wanted = nullptr;
    if (mode == 1)
      wanted = u"\r\n";
    else if (mode == 2)
      wanted = u"\r";
    else if (mode == 3)
      wanted = u"\n";
    int32_t seen = pair ? 2 : 1;
    // A mode outside 0 to 3 changes nothing and just counts.
    if (!wanted) {
      i += seen - 1;
      continue;
    }
    int32_t wantedLength = uniLength(wanted);
    // A line end already in the wanted form stays in the pending run. Converting "a\r\nb\n" to LF
    // flushes "a", adds "\n", sets copied to 3, and the final flush adds "b\n"; the answer is 2.
    bool same = wantedLength == seen && std::memcmp(u + i, wanted, sizeof(sUniChar) * seen) == 0;
    if (!same) {
      flush(i);
      out.appendChars(wanted);
      copied = i + seen;
      changed = true;
    }
    i += seen - 1;
  }
  if (changed) {
    flush(n);
    assign(out);
  }
  return ends;
}

// ---- Narrow text ----

namespace {

// This counts units when decoding and bytes when encoding.
constexpr int32_t kPiece = 2048;

sEncoder* encoderOrSystem(sEncoder* encoder) { return encoder ? encoder : systemEncoder(); }

}  // namespace

void sUniString::assignNarrow(const char* bytes, int32_t length, sEncoder* encoder) {
  if (!bytes) {
    clear();
    return;
  }
  if (length < 0) length = static_cast<int32_t>(std::strlen(bytes));
  if (length == 0) {
    clear();
    return;
  }
  sEncoder* e = encoderOrSystem(encoder);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
  // Decoding goes into a separate string, so an exception on the way leaves this one unchanged.
  sUniString result;
  int32_t known = e->decodedLength(in, length);
  if (known >= 0) {
    if (known > 0) {
      result.setLength(known);
      e->decode(in, length, result.writableChars(), known, false);
      // The encoder reports its output through its own fields; clamping keeps the length within
      // the room it was given.
      int32_t produced = e->produced < 0 ? 0 : e->produced > known ? known : e->produced;
      result.setLength(produced);
    }
  } else {
    sUniChar scratch[kPiece];
    int32_t done = 0;
    bool continued = false;
    while (done < length) {
      e->decode(in + done, length - done, scratch, kPiece, continued);
      continued = true;
      int32_t produced = e->produced < 0 ? 0 : e->produced > kPiece ? kPiece : e->produced;
      result.appendCharsN(scratch, produced);
      // Without progress the loop would never end, so the remaining input is dropped after the
      // units already produced were added.
      if (e->consumed <= 0) break;
      done += e->consumed;
    }
  }
  assign(result);
}

std::string sUniString::toNarrow(sEncoder* encoder) const {
  std::string out;
  int32_t n = length();
  if (n == 0) return out;
  sEncoder* e = encoderOrSystem(encoder);
  int32_t known = e->encodedLength(chars(), n);
  if (known >= 0) {
    if (known > 0) {
      out.resize(static_cast<std::size_t>(known));
      e->encode(chars(), n, reinterpret_cast<uint8_t*>(&out[0]), known, false);
      // The first resize was to the announced length; the string is then cut to what was really
      // written.
      int32_t produced = e->produced < 0 ? 0 : e->produced > known ? known : e->produced;
      out.resize(static_cast<std::size_t>(produced));
    }
    return out;
  }
  uint8_t scratch[kPiece];
  int32_t done = 0;
  bool continued = false;
  while (done < n) {
    e->encode(chars() + done, n - done, scratch, kPiece, continued);
    continued = true;
    int32_t produced = e->produced < 0 ? 0 : e->produced > kPiece ? kPiece : e->produced;
    out.append(reinterpret_cast<const char*>(scratch), static_cast<std::size_t>(produced));
    // As in assignNarrow, an encoder that consumes nothing ends the loop, and the bytes so far are
    // returned.
    if (e->consumed <= 0) break;
    done += e->consumed;
  }
  return out;
}

// ---- Concatenation ----

sUniString operator+(const sUniString& left, const sUniString& right) {
  // The copy shares left's buffer until the append needs its own; with an empty operand on either
  // side the result simply shares the other's buffer.
  sUniString s(left);
  s.appendString(right);
  return s;
}

sUniString operator+(const sUniString& left, const sUniChar* right) {
  sUniString s(left);
  s.appendChars(right);
  return s;
}
