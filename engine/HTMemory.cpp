// Checked memory for the engine: thin wrappers over the C library's allocator
// and the one out-of-memory routine, which stops the process.
#include "engine/HTMemory.h"

#include <cstdio>
#include <cstdlib>

void* HTMemory_malloc(size_t size) { return malloc(size); }

void* HTMemory_calloc(size_t count, size_t size) { return calloc(count, size); }

void* HTMemory_realloc(void* pointer, size_t size) { return realloc(pointer, size); }

void HTMemory_free(void* pointer) { free(pointer); }

void HTMemory_outofmem(const char* name, const char* file, unsigned long line) {
  fprintf(stderr, "%s: out of memory (%s:%lu); the program stops.\n", name ? name : "engine", file ? file : "?", line);
  fflush(stderr);
  abort();
}
