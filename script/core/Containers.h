// The engine's containers: copy-on-write pointer vectors (sVector, sArray,
// tsArray<T>) and chained hash maps with integer keys (sBigArray,
// tsBigArray<T>) and UTF-16 string keys (sHashTable, tsHashTable<T>).
#pragma once

#include <cstdint>

#include "script/core/Base.h"
#include "script/core/UniString.h"

// A vector of pointers whose block is shared by copies until one of them
// writes. Capacities are 0 (the shared empty block) or 8, 16, 32, ...
class sVector {
 public:
  sVector() noexcept;
  sVector(const sVector& other) noexcept;
  sVector& operator=(const sVector& other) noexcept;
  ~sVector();

  // Shares other's block, releasing its own.
  void assign(const sVector& other) noexcept;

  int32_t count() const { return block_->count; }
  bool isEmpty() const { return block_->count == 0; }
  // Element i, or null when i is out of range.
  void* at(int32_t i) const { return i >= 0 && i < block_->count ? slots(block_)[i] : nullptr; }
  void* operator[](int32_t i) const { return at(i); }
  // Replaces element i (detaching first); out of range does nothing.
  void set(int32_t i, void* p);
  // Index of the first element equal to p, or -1.
  int32_t indexOf(const void* p) const;

  // Grows (new slots null) or shrinks to n elements; n <= 0 empties.
  void setCount(int32_t n);
  // Count 0, capacity kept.
  void clear();
  // Inserts before index, clamped to 0..count.
  void insert(void* p, int32_t index);
  // Returns the new element's index.
  int32_t append(void* p);
  void appendAll(const sVector& other);
  // Removes and returns the element at index (clamped to 0..count-1); null on
  // an empty vector.
  void* removeAt(int32_t index);
  // Removes the first element equal to p; returns it, or null when absent.
  void* remove(const void* p);
  // Gives the vector a private copy of a shared block.
  void detach();

  // For tests and diagnostics.
  int32_t capacity() const { return block_->capacity; }
  int32_t shareCount() const { return block_->refCount; }
  bool sharesBlockWith(const sVector& other) const { return block_ == other.block_; }
  bool usesSharedEmpty() const;

 protected:
  // The header keeps the pointer slots behind it 8-byte aligned.
  struct Block {
    int32_t refCount;
    int32_t count;
    int32_t capacity;
    int32_t unused;
  };
  static void** slots(Block* b) { return reinterpret_cast<void**>(b + 1); }
  static Block* sharedEmpty();
  static Block* allocateBlock(int32_t capacity);
  static void release(Block* b) noexcept;
  bool isShared() const { return block_->refCount > 1; }
  void** items() { return slots(block_); }

  Block* block_;
};

// A vector of engine objects, which it may delete.
class sArray : public sVector {
 public:
  sArray() = default;
  sArray(const sArray&) = default;
  sArray& operator=(const sArray&) = default;

  // Deletes every non-null element and empties the vector; nothing when the
  // block is shared.
  void deleteAll();
  // Deletes the elements in [start, start + count) (count < 0: to the end),
  // nulling every slot that held each of them; nothing when shared.
  void deleteRange(int32_t start, int32_t count = -1);
};

// sArray typed for T, a class derived from sBase.
template <typename T>
class tsArray : public sArray {
 public:
  T* at(int32_t i) const { return fromSlot(sVector::at(i)); }
  T* operator[](int32_t i) const { return at(i); }
  void set(int32_t i, T* p) { sVector::set(i, toSlot(p)); }
  int32_t indexOf(const T* p) const { return sVector::indexOf(toSlot(const_cast<T*>(p))); }
  void insert(T* p, int32_t index) { sVector::insert(toSlot(p), index); }
  int32_t append(T* p) { return sVector::append(toSlot(p)); }
  T* removeAt(int32_t index) { return fromSlot(sVector::removeAt(index)); }
  T* remove(const T* p) { return fromSlot(sVector::remove(toSlot(const_cast<T*>(p)))); }

  static void* toSlot(T* p) { return static_cast<sBase*>(p); }
  static T* fromSlot(void* p) { return static_cast<T*>(static_cast<sBase*>(p)); }
};

// ---- Integer-keyed map ----

class sArrayItem : public sBase {
 public:
  sArrayItem(uint32_t k, void* v) : key(k), value(v) {}
  uint32_t key;
  void* value;
  sArrayItem* next = nullptr;
};

