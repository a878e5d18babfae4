// The default allocator's size-class free lists, the process-wide current
// allocator and live-object count, and sBase's operator new and delete,
// which tag every engine object with the allocator that supplied it.
#include "script/core/Allocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "script/core/Base.h"

namespace {

// A handed-out block is [size word][caller's bytes]; on a free list the size
// word holds the link to the next free block.
constexpr std::size_t kHeader = DefaultAllocator::kWord;
static_assert(sizeof(void*) <= kHeader && sizeof(std::size_t) <= kHeader, "header holds a pointer");

// The default allocator lives in static storage for the whole process (see
// createDefaultAllocator), constructed on first use.
alignas(DefaultAllocator) unsigned char defaultStorage[sizeof(DefaultAllocator)];
DefaultAllocator* defaultAllocator = nullptr;
sAllocator* currentAllocator = nullptr;
int64_t liveObjects = 0;

DefaultAllocator* ensureDefault() {
  if (!defaultAllocator) defaultAllocator = new (defaultStorage) DefaultAllocator();
  return defaultAllocator;
}

std::size_t& sizeWord(unsigned char* header) { return *reinterpret_cast<std::size_t*>(header); }
void*& linkWord(unsigned char* header) { return *reinterpret_cast<void**>(header); }

// The header sBase::operator new puts before each object: the owner
// allocator, padded so that objects keep malloc's 16-byte alignment
// (alloc's 8-byte size word plus this 8-byte owner word).
constexpr std::size_t kOwnerHeader = 8;
static_assert(sizeof(sAllocator*) <= kOwnerHeader, "owner header holds a pointer");

// Out of memory, with the engine's own text.
class sBadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

}  // namespace

DefaultAllocator::~DefaultAllocator() { purge(); }

void* DefaultAllocator::alloc(std::size_t size) {
  if (size > SIZE_MAX - 2 * kWord) return nullptr;
  std::size_t total = size + kHeader;
  if (limit_ != 0 && (total > limit_ || inUse_ > limit_ - total)) return nullptr;
  std::size_t sizeClass = total / kWord;
  unsigned char* header = nullptr;
  if (sizeClass < static_cast<std::size_t>(kClassCount)) {
    FreeList& list = lists_[sizeClass];
    if (list.head) {
      header = static_cast<unsigned char*>(list.head);
      list.head = linkWord(header);
      list.count--;
    }
  }
  if (!header) {
    // A block of a listed class is made at the class's largest total, so
    // that any later request of the class fits in it when it is reused.
    std::size_t bytes = sizeClass < static_cast<std::size_t>(kClassCount) ? (sizeClass + 1) * kWord : total;
    header = static_cast<unsigned char*>(std::malloc(bytes));
    if (!header) {
      purge();
      header = static_cast<unsigned char*>(std::malloc(bytes));
      if (!header) return nullptr;
    }
  }
  sizeWord(header) = total;
  inUse_ += total;
  return header + kHeader;
}

void DefaultAllocator::free(void* block) {
  if (!block) return;
  unsigned char* header = static_cast<unsigned char*>(block) - kHeader;
  const std::size_t total = sizeWord(header);
  inUse_ = inUse_ >= total ? inUse_ - total : 0;
  std::size_t sizeClass = total / kWord;
  if (sizeClass < static_cast<std::size_t>(kClassCount)) {
    FreeList& list = lists_[sizeClass];
    if (list.count < classLimit(sizeClass)) {
      linkWord(header) = list.head;
      list.head = header;
      list.count++;
      return;
    }
  }
  std::free(header);
}

void DefaultAllocator::setCacheRatio(double fraction) {
  if (!(fraction >= 0)) fraction = 0;  // also NaN
  if (fraction > 1) fraction = 1;
  keepLimit_ = static_cast<int32_t>(fraction * kDefaultKeepLimit);
  purge();
}

void DefaultAllocator::purge() {
  for (FreeList& list : lists_) {
    void* block = list.head;
    list.head = nullptr;
    list.count = 0;
    while (block) {
      void* next = linkWord(static_cast<unsigned char*>(block));
      std::free(block);
      block = next;
    }
  }
}

int32_t DefaultAllocator::keptBlocks(std::size_t sizeClass) const {
  return sizeClass < static_cast<std::size_t>(kClassCount) ? lists_[sizeClass].count : 0;
}

int64_t DefaultAllocator::keptBlocksTotal() const {
  int64_t total = 0;
  for (const FreeList& list : lists_) total += list.count;
  return total;
}

sAllocator* setCurrentAllocator(sAllocator* allocator) {
  currentAllocator = allocator ? allocator : ensureDefault();
  return currentAllocator;
}

sAllocator* getCurrentAllocator() { return currentAllocator ? currentAllocator : ensureDefault(); }

DefaultAllocator* getDefaultAllocator() { return ensureDefault(); }

void createDefaultAllocator(bool create) {
  DefaultAllocator* allocator = ensureDefault();
  if (create) {
    allocator->setCacheRatio(1.0);
    currentAllocator = allocator;
  } else {
    // Stopping keeps nothing more: later frees of blocks that outlive the
    // stop go straight back to the C heap.
    allocator->setCacheRatio(0.0);
    if (currentAllocator == allocator) currentAllocator = nullptr;
  }
}

int64_t liveObjectCount() { return liveObjects; }

void* sBase::operator new(std::size_t size) {
  sAllocator* owner = getCurrentAllocator();
  std::size_t rounded = (size + kOwnerHeader - 1) / kOwnerHeader * kOwnerHeader;
  unsigned char* block = rounded < size ? nullptr : static_cast<unsigned char*>(owner->alloc(rounded + kOwnerHeader));
  if (!block) throw sBadAllocation();
  *reinterpret_cast<sAllocator**>(block) = owner;
  liveObjects++;
  return block + kOwnerHeader;
}

void sBase::operator delete(void* object) {
  if (!object) return;
  unsigned char* block = static_cast<unsigned char*>(object) - kOwnerHeader;
  sAllocator* owner = *reinterpret_cast<sAllocator**>(block);
  owner->free(block);
  liveObjects--;
}
