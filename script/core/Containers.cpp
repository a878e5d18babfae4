// Copy-on-write pointer vectors and the chained hash maps built on them.
// Every writer detaches a shared block first; a new block is always built
// before the old one is released, so a failed allocation changes nothing.
#include "script/core/Containers.h"

#include <cstring>
#include <new>

namespace {

// The one empty block of every empty vector. Its share count stays 1 and is
// never changed, so it is never freed (and never written).
struct EmptyVectorBlock {
  int32_t refCount = 1;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t unused = 0;
};
// Read through a cast to sVector::Block, so the fields must keep matching that block's header. The
// capacity of 0 sends the first insertion to a fresh block instead of writing here.
EmptyVectorBlock emptyBlock;

// The smallest of 8, 16, 32, ... that is at least n.
int32_t capacityFor(int32_t n) {
  int32_t c = 8;
  while (c < n && c < (1 << 30)) c *= 2;
  return c;
}

// The chained-map rules both maps share. Items sit in bucket slots through
// their sBase part; `next` links a bucket's chain.
template <typename Item>
Item* chainHead(const sVector& buckets, int32_t b) {
  // The slot is a plain void pointer, so it must be read back as the type it was stored as.
  // Casting straight to Item would give a wrong address for an item whose sBase part is not at its
  // start.
  return static_cast<Item*>(static_cast<sBase*>(buckets.at(b)));
}

template <typename Item>
void setChainHead(sVector& buckets, int32_t b, Item* item) {
  buckets.set(b, static_cast<sBase*>(item));
}

// The bucket count an insert must grow to first (16 for none, doubled above
// 50 % load), or 0 when the table stays.
int32_t grownBucketCount(int32_t count, int32_t buckets) {
  if (buckets == 0) return 16;
  // The count is taken before the new item is added: with 16 buckets, 8 items give 50 and stay, 9
  // give 56 and the table grows to 32. The 64-bit product cannot overflow.
  return static_cast<int64_t>(count) * 100 / buckets > 50 ? buckets * 2 : 0;
}

// Whether a table is to halve after a removal (below 30 % load).
bool shrinks(int32_t count, int32_t buckets) { return static_cast<int64_t>(count) * 100 / buckets < 30; }

// Moves every item, old buckets in index order and each chain from its head,
// to the head of its bucket among m.
template <typename Item, typename Hash>
void moveChains(sVector& buckets, int32_t m, Hash hashOfItem) {
  // The copy only shares the block, which keeps the old chain heads readable while `buckets` is
  // rebuilt. Clearing before setting the new count makes every new bucket start as null; otherwise
  // old heads would be carried over and their items linked twice.
  sVector old(buckets);
  buckets.clear();
  buckets.setCount(m);
  if (m <= 0) return;  // only ever reached with no item left
  for (int32_t i = 0; i < old.count(); i++) {
    Item* item = chainHead<Item>(old, i);
    while (item) {
      // Saved first because the link is overwritten below. Pushing at the head turns the order
      // round: A then B landing in one bucket end up as B then A, so the order of a walk changes
      // with a rehash.
      Item* next = item->next;
      int32_t b = static_cast<int32_t>(hashOfItem(item) % static_cast<uint32_t>(m));
      item->next = chainHead<Item>(buckets, b);
      setChainHead(buckets, b, item);
      item = next;
    }
  }
}

// Unlinks and deletes the first item of bucket b that `matches`, handing
// out its value; false when none matched.
template <typename Item, typename Match>
bool unlinkFirst(sVector& buckets, int32_t b, Match matches, void*& value) {
  Item* previous = nullptr;
  for (Item* item = chainHead<Item>(buckets, b); item; previous = item, item = item->next) {
    if (!matches(item)) continue;
    // A first item has no predecessor, so the bucket slot itself must move on to the next one.
    if (previous)
      previous->next = item->next;
    else
      setChainHead(buckets, b, item->next);
    value = item->value;
    delete item;
    return true;
  }
  return false;
}

// Deletes every item (not the values) and leaves no bucket.
template <typename Item>
void deleteChains(sVector& buckets) {
  for (int32_t i = 0; i < buckets.count(); i++) {
    Item* item = chainHead<Item>(buckets, i);
    while (item) {
      // The link must be read before the item that holds it is freed.
      Item* next = item->next;
      delete item;
      item = next;
    }
  }
  buckets.setCount(0);
}

}  // namespace

