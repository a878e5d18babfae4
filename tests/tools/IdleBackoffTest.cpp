// The pause between idle pump rounds: doubling from microseconds to its cap, and back to
// the shortest after a round that made progress.
#include "tools/vexlink/IdleBackoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using vexlink_cli::IdleBackoff;

TEST(VexlinkIdleBackoff, WaitDoublesUpToItsCapAndProgressResetsIt) {
  IdleBackoff backoff;
  EXPECT_EQ(backoff.nextWait(), IdleBackoff::kFirstWait);
  std::vector<microseconds> seen;
  for (int i = 0; i < 12; ++i) {
    backoff.idle();
    seen.push_back(backoff.nextWait());
  }
  EXPECT_EQ(seen[0], IdleBackoff::kFirstWait * 2);
  EXPECT_EQ(seen[1], IdleBackoff::kFirstWait * 4);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), IdleBackoff::kLongestWait);
  EXPECT_LE(IdleBackoff::kLongestWait, microseconds(10000)) << "an idle transfer must still be pumped often";
  backoff.progressed();
  EXPECT_EQ(backoff.nextWait(), IdleBackoff::kFirstWait);
}

}  // namespace
