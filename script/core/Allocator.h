// The engine's allocators: the abstract interface, the default allocator with
// its size-class free lists over malloc, and the process-wide current
// allocator and live-object count behind sBase's operator new and delete.
#pragma once

#include <cstddef>
#include <cstdint>

class sAllocator {
 public:
  virtual ~sAllocator() = default;

  // A block of at least `size` bytes, or null.
  virtual void* alloc(std::size_t size) = 0;
  // Takes back a block that alloc of this allocator returned.
  virtual void free(void* block) = 0;
  // Sets how much of the freed blocks is kept for reuse (0..1), then purges.
  virtual void setCacheRatio(double fraction) = 0;
  // Hands every kept block back to the C heap.
  virtual void purge() = 0;

  // Non-zero asks the engine's public operations to pass out-of-memory on
  // instead of recording it; the default allocator leaves it 0.
  uint32_t passOutOfMemory = 0;
};

// Size classes over malloc. On x86_64 the allocator counts in 8-byte words
// where a 32-bit build counts in 4-byte ones: a block handed out by alloc(n)
// is preceded by an 8-byte size word (the total n + 8, or the next-block link
// while the block sits on a free list), its size class is total / 8, and the
// 80 classes therefore serve totals below 640 bytes. Every block of a class
// is malloc'ed at the class's largest total, so a reused block always fits.
class DefaultAllocator final : public sAllocator {
 public:
  static constexpr int kClassCount = 80;
  static constexpr std::size_t kWord = 8;
  static constexpr int32_t kDefaultKeepLimit = 1000;

  DefaultAllocator() = default;
  ~DefaultAllocator() override;
  DefaultAllocator(const DefaultAllocator&) = delete;
  DefaultAllocator& operator=(const DefaultAllocator&) = delete;

  void* alloc(std::size_t size) override;
  void free(void* block) override;
  void setCacheRatio(double fraction) override;
  void purge() override;

  // The size class of a request of `size` bytes (kClassCount or more: the
  // request bypasses the lists).
  static std::size_t sizeClassOf(std::size_t size) { return (size + kWord) / kWord; }
  // The number of blocks a class may keep: the keep limit up to class 40,
  // half of it above.
  int32_t classLimit(std::size_t sizeClass) const { return sizeClass <= 40 ? keepLimit_ : keepLimit_ / 2; }
  int32_t keepLimit() const { return keepLimit_; }
  // Blocks held on the list of one class (0 for a class out of range).
  int32_t keptBlocks(std::size_t sizeClass) const;
  // Blocks held on all lists.
  int64_t keptBlocksTotal() const;
  // Bytes handed out and not yet freed.
  std::size_t bytesInUse() const { return inUse_; }
  // A request that would take the bytes in use beyond the limit fails, as
  // when the system has no memory left (0: no limit). Scripts that allocate
  // without end then stop with out-of-memory instead of exhausting the host.
  void setLimit(std::size_t bytes) { limit_ = bytes; }
  std::size_t limit() const { return limit_; }

 private:
  struct FreeList {
    void* head = nullptr;
    int32_t count = 0;
  };
  FreeList lists_[kClassCount];
  int32_t keepLimit_ = kDefaultKeepLimit;
  std::size_t inUse_ = 0;
  std::size_t limit_ = 0;
};

// Makes `allocator` current (null selects the default allocator); returns
// the new current allocator. Until anything is made current the default
// allocator serves.
sAllocator* setCurrentAllocator(sAllocator* allocator);
sAllocator* getCurrentAllocator();
// true: (re)starts the default allocator with the default keep limit and
// makes it current; false: stops it: purges its lists and keeps nothing from
// then on. Its storage is process-lifetime, so that blocks outliving the stop
// (and objects made before the start) still return to a valid owner.
void createDefaultAllocator(bool create);
// The default allocator (made on first use).
DefaultAllocator* getDefaultAllocator();
// Engine objects alive: raised by every sBase::operator new, lowered by every
// sBase::operator delete.
int64_t liveObjectCount();
