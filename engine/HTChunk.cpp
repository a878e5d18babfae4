// Growable byte buffers, always zero-terminated: the bytes from size up to
// allocated are kept zero. Sizes are ints; a growth past INT_MAX is treated
// as running out of memory rather than wrapping.
#include "engine/HTChunk.h"

#include <climits>
#include <cstring>

#include "engine/HTMemory.h"

namespace {

// Grows the buffer to newAllocated bytes, zeroing everything from zeroFrom on.
void regrow(HTChunk* ch, long long newAllocated, int zeroFrom, const char* where) {
  if (newAllocated > INT_MAX) HT_OUTOFMEM(where);
  int size = static_cast<int>(newAllocated);
  if (ch->data) {
    char* data = static_cast<char*>(HTMemory_realloc(ch->data, static_cast<size_t>(size)));
    if (!data) HT_OUTOFMEM(where);
    if (zeroFrom < size) memset(data + zeroFrom, 0, static_cast<size_t>(size - zeroFrom));
    ch->data = data;
  } else {
    ch->data = static_cast<char*>(HTMemory_calloc(static_cast<size_t>(size), 1));
    if (!ch->data) HT_OUTOFMEM(where);
  }
  ch->allocated = size;
}

// The allocation of the step above needed: needed rounded down to a step, plus a step.
long long stepAbove(long long needed, int growby) { return needed - needed % growby + growby; }

}  // namespace

HTChunk* HTChunk_new(int growby) {
  HTChunk* ch = static_cast<HTChunk*>(HTMemory_calloc(1, sizeof(HTChunk)));
  if (!ch) HT_OUTOFMEM("HTChunk_new");
  ch->growby = growby > 0 ? growby : 1;
  return ch;
}

void HTChunk_delete(HTChunk* ch) {
  if (!ch) return;
  HTMemory_free(ch->data);
  HTMemory_free(ch);
}

void HTChunk_clear(HTChunk* ch) {
  if (!ch) return;
  ch->size = 0;
  if (ch->data) memset(ch->data, 0, static_cast<size_t>(ch->allocated));
}

int HTChunk_size(HTChunk* ch) { return ch ? ch->size : -1; }

char* HTChunk_data(HTChunk* ch) { return ch ? ch->data : nullptr; }

int HTChunk_truncate(HTChunk* ch, int position) {
  if (!ch || position < 0 || position >= ch->size) return 0;
  memset(ch->data + position, 0, static_cast<size_t>(ch->size - position));
  ch->size = position;
  return 1;
}

void HTChunk_putc(HTChunk* ch, char byte) {
  if (!ch) return;
  if (!ch->data || ch->size >= ch->allocated - 1)
    regrow(ch, static_cast<long long>(ch->allocated) + ch->growby, ch->allocated, "HTChunk_putc");
  ch->data[ch->size++] = byte;
}

void HTChunk_putb(HTChunk* ch, const char* block, int length) {
  if (!ch || !block || length <= 0) return;
  long long needed = static_cast<long long>(ch->size) + length;
  if (needed >= ch->allocated)
    regrow(ch, stepAbove(needed, ch->growby), static_cast<int>(needed > INT_MAX ? INT_MAX : needed), "HTChunk_putb");
  memcpy(ch->data + ch->size, block, static_cast<size_t>(length));
  ch->size = static_cast<int>(needed);
}

void HTChunk_puts(HTChunk* ch, const char* string) {
  if (!string) return;
  size_t length = strlen(string);
  if (length > INT_MAX) HT_OUTOFMEM("HTChunk_putb");
  HTChunk_putb(ch, string, static_cast<int>(length));
}

void HTChunk_ensure(HTChunk* ch, int extra) {
  if (!ch || extra <= 0) return;
  long long needed = static_cast<long long>(ch->size) + extra;
  if (needed < ch->allocated) return;
  regrow(ch, stepAbove(needed, ch->growby), ch->size, "HTChunk_ensure");
}
