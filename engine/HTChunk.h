// Growable byte buffers. The bytes from size up to allocated are always zero,
// so existing data is always zero-terminated. Growth is in whole steps of
// growby bytes, which must be positive.
#pragma once

#include "engine/HTUtils.h"

struct HTChunk {
  int size;       // bytes in use
  int growby;     // allocation step
  int allocated;  // bytes allocated
  char* data;     // null until the first byte
};

// A new empty chunk ("HTChunk_new"); a growby below 1 is taken as 1.
HTChunk* HTChunk_new(int growby);
// Frees data and record; accepts null.
void HTChunk_delete(HTChunk* chunk);
// Size 0, the allocated bytes zeroed.
void HTChunk_clear(HTChunk* chunk);
// Bytes in use, -1 for null.
int HTChunk_size(HTChunk* chunk);
// The data (zero-terminated) or null.
char* HTChunk_data(HTChunk* chunk);
// Cuts to position when 0 <= position < size (zeroing the rest); 1, else 0.
int HTChunk_truncate(HTChunk* chunk, int position);
// Appends one byte ("HTChunk_putc").
void HTChunk_putc(HTChunk* chunk, char byte);
// Appends a block; nothing for a null chunk or block or length <= 0 ("HTChunk_putb").
void HTChunk_putb(HTChunk* chunk, const char* block, int length);
// Appends a zero-terminated string.
void HTChunk_puts(HTChunk* chunk, const char* string);
// Makes room for extra more bytes ("HTChunk_ensure").
void HTChunk_ensure(HTChunk* chunk, int extra);
