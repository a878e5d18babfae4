// Chunks: growth in whole steps, the zero byte that always follows the data,
// truncation, and the out-of-memory routine.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/HTChunk.h"
#include "engine/HTMemory.h"

namespace {

// Every byte from size up to allocated is zero.
void expectZeroTail(HTChunk* ch) {
  // ASSERT_EQ leaves only this helper at the first nonzero byte; the calling test carries on.
  for (int i = ch->size; i < ch->allocated; i++) ASSERT_EQ(ch->data[i], '\0') << "at " << i;
}

TEST(HTChunk, PutbGrowsInWholeStepsOfGrowby) {
  HTChunk* ch = HTChunk_new(8);
  HTChunk_putb(ch, "abcde", 5);
  EXPECT_EQ(ch->allocated, 8);
  HTChunk_putb(ch, "fgh", 3);  // needed 8 is not below 8: one more step
  EXPECT_EQ(ch->allocated, 16);
  EXPECT_EQ(HTChunk_size(ch), 8);
  EXPECT_STREQ(HTChunk_data(ch), "abcdefgh");
  expectZeroTail(ch);
  HTChunk_delete(ch);
}

TEST(HTChunk, PutcGrowsBeforeTheLastByteSoTheTerminatorStays) {
  HTChunk* ch = HTChunk_new(4);
  for (char c : std::string("abc")) HTChunk_putc(ch, c);
  EXPECT_EQ(ch->allocated, 4);
  EXPECT_EQ(ch->size, ch->allocated - 1);
  // With steps of 4, three characters leave one byte for the zero. The fourth must enlarge the
  // buffer to 8 first, or the text would lose its terminator.
  HTChunk_putc(ch, 'd');
  EXPECT_EQ(ch->allocated, 8);
  EXPECT_STREQ(ch->data, "abcd");
  expectZeroTail(ch);
  HTChunk_delete(ch);
}

TEST(HTChunk, PutsEnsureAndClearKeepTheZeroTail) {
  HTChunk* ch = HTChunk_new(16);
  HTChunk_puts(ch, "hello");
  HTChunk_ensure(ch, 100);
  // The 100 bytes are asked for on top of the 5 held, hence at least 105, rounded to whole steps
  // of 16.
  EXPECT_GE(ch->allocated, 105);
  EXPECT_EQ(ch->allocated % 16, 0);
  EXPECT_STREQ(ch->data, "hello");
  expectZeroTail(ch);
  // Clearing has to wipe the old bytes as well as reset the size, because the tail check now
  // starts at index 0.
  HTChunk_clear(ch);
  EXPECT_EQ(HTChunk_size(ch), 0);
  EXPECT_EQ(ch->data[0], '\0');
  expectZeroTail(ch);
  HTChunk_delete(ch);
}

TEST(HTChunk, TruncateOnlyInsideTheData) {
  HTChunk* ch = HTChunk_new(8);
  HTChunk_puts(ch, "abcdef");
  // A length equal to the present size is refused, as is a negative one.
  EXPECT_EQ(HTChunk_truncate(ch, 6), 0);
  EXPECT_EQ(HTChunk_truncate(ch, -1), 0);
  EXPECT_EQ(HTChunk_truncate(ch, 2), 1);
  EXPECT_STREQ(ch->data, "ab");
  expectZeroTail(ch);
  HTChunk_delete(ch);
}

TEST(HTChunk, NothingHappensForNullOrEmptyInput) {
  HTChunk* ch = HTChunk_new(8);
  HTChunk_putb(ch, nullptr, 3);
  HTChunk_putb(ch, "abc", 0);
  HTChunk_putb(ch, "abc", -5);
  // Storage is allocated with the first real data, so data is still null after three ignored
  // calls.
  EXPECT_EQ(ch->data, nullptr);
  EXPECT_EQ(HTChunk_size(nullptr), -1);
  EXPECT_EQ(HTChunk_data(nullptr), nullptr);
  HTChunk_putb(nullptr, "abc", 3);
  HTChunk_delete(nullptr);
  HTChunk_delete(ch);
}

TEST(HTChunk, BinaryBytesArePreserved) {
  HTChunk* ch = HTChunk_new(3);
  const char bytes[] = {'\0', '\xFF', '\x80', 'x', '\0'};
  HTChunk_putb(ch, bytes, 5);
  ASSERT_EQ(ch->size, 5);
  // Zero bytes count as data here, so the comparison goes by length; a string comparison would
  // stop at the first byte.
  EXPECT_EQ(memcmp(ch->data, bytes, 5), 0);
  expectZeroTail(ch);
  HTChunk_delete(ch);
}

TEST(HTMemoryDeathTest, OutOfMemoryStopsTheProcessNamingTheOperation) {
  EXPECT_DEATH(HT_OUTOFMEM("HTChunk_putb"), "HTChunk_putb: out of memory");
}

}  // namespace
