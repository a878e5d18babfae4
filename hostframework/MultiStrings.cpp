// The stand-in's "MultiStringInterface": a byte buffer is a list of blocks,
// each copied (owned here) or taken (dropped through its deleter) or
// referenced. Copies join the last copied block while it is shorter than the
// buffer's minimum copied block size; a compacted buffer is one copied block
// followed by a NUL byte that the length does not count.
#include <cstring>
#include <deque>
#include <ostream>

#include "hostframework/Internal.h"

namespace standin {

namespace {

// Implements a byte buffer as a queue of blocks, so that data can be appended without joining it
// and consumed from the front. The exported functions check the handle through buffer and then
// work on a BufferObject, which keeps the blocks and their total length in step. Appending goes
// through appendCopy or appendOutside; reading uses peek, topLength and pop, or subset and
// streamOut across block boundaries. Blocks do not release outside memory by themselves, so code
// that removes one must call drop first.
constexpr const char* kSuite = "MultiStringInterface";

struct Block {
  bool copy = true;
  std::string copied;       // keeps a NUL after the bytes
  char* outside = nullptr;  // taken or referenced bytes
  std::size_t outsideLength = 0;
  // Null for referenced bytes, which drop then leaves alone.
  QORBlockDeleter deleter = nullptr;

  // A NUL after the last byte is certain for copied blocks only; outside bytes need not have one,
  // so use size().
  const char* data() const { return copy ? copied.c_str() : outside; }
  std::size_t size() const { return copy ? copied.size() : outsideLength; }
  // Clears the pointer and deleter so that a second call does nothing. It leaves outsideLength, so
  // the block should be removed right afterwards.
  void drop() {
    if (!copy && deleter != nullptr && outside != nullptr) deleter(outside);
    outside = nullptr;
    deleter = nullptr;
  }
};

struct BufferObject : HostObject {
  explicit BufferObject(std::size_t minimum) : HostObject(Kind::MultiString), minimumBlock(minimum) {}
  // Runs the deleters of taken blocks when the object is deleted; HostObject's virtual destructor
  // makes this work through a base pointer.
  ~BufferObject() override { clear(); }

  std::deque<Block> blocks;
  std::size_t minimumBlock;
  // Must equal the sum of the block sizes; code that adds or removes a block has to adjust it as
  // well.
  std::size_t length = 0;