// ---- sVector ----

sVector::Block* sVector::sharedEmpty() { return reinterpret_cast<Block*>(&emptyBlock); }

bool sVector::usesSharedEmpty() const { return block_ == sharedEmpty(); }

sVector::Block* sVector::allocateBlock(int32_t capacity) {
  // Header and slots share one allocation. The slots are left unset, so the caller must fill or
  // zero those it brings into the count.
  std::size_t bytes = sizeof(Block) + sizeof(void*) * static_cast<std::size_t>(capacity);
  Block* b = static_cast<Block*>(sBase::operator new(bytes));
  b->refCount = 1;
  b->count = 0;
  b->capacity = capacity;
  return b;
}

void sVector::release(Block* b) noexcept {
  // Without this test the count of the static empty block would drop to 0 and the block would be
  // handed to the allocator.
  if (b == sharedEmpty()) return;
  if (--b->refCount == 0) sBase::operator delete(b);
}

sVector::sVector() noexcept : block_(sharedEmpty()) {}

// Copying shares the block and allocates nothing. The elements are duplicated only when one of the
// holders writes and calls detach.
sVector::sVector(const sVector& other) noexcept : block_(other.block_) {
  if (block_ != sharedEmpty()) block_->refCount++;
}

sVector& sVector::operator=(const sVector& other) noexcept {
  assign(other);
  return *this;
}

sVector::~sVector() { release(block_); }

void sVector::assign(const sVector& other) noexcept {
  if (block_ == other.block_) return;
  Block* old = block_;
  block_ = other.block_;
  if (block_ != sharedEmpty()) block_->refCount++;
  release(old);
}

void sVector::set(int32_t i, void* p) {
  // An index out of range is ignored, and tested before detach so that it costs no copy.
  if (i < 0 || i >= count()) return;
  detach();
  items()[i] = p;
}

int32_t sVector::indexOf(const void* p) const {
  void** s = slots(block_);
  for (int32_t i = 0; i < block_->count; i++)
    if (s[i] == p) return i;
  return -1;
}

// Gives this vector a block of its own before a write. The copy keeps the capacity, so a caller
// that has already checked for room, as insert does, can still rely on it.
void sVector::detach() {
  if (block_->refCount < 2) return;
  Block* copy = allocateBlock(block_->capacity);
  copy->count = block_->count;
  std::memcpy(slots(copy), slots(block_), sizeof(void*) * static_cast<std::size_t>(block_->count));
  // A plain decrement is enough: the count was at least 2, so another holder remains and the block
  // is not freed here.
  block_->refCount--;
  block_ = copy;
}

void sVector::setCount(int32_t n) {
  if (n == block_->count) return;
  if (n <= 0) {
    release(block_);
    block_ = sharedEmpty();
    return;
  }
  int32_t capacity = block_->capacity;
  // Storage is replaced when it is too small or less than half used: from capacity 32, a count of
  // 10 moves to 16 slots. From capacity 8, a count of 3 also asks for 8, so the block stays and
  // the code below adjusts it in place.
  if (n > capacity || n < capacity / 2) {
    int32_t c = capacityFor(n);
    if (c != capacity) {
      Block* grown = allocateBlock(c);
      int32_t kept = block_->count < c ? block_->count : c;
      std::memcpy(slots(grown), slots(block_), sizeof(void*) * static_cast<std::size_t>(kept));
      std::memset(slots(grown) + kept, 0, sizeof(void*) * static_cast<std::size_t>(c - kept));
      release(block_);
      block_ = grown;
      block_->count = n;
      return;
    }
  }
  detach();
  // Slots past the count may still hold pointers from before a shrink or a clear, so those that
  // come into use are zeroed.
  if (n > block_->count)
    std::memset(items() + block_->count, 0, sizeof(void*) * static_cast<std::size_t>(n - block_->count));
  block_->count = n;
}