// Buckets of chained items, key modulo the bucket count; kept between 30 %
// and 50 % load. Not copyable: it owns its items.
class sBigArray {
 public:
  sBigArray() = default;
  ~sBigArray();
  sBigArray(const sBigArray&) = delete;
  sBigArray& operator=(const sBigArray&) = delete;

  int32_t count() const { return count_; }
  int32_t bucketCount() const { return buckets_.count(); }

  sArrayItem* find(uint32_t key) const;
  // The value of key, or null.
  void* lookup(uint32_t key) const;
  // Replaces the value of a present key (the old one is not deleted); returns
  // the item.
  sArrayItem* insert(uint32_t key, void* value);
  // The removed value, or null.
  void* remove(uint32_t key);
  // Deletes every item (not the values).
  void removeAll();
  // Deletes every value (as sBase) and nulls it, keeping the items.
  void deleteValues();
  // Empties out and appends each distinct non-null value in bucket order.
  void collectValues(sVector& out) const;
  // The first item of bucket i (chains follow `next`), for walks.
  sArrayItem* bucketHead(int32_t i) const { return static_cast<sArrayItem*>(buckets_.at(i)); }

 private:
  void rehash(int32_t buckets);
  sArray buckets_;
  int32_t count_ = 0;
};

template <typename T>
class tsBigArray : public sBigArray {
 public:
  T* lookup(uint32_t key) const { return fromSlot(sBigArray::lookup(key)); }
  sArrayItem* insert(uint32_t key, T* value) { return sBigArray::insert(key, toSlot(value)); }
  T* remove(uint32_t key) { return fromSlot(sBigArray::remove(key)); }
  static T* valueOf(const sArrayItem* item) { return item ? fromSlot(item->value) : nullptr; }

  static void* toSlot(T* p) { return static_cast<sBase*>(p); }
  static T* fromSlot(void* p) { return static_cast<T*>(static_cast<sBase*>(p)); }
};

// ---- String-keyed map ----

// An item is its own key string.
class sHashItem : public sUniString {
 public:
  sHashItem(const sUniString& k, void* v) : sUniString(k), value(v) {}
  void* value;
  sHashItem* next = nullptr;
};

class sHashTable {
 public:
  sHashTable() = default;
  ~sHashTable();
  sHashTable(const sHashTable&) = delete;
  sHashTable& operator=(const sHashTable&) = delete;

  int32_t count() const { return count_; }
  int32_t bucketCount() const { return buckets_.count(); }

  // h = unit + 2 * h over the units, wrapping in 32 bits; null text is 0.
  static uint32_t hashOf(const sUniChar* text, int32_t length);
  static uint32_t hashOf(const sUniChar* text);

  // The value of the key, or null. The text form matches by the string order
  // (compareChars answers 0).
  void* find(const sUniChar* text) const;
  void* find(const sUniString& key) const;
  sHashItem* findItem(const sUniString& key) const;
  // Replaces the value of a present key (the old one is not deleted); returns
  // the item.
  sHashItem* insert(const sUniString& key, void* value);
  // The removed value, or null.
  void* remove(const sUniString& key);
  // The item holding that value, or null.
  sHashItem* findByValue(const void* value) const;
  // Deletes every item (not the values).
  void removeAll();
  // Empties out and appends every item in bucket order.
  void listItems(sVector& out) const;
  sHashItem* bucketHead(int32_t i) const { return static_cast<sHashItem*>(static_cast<sBase*>(buckets_.at(i))); }

 private:
  void rehash(int32_t buckets);
  sArray buckets_;
  int32_t count_ = 0;
};

template <typename T>
class tsHashTable : public sHashTable {
 public:
  T* find(const sUniChar* text) const { return fromSlot(sHashTable::find(text)); }
  T* find(const sUniString& key) const { return fromSlot(sHashTable::find(key)); }
  sHashItem* insert(const sUniString& key, T* value) { return sHashTable::insert(key, toSlot(value)); }
  T* remove(const sUniString& key) { return fromSlot(sHashTable::remove(key)); }
  sHashItem* findByValue(const T* value) const { return sHashTable::findByValue(toSlot(const_cast<T*>(value))); }
  static T* valueOf(const sHashItem* item) { return item ? fromSlot(item->value) : nullptr; }

  static void* toSlot(T* p) { return static_cast<sBase*>(p); }
  static T* fromSlot(void* p) { return static_cast<T*>(static_cast<sBase*>(p)); }
};
