// The pause between idle pump rounds: none inside the busy window that follows progress,
// then doubling from microseconds to its cap, and a new window after a round that made
// progress.
#include "tools/vexlink/IdleBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::microseconds;
using vexlink_cli::IdleBackoff;

TEST(VexlinkIdleBackoff, NoWaitInsideTheBusyWindowThenDoublingUpToTheCap) {
  IdleBackoff backoff;
  const IdleBackoff::Clock::time_point start{};
  EXPECT_EQ(backoff.waitAt(start), microseconds(0));
  EXPECT_EQ(backoff.waitAt(start + IdleBackoff::kBusyWindow / 2), microseconds(0));
  std::vector<microseconds> seen;
  for (int i = 0; i < 12; ++i) seen.push_back(backoff.waitAt(start + IdleBackoff::kBusyWindow + microseconds(i)));
  EXPECT_EQ(seen[0], IdleBackoff::kFirstWait);
  EXPECT_EQ(seen[1], IdleBackoff::kFirstWait * 2);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), IdleBackoff::kLongestWait);
  EXPECT_LE(IdleBackoff::kLongestWait, microseconds(10000)) << "an idle transfer must still be pumped often";
  EXPECT_LE(IdleBackoff::kBusyWindow, microseconds(1000)) << "a silent server must not hold a core busy for long";
}

TEST(VexlinkIdleBackoff, ProgressStartsANewBusyWindow) {
  IdleBackoff backoff;
  const IdleBackoff::Clock::time_point start{};
  backoff.waitAt(start);
  EXPECT_EQ(backoff.waitAt(start + IdleBackoff::kBusyWindow), IdleBackoff::kFirstWait);
  EXPECT_EQ(backoff.waitAt(start + IdleBackoff::kBusyWindow * 2), IdleBackoff::kFirstWait * 2);
  backoff.progressed();
  const IdleBackoff::Clock::time_point later = start + IdleBackoff::kBusyWindow * 10;
  EXPECT_EQ(backoff.waitAt(later), microseconds(0));
  EXPECT_EQ(backoff.waitAt(later + IdleBackoff::kBusyWindow), IdleBackoff::kFirstWait);
}

}  // namespace