// Unlike setCount(0), this keeps the capacity, so the vector can be refilled up to it without
// allocating.
void sVector::clear() {
  if (block_->count == 0) return;
  detach();
  block_->count = 0;
}

void sVector::insert(void* p, int32_t index) {
  int32_t n = block_->count;
  if (index < 0) index = 0;
  if (index > n) index = n;
  if (n == block_->capacity) {
    // A full block is replaced by a larger one that nobody else holds, so no detach is needed. The
    // empty block takes this path too and becomes one of 8 slots.
    setCount(n + 1);
  } else {
    detach();
    // The new last slot is not zeroed, because it is written at once, either by the move below or
    // by `p` itself.
    block_->count = n + 1;
  }
  void** s = items();
  std::memmove(s + index + 1, s + index, sizeof(void*) * static_cast<std::size_t>(n - index));
  s[index] = p;
}

int32_t sVector::append(void* p) {
  int32_t n = block_->count;
  insert(p, n);
  return n;
}

void sVector::appendAll(const sVector& other) {
  int32_t added = other.count();
  if (added == 0) return;
  // Appending a vector to itself also works because of this: the old block lives on in `source`
  // while setCount gives this vector another.
  sVector source(other);  // keeps the elements alive when other is this
  int32_t n = block_->count;
  setCount(n + added);
  detach();
  std::memcpy(items() + n, slots(source.block_), sizeof(void*) * static_cast<std::size_t>(added));
}

void* sVector::removeAt(int32_t index) {
  int32_t n = block_->count;
  if (n == 0) return nullptr;
  if (index < 0) index = 0;
  // The index is clamped, so one past the end removes the last element. A null result can mean an
  // empty vector or a null element.
  if (index > n - 1) index = n - 1;
  detach();
  void** s = items();
  void* removed = s[index];
  std::memmove(s + index, s + index + 1, sizeof(void*) * static_cast<std::size_t>(n - 1 - index));
  block_->count = n - 1;
  if (n - 1 == 0) {
    release(block_);
    block_ = sharedEmpty();
  }
  return removed;
}

void* sVector::remove(const void* p) {
  int32_t i = indexOf(p);
  return i < 0 ? nullptr : removeAt(i);
}

// ---- sArray ----

void sArray::deleteAll() {
  // Nothing is deleted while the block is shared, since the other holders would be left with
  // pointers to freed objects.
  if (isShared()) return;
  for (int32_t i = 0; i < block_->count; i++) {
    void* p = items()[i];
    if (!p) continue;
    // The slot is emptied before the delete, so a destructor that looks at this array does not
    // find the dying object.
    items()[i] = nullptr;
    // An object held twice is deleted once.
    for (int32_t j = i + 1; j < block_->count; j++)
      if (items()[j] == p) items()[j] = nullptr;
    delete static_cast<sBase*>(p);
  }
  setCount(0);
}

void sArray::deleteRange(int32_t start, int32_t count) {
  if (isShared()) return;
  int32_t n = block_->count;
  if (start < 0) start = 0;
  if (start >= n) return;
  // Comparing with n - start avoids overflow in start + count. With 5 elements, start 3 and count
  // 10, the end is 5; a negative count means up to the end.
  int32_t end = count < 0 || count > n - start ? n : start + count;
  for (int32_t i = start; i < end; i++) {
    void* p = items()[i];
    if (!p) continue;
    // The whole array is searched, so a second pointer outside the range becomes null as well. The
    // count stays: deleted places remain as null slots, unlike after deleteAll.
    for (int32_t j = 0; j < n; j++)
      if (items()[j] == p) items()[j] = nullptr;
    delete static_cast<sBase*>(p);
  }
}

