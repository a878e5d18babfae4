// The root of the script engine's classes and its code unit. Every engine
// object is made and freed through the current allocator (Allocator.h),
// which records in each block the allocator that supplied it.
#pragma once

#include <cstddef>

// One UTF-16 code unit of script text. Script text never goes through
// wchar_t, which is 32 bits wide here.
typedef char16_t sUniChar;

class sBase {
 public:
  virtual ~sBase() = default;

  // From the current allocator; throws std::bad_alloc ("bad allocation")
  // when it has no block.
  static void* operator new(std::size_t size);
  // Back to the allocator that supplied the block; null does nothing.
  static void operator delete(void* object);
};
