// Checked memory for the engine: the C library's allocator with one
// out-of-memory routine that stops the process, so no engine operation goes
// on with a null record.
#pragma once

#include <cstddef>

void* HTMemory_malloc(size_t size);
// Zero-filled.
void* HTMemory_calloc(size_t count, size_t size);
void* HTMemory_realloc(void* pointer, size_t size);
// Accepts null.
void HTMemory_free(void* pointer);

// Reports that the named operation could not get memory and ends the process.
[[noreturn]] void HTMemory_outofmem(const char* name, const char* file, unsigned long line);

// Calls HTMemory_outofmem with the caller's source position.
#define HT_OUTOFMEM(name) HTMemory_outofmem((name), __FILE__, __LINE__)