// ---- sBigArray ----

sBigArray::~sBigArray() { removeAll(); }

sArrayItem* sBigArray::find(uint32_t key) const {
  uint32_t buckets = static_cast<uint32_t>(buckets_.count());
  if (buckets == 0) return nullptr;
  for (sArrayItem* item = bucketHead(static_cast<int32_t>(key % buckets)); item; item = item->next)
    if (item->key == key) return item;
  return nullptr;
}

void* sBigArray::lookup(uint32_t key) const {
  sArrayItem* item = find(key);
  // Null stands both for a missing key and for a key stored with a null value; find tells them
  // apart.
  return item ? item->value : nullptr;
}

sArrayItem* sBigArray::insert(uint32_t key, void* value) {
  if (sArrayItem* item = find(key)) {
    // The earlier value is overwritten without being deleted, so a caller that owns it must fetch
    // it first.
    item->value = value;
    return item;
  }
  // Growing has to come before the bucket is chosen, because the remainder depends on the bucket
  // count. It also makes sure that there is a bucket at all.
  if (int32_t grown = grownBucketCount(count_, buckets_.count())) rehash(grown);
  sArrayItem* item = new sArrayItem(key, value);
  int32_t b = static_cast<int32_t>(key % static_cast<uint32_t>(buckets_.count()));
  item->next = bucketHead(b);
  buckets_.set(b, item);
  count_++;
  return item;
}

void* sBigArray::remove(uint32_t key) {
  uint32_t buckets = static_cast<uint32_t>(buckets_.count());
  if (buckets == 0) return nullptr;
  int32_t b = static_cast<int32_t>(key % buckets);
  void* value = nullptr;
  if (!unlinkFirst<sArrayItem>(
          buckets_, b, [key](const sArrayItem* item) { return item->key == key; }, value))
    return nullptr;
  count_--;
  // With 16 buckets, 5 items left give 31 and stay, while 4 give 25 and halve the table to 8. That
  // is a load of exactly 50, so the next insertion does not double it straight back. Removing the
  // last item from a single bucket leaves none, which the lookups check for.
  if (shrinks(count_, buckets_.count())) rehash(buckets_.count() / 2);
  return value;
}

void sBigArray::rehash(int32_t buckets) {
  moveChains<sArrayItem>(buckets_, buckets, [](const sArrayItem* item) { return item->key; });
}

void sBigArray::removeAll() {
  deleteChains<sArrayItem>(buckets_);
  count_ = 0;
}

void sBigArray::deleteValues() {
  for (int32_t i = 0; i < buckets_.count(); i++)
    for (sArrayItem* item = bucketHead(i); item; item = item->next) {
      sBase* value = static_cast<sBase*>(item->value);
      // The items and their keys stay in the map with null values, so lookup answers null for them
      // afterwards.
      item->value = nullptr;
      delete value;
    }
}

// Lists each distinct value once and leaves out nulls, in bucket order and not in key order. The
// search of `out` for each value makes the cost grow with the square of their number.
void sBigArray::collectValues(sVector& out) const {
  out.setCount(0);
  for (int32_t i = 0; i < buckets_.count(); i++)
    for (sArrayItem* item = bucketHead(i); item; item = item->next)
      if (item->value && out.indexOf(item->value) < 0) out.append(item->value);
}

// ---- sHashTable ----

sHashTable::~sHashTable() { removeAll(); }