  void clear() {
    for (Block& b : blocks) b.drop();
    blocks.clear();
    length = 0;
  }
  // The size test looks at the block before the append, so a block may grow past the minimum. With
  // a minimum of 8, a 5-byte block takes 10 more bytes and becomes 15, and the next copy starts a
  // new block. With a minimum of 0 no copies are joined. Zero bytes add no block.
  void appendCopy(const void* bytes, std::size_t n) {
    if (n == 0) return;
    if (!blocks.empty() && blocks.back().copy && blocks.back().copied.size() < minimumBlock) {
      blocks.back().copied.append(static_cast<const char*>(bytes), n);
    } else {
      Block b;
      b.copied.assign(static_cast<const char*>(bytes), n);
      blocks.push_back(std::move(b));
    }
    length += n;
  }
  // Adds a block even when n is 0, so that taken memory still reaches its deleter. A buffer can
  // therefore have length 0 and yet hold blocks.
  void appendOutside(char* bytes, std::size_t n, QORBlockDeleter deleter) {
    Block b;
    b.copy = false;
    b.outside = bytes;
    b.outsideLength = n;
    b.deleter = deleter;
    blocks.push_back(std::move(b));
    length += n;
  }
  // The bytes of every block, copied (so a source may be the buffer itself).
  std::vector<std::string> snapshot() const {
    std::vector<std::string> pieces;
    for (const Block& b : blocks) pieces.emplace_back(b.data(), b.size());
    return pieces;
  }
};

BufferObject* buffer(QORHandle h, const char* procedure) { return as<BufferObject>(h, procedure, {Kind::MultiString}); }

// Turns the source's blocks into copies with the same boundaries and takes over its minimum size.
// It pushes blocks directly because appendCopy could merge them. Assigning a buffer to itself
// changes nothing, so its taken and referenced blocks stay as they are.
void assignFrom(BufferObject* dst, const BufferObject* src) {
  if (dst == src) return;
  // Copied before dst is cleared, because src may reference bytes that dst owns.
  std::vector<std::string> pieces = src->snapshot();
  dst->clear();
  dst->minimumBlock = src->minimumBlock;
  for (const std::string& p : pieces) {
    Block b;
    b.copied = p;
    dst->blocks.push_back(std::move(b));
    dst->length += p.size();
  }
}

QORHandle newMultiString(std::size_t n) { return make<BufferObject>(n); }
QORHandle newMultiStringCopy(QORHandle other) {
  BufferObject* copy = make<BufferObject>(0);
  assignFrom(copy, buffer(other, "NewMultiStringCopy"));
  return copy;
}
// The last argument is the minimum copied block size. Null data or zero length gives a buffer
// without blocks.
QORHandle newMultiStringBuffer(const void* data, std::size_t length, std::size_t n) {
  BufferObject* b = make<BufferObject>(n);
  if (data != nullptr && length != 0) {
    Block block;
    block.copied.assign(static_cast<const char*>(data), length);
    b->blocks.push_back(std::move(block));
    b->length = length;
  }
  return b;
}
void deleteMultiString(QORHandle h) {
  if (h == nullptr) return;
  destroy(buffer(h, "DeleteMultiString"));
}
void operatorEquals(QORHandle dst, QORHandle src) {
  assignFrom(buffer(dst, "MultiStringOperatorEquals"), buffer(src, "MultiStringOperatorEquals"));
}
// The snapshot is complete before the first append, so a buffer may be appended to itself: "ab"
// becomes "abab". Iterating over the live blocks would fail there, as adding to the deque
// invalidates its iterators.
void appendBuffer(QORHandle dst, QORHandle src, const char* procedure) {
  BufferObject* d = buffer(dst, procedure);
  for (const std::string& p : buffer(src, procedure)->snapshot()) d->appendCopy(p.data(), p.size());
}
void operatorPlusEquals(QORHandle dst, QORHandle src) { appendBuffer(dst, src, "MultiStringOperatorPlusEquals"); }
void append(QORHandle dst, QORHandle src) { appendBuffer(dst, src, "MultiStringAppend"); }
// The old content goes first, so null text leaves the buffer empty, whereas the appending
// functions ignore null.
void operatorEqualsCharS(QORHandle h, const char* text) {
  BufferObject* b = buffer(h, "MultiStringOperatorEqualsCharS");
  b->clear();
  if (text != nullptr) b->appendCopy(text, std::strlen(text));
}
void plusEqualsCharS(QORHandle h, const char* text) {
  BufferObject* b = buffer(h, "MultiStringOperatorPlusEqualsCharS");
  if (text != nullptr) b->appendCopy(text, std::strlen(text));
}
void appendCopyOfCharS(QORHandle h, const char* text) {
  BufferObject* b = buffer(h, "MultiStringAppendCopyOfCharS");
  if (text != nullptr) b->appendCopy(text, std::strlen(text));
}
// Adapts std::free to the deleter type; text handed to appendAndTakeCharS must therefore come from
// malloc or its relatives.
void freeBytes(void* bytes) { std::free(bytes); }
void appendAndTakeCharS(QORHandle h, char* text) {
  BufferObject* b = buffer(h, "MultiStringAppendAndTakeCharS");
  if (text != nullptr) b->appendOutside(text, std::strlen(text), &freeBytes);
}
// Stores the pointer and the length measured now. The text must stay alive until its block is
// popped, cleared or compacted, or the buffer is deleted.
void appendRefCharS(QORHandle h, const char* text) {
  BufferObject* b = buffer(h, "MultiStringAppendRefCharS");
  if (text != nullptr) b->appendOutside(const_cast<char*>(text), std::strlen(text), nullptr);
}
void appendCopyOfBuffer(QORHandle h, const void* bytes, std::size_t n) {
  BufferObject* b = buffer(h, "MultiStringAppendCopyOfBuffer");
  if (bytes != nullptr) b->appendCopy(bytes, n);
}
// With a null deleter the bytes are treated as referenced and are not released here.
void appendAndTakeBuffer(QORHandle h, void* bytes, std::size_t n, QORBlockDeleter deleter) {
  BufferObject* b = buffer(h, "MultiStringAppendAndTakeBuffer");
  if (bytes == nullptr) return;
  b->appendOutside(static_cast<char*>(bytes), n, deleter);
}
void appendRefBuffer(QORHandle h, const void* bytes, std::size_t n) {
  BufferObject* b = buffer(h, "MultiStringAppendRefBuffer");
  if (bytes != nullptr) b->appendOutside(static_cast<char*>(const_cast<void*>(bytes)), n, nullptr);
}
std::size_t length(QORHandle h) { return buffer(h, "MultiStringLength")->length; }
// Null means there are no blocks. The pointer is good until the front block is removed or, if it
// is a copied block, grows through a joining append.
const char* peek(QORHandle h) {
  BufferObject* b = buffer(h, "MultiStringPeek");
  return b->blocks.empty() ? nullptr : b->blocks.front().data();
}
// Zero does not prove that the buffer is finished, since an outside block may be empty; a null
// peek does.
std::size_t topLength(QORHandle h) {
  BufferObject* b = buffer(h, "MultiStringTopLength");
  return b->blocks.empty() ? 0 : b->blocks.front().size();
}
// Releases the front block before removing it, because pop_front alone would not call its deleter.
// Popping an empty buffer does nothing.
void pop(QORHandle h) {
  BufferObject* b = buffer(h, "MultiStringPop");
  if (b->blocks.empty()) return;
  b->length -= b->blocks.front().size();
  b->blocks.front().drop();
  b->blocks.pop_front();
}
void compact(QORHandle h) {
  BufferObject* b = buffer(h, "MultiStringCompact");
  // A single copied block is already contiguous and NUL-terminated. A single outside block is
  // still copied, since its terminator is not certain.
  if (b->blocks.empty() || (b->blocks.size() == 1 && b->blocks.front().copy)) return;
  Block joined;
  joined.copied.reserve(b->length);
  for (const Block& block : b->blocks) joined.copied.append(block.data(), block.size());
  // Saved because clear sets the length to 0; clear itself must wait until the bytes are joined,
  // as it may release them.
  const std::size_t total = b->length;
  b->clear();
  b->blocks.push_back(std::move(joined));
  b->length = total;
}
void clear(QORHandle h) { buffer(h, "MultiStringClear")->clear(); }
int32_t empty(QORHandle h) { return buffer(h, "MultiStringEmpty")->length == 0 ? 1 : 0; }
// Copies the half-open range from..to, with to cut to the length, and returns the byte count
// without adding a NUL. For blocks "abc" and "defg", the range 2 to 5 takes "c" from the first (a
// 2, z 3) and "de" from the second (a 0, z 2), returning 3.
std::size_t subset(QORHandle h, std::size_t from, std::size_t to, void* out) {
  BufferObject* b = buffer(h, "MultiStringSubset");
  if (to > b->length) to = b->length;
  if (from >= to || out == nullptr) return 0;
  auto* dst = static_cast<char*>(out);
  std::size_t offset = 0;  // of the current block in the buffer
  std::size_t copied = 0;
  for (const Block& block : b->blocks) {
    const std::size_t begin = offset;
    const std::size_t end = offset + block.size();
    offset = end;
    if (end <= from) continue;
    if (begin >= to) break;
    const std::size_t a = from > begin ? from - begin : 0;
    const std::size_t z = (to < end ? to : end) - begin;
    std::memcpy(dst + copied, block.data() + a, z - a);
    copied += z - a;
  }
  return copied;
}
// Existing blocks are not split or joined; the new value matters from the next copied append.
void setMinimumCopiedBlockSize(QORHandle h, std::size_t n) {
  buffer(h, "MultiStringSetMinimumCopiedBlockSize")->minimumBlock = n;
}
// The pointer must have been made from a std::ostream pointer, as a cast from void* cannot adjust
// it. Using write passes embedded NUL bytes through and ignores the stream's width setting.
void streamOut(QORHandle h, void* stream) {
  BufferObject* b = buffer(h, "MultiStringOperatorStreamOut");
  if (stream == nullptr) return;
  auto* os = static_cast<std::ostream*>(stream);
  for (const Block& block : b->blocks) os->write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

void addMultiStringProcs(Table& t) {
  STANDIN_ENTRY(t, kSuite, "NewMultiString", NewMultiStringProc, &newMultiString);
  STANDIN_ENTRY(t, kSuite, "NewMultiStringCopy", NewMultiStringCopyProc, &newMultiStringCopy);
  STANDIN_ENTRY(t, kSuite, "NewMultiStringBuffer", NewMultiStringBufferProc, &newMultiStringBuffer);
  STANDIN_ENTRY(t, kSuite, "DeleteMultiString", DeleteMultiStringProc, &deleteMultiString);
  STANDIN_ENTRY(t, kSuite, "MultiStringOperatorEquals", MultiStringOperatorEqualsProc, &operatorEquals);
  STANDIN_ENTRY(t, kSuite, "MultiStringOperatorPlusEquals", MultiStringOperatorPlusEqualsProc, &operatorPlusEquals);
  STANDIN_ENTRY(t, kSuite, "MultiStringOperatorEqualsCharS", MultiStringOperatorEqualsCharSProc, &operatorEqualsCharS);
  STANDIN_ENTRY(t, kSuite, "MultiStringOperatorPlusEqualsCharS", MultiStringOperatorPlusEqualsCharSProc,
                &plusEqualsCharS);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppend", MultiStringAppendProc, &append);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendCopyOfCharS", MultiStringAppendCopyOfCharSProc, &appendCopyOfCharS);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendAndTakeCharS", MultiStringAppendAndTakeCharSProc, &appendAndTakeCharS);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendRefCharS", MultiStringAppendRefCharSProc, &appendRefCharS);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendCopyOfBuffer", MultiStringAppendCopyOfBufferProc, &appendCopyOfBuffer);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendAndTakeBuffer", MultiStringAppendAndTakeBufferProc, &appendAndTakeBuffer);
  STANDIN_ENTRY(t, kSuite, "MultiStringAppendRefBuffer", MultiStringAppendRefBufferProc, &appendRefBuffer);
  STANDIN_ENTRY(t, kSuite, "MultiStringLength", MultiStringLengthProc, &length);
  STANDIN_ENTRY(t, kSuite, "MultiStringPeek", MultiStringPeekProc, &peek);
  STANDIN_ENTRY(t, kSuite, "MultiStringTopLength", MultiStringTopLengthProc, &topLength);
  STANDIN_ENTRY(t, kSuite, "MultiStringPop", MultiStringPopProc, &pop);
  STANDIN_ENTRY(t, kSuite, "MultiStringCompact", MultiStringCompactProc, &compact);
  STANDIN_ENTRY(t, kSuite, "MultiStringClear", MultiStringClearProc, &clear);
  STANDIN_ENTRY(t, kSuite, "MultiStringEmpty", MultiStringEmptyProc, &empty);
  STANDIN_ENTRY(t, kSuite, "MultiStringSubset", MultiStringSubsetProc, &subset);
  STANDIN_ENTRY(t, kSuite, "MultiStringSetMinimumCopiedBlockSize", MultiStringSetMinimumCopiedBlockSizeProc,
                &setMinimumCopiedBlockSize);
  STANDIN_ENTRY(t, kSuite, "MultiStringOperatorStreamOut", MultiStringOperatorStreamOutProc, &streamOut);
}

}  // namespace standin
