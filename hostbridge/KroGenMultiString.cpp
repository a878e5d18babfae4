// The host byte buffer wrapper MultiString, over "MultiStringInterface".
#include "hostbridge/KroGen.h"
#include "hostbridge/KroGenSuites.h"

namespace vantrel {
namespace kro {
namespace gen {

namespace {

// Holds one host buffer per wrapper, made in the constructor, owned throughout and deleted in the
// destructor, with no borrowing mode. Bytes enter at construction, by assignment or through the
// append calls, and can be read back block by block: look at the first block, take its length,
// drop it, repeat. Apart from the destructor, every operation fetches the suite through one
// throwing helper and passes the handle first.
constexpr std::size_t kNew = qorSlot(kMultiStringProcs, "NewMultiString");
constexpr std::size_t kNewCopy = qorSlot(kMultiStringProcs, "NewMultiStringCopy");
constexpr std::size_t kNewBuffer = qorSlot(kMultiStringProcs, "NewMultiStringBuffer");
constexpr std::size_t kDelete = qorSlot(kMultiStringProcs, "DeleteMultiString");
constexpr std::size_t kOperatorEquals = qorSlot(kMultiStringProcs, "MultiStringOperatorEquals");
constexpr std::size_t kAppend = qorSlot(kMultiStringProcs, "MultiStringAppend");
constexpr std::size_t kAppendCopyOfCharS = qorSlot(kMultiStringProcs, "MultiStringAppendCopyOfCharS");
constexpr std::size_t kAppendCopyOfBuffer = qorSlot(kMultiStringProcs, "MultiStringAppendCopyOfBuffer");
constexpr std::size_t kAppendAndTakeBuffer = qorSlot(kMultiStringProcs, "MultiStringAppendAndTakeBuffer");
constexpr std::size_t kLength = qorSlot(kMultiStringProcs, "MultiStringLength");
constexpr std::size_t kPeek = qorSlot(kMultiStringProcs, "MultiStringPeek");
constexpr std::size_t kTopLength = qorSlot(kMultiStringProcs, "MultiStringTopLength");
constexpr std::size_t kPop = qorSlot(kMultiStringProcs, "MultiStringPop");
constexpr std::size_t kCompact = qorSlot(kMultiStringProcs, "MultiStringCompact");
constexpr std::size_t kClear = qorSlot(kMultiStringProcs, "MultiStringClear");
constexpr std::size_t kEmpty = qorSlot(kMultiStringProcs, "MultiStringEmpty");
constexpr std::size_t kSubset = qorSlot(kMultiStringProcs, "MultiStringSubset");
constexpr std::size_t kSetMinimum = qorSlot(kMultiStringProcs, "MultiStringSetMinimumCopiedBlockSize");

// Throws when the suite is missing, which is why the destructor looks it up another way.
QORSuite& buffers() { return detail::requireSuite(QORSuiteId::MultiString); }

}  // namespace

void MultiString::EnsureSuite() { buffers(); }

// If the lookup throws here, the object was never constructed and its destructor does not run.
MultiString::MultiString(std::size_t n) : handle_(buffers().proc<NewMultiStringProc>(kNew)(n)) {}

MultiString::MultiString(const void* data, std::size_t length, std::size_t n) {
  QORSuite& s = buffers();
  // With null data the length is ignored: (nullptr, 10, 0) makes an empty buffer, not one of ten
  // bytes.
  handle_ = data != nullptr ? s.proc<NewMultiStringBufferProc>(kNewBuffer)(data, length, n)
                            : s.proc<NewMultiStringProc>(kNew)(n);
}

MultiString::MultiString(const MultiString& other)
    : handle_(buffers().proc<NewMultiStringCopyProc>(kNewCopy)(other.handle_)) {}

// Assigns into the existing host buffer, so handle_ stays the same and values read earlier from
// Handle() still refer to this buffer.
MultiString& MultiString::operator=(const MultiString& other) {
  if (this != &other) buffers().proc<MultiStringOperatorEqualsProc>(kOperatorEquals)(handle_, other.handle_);
  return *this;
}

MultiString::~MultiString() {
  if (handle_ == nullptr) return;
  // Uses the lookup that answers null, since an exception leaving a destructor would end the
  // program.
  if (QORSuite* s = detail::suiteIfAvailable(QORSuiteId::MultiString)) s->proc<DeleteMultiStringProc>(kDelete)(handle_);
  handle_ = nullptr;
}

void MultiString::Append(const MultiString& other) {
  buffers().proc<MultiStringAppendProc>(kAppend)(handle_, other.handle_);
}

void MultiString::AppendCopyOfBuffer(const void* bytes, std::size_t length) {
  buffers().proc<MultiStringAppendCopyOfBufferProc>(kAppendCopyOfBuffer)(handle_, bytes, length);
}

void MultiString::AppendCopyOfCharS(const char* text) {
  buffers().proc<MultiStringAppendCopyOfCharSProc>(kAppendCopyOfCharS)(handle_, text);
}

// Ownership of bytes passes at the call, whether or not it succeeds in finding the host. If the
// lookup throws, deleter has already run, so a caller who passed a malloc block with free must not
// free it again in its own handler.
void MultiString::AppendAndTakeBuffer(void* bytes, std::size_t length, void (*deleter)(void*)) {
  // A pointer, because a reference could not be declared before the try block and bound inside it.
  QORSuite* s = nullptr;
  try {
    s = &buffers();
  } catch (...) {
    // The bytes were handed over: they must not leak when the host is missing.
    if (deleter != nullptr && bytes != nullptr) deleter(bytes);
    // Rethrows the original exception, so the caller still learns that nothing was appended.
    throw;
  }
  // Stays outside the try block: from here the host is responsible for the bytes, and running
  // deleter for an exception from this call could free them twice.
  s->proc<MultiStringAppendAndTakeBufferProc>(kAppendAndTakeBuffer)(handle_, bytes, length, deleter);
}

std::size_t MultiString::Length() const { return buffers().proc<MultiStringLengthProc>(kLength)(handle_); }

bool MultiString::Empty() const { return buffers().proc<MultiStringEmptyProc>(kEmpty)(handle_) != 0; }

// The block is raw bytes with no promised NUL at the end, so read no more than TopLength() of
// them. Both calls refer to the same block as long as no Pop or Compact comes between them.
const char* MultiString::Peek() const { return buffers().proc<MultiStringPeekProc>(kPeek)(handle_); }

std::size_t MultiString::TopLength() const { return buffers().proc<MultiStringTopLengthProc>(kTopLength)(handle_); }

void MultiString::Pop() { buffers().proc<MultiStringPopProc>(kPop)(handle_); }

// Useful before Peek when the content must be contiguous: with blocks of 3 and 5 bytes TopLength()
// is 3 before this call and 8 after it.
void MultiString::Compact() { buffers().proc<MultiStringCompactProc>(kCompact)(handle_); }

void MultiString::Clear() { buffers().proc<MultiStringClearProc>(kClear)(handle_); }

// The range is half open, so buffer needs room for to - from bytes: from 2 to 6 asks for bytes 2,
// 3, 4 and 5. Use the returned count, not the requested one, as the number of bytes written.
std::size_t MultiString::Subset(std::size_t from, std::size_t to, void* buffer) const {
  return buffers().proc<MultiStringSubsetProc>(kSubset)(handle_, from, to, buffer);
}

void MultiString::SetMinimumCopiedBlockSize(std::size_t n) {
  buffers().proc<MultiStringSetMinimumCopiedBlockSizeProc>(kSetMinimum)(handle_, n);
}

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