uint32_t sHashTable::hashOf(const sUniChar* text, int32_t length) {
  uint32_t h = 0;
  if (!text) return 0;
  // For "ab" this gives 97, then 98 + 2 * 97 = 292, which is bucket 4 of 16. Each step shifts
  // earlier units up by one bit, so only the last 32 units affect the result: long texts with the
  // same ending share a chain and are told apart by comparison.
  for (int32_t i = 0; i < length; i++) h = static_cast<uint32_t>(text[i]) + 2u * h;
  return h;
}

uint32_t sHashTable::hashOf(const sUniChar* text) { return hashOf(text, uniLength(text)); }

// Finds a text without building an sUniString. It must hash exactly as the overload with a length
// does, since insert used that one to choose the bucket.
void* sHashTable::find(const sUniChar* text) const {
  uint32_t buckets = static_cast<uint32_t>(buckets_.count());
  if (buckets == 0) return nullptr;
  for (sHashItem* item = bucketHead(static_cast<int32_t>(hashOf(text) % buckets)); item; item = item->next)
    if (item->compareChars(text) == 0) return item->value;
  return nullptr;
}

sHashItem* sHashTable::findItem(const sUniString& key) const {
  uint32_t buckets = static_cast<uint32_t>(buckets_.count());
  if (buckets == 0) return nullptr;
  uint32_t h = hashOf(key.chars(), key.length());
  for (sHashItem* item = bucketHead(static_cast<int32_t>(h % buckets)); item; item = item->next)
    if (item->equals(key)) return item;
  return nullptr;
}

void* sHashTable::find(const sUniString& key) const {
  sHashItem* item = findItem(key);
  return item ? item->value : nullptr;
}

sHashItem* sHashTable::insert(const sUniString& key, void* value) {
  if (sHashItem* item = findItem(key)) {
    // Replacing the value in place keeps one item per text, which lets the atom table point a
    // repeated name at its newer atom.
    item->value = value;
    return item;
  }
  if (int32_t grown = grownBucketCount(count_, buckets_.count())) rehash(grown);
  sHashItem* item = new sHashItem(key, value);
  int32_t b = static_cast<int32_t>(hashOf(key.chars(), key.length()) % static_cast<uint32_t>(buckets_.count()));
  item->next = bucketHead(b);
  buckets_.set(b, static_cast<sBase*>(item));
  count_++;
  return item;
}

void* sHashTable::remove(const sUniString& key) {
  uint32_t buckets = static_cast<uint32_t>(buckets_.count());
  if (buckets == 0) return nullptr;
  int32_t b = static_cast<int32_t>(hashOf(key.chars(), key.length()) % buckets);
  void* value = nullptr;
  if (!unlinkFirst<sHashItem>(
          buckets_, b, [&key](const sHashItem* item) { return item->equals(key); }, value))
    return nullptr;
  count_--;
  if (shrinks(count_, buckets_.count())) rehash(buckets_.count() / 2);
  return value;
}

// Walks every chain, since the hash is of no help in finding a value. If several keys hold it, the
// first in bucket order is returned, and a rehash can change which one that is.
sHashItem* sHashTable::findByValue(const void* value) const {
  for (int32_t i = 0; i < buckets_.count(); i++)
    for (sHashItem* item = bucketHead(i); item; item = item->next)
      if (item->value == value) return item;
  return nullptr;
}

void sHashTable::rehash(int32_t buckets) {
  // The hash is computed again from each item's text, so it must be the same function that find
  // and insert use.
  moveChains<sHashItem>(buckets_, buckets, [](const sHashItem* item) { return hashOf(item->chars(), item->length()); });
}

void sHashTable::removeAll() {
  deleteChains<sHashItem>(buckets_);
  count_ = 0;
}

void sHashTable::listItems(sVector& out) const {
  out.setCount(0);
  // Hands out the table's own items, not copies, so they are valid only until they are removed.
  // They are stored as sBase pointers and must be cast back by way of sBase.
  for (int32_t i = 0; i < buckets_.count(); i++)
    for (sHashItem* item = bucketHead(i); item; item = item->next) out.append(static_cast<sBase*>(item));
}
