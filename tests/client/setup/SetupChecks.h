// What the one-time set-ups leave in the protocol engine, for the set-up
// tests: the registrations each set-up makes, counted so that a repeated
// set-up would show.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "engine/HTAlert.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTLib.h"
#include "engine/HTList.h"
#include "engine/HTNet.h"
#include "engine/HTProt.h"
#include "engine/HTTrans.h"

namespace vexlink_test {

struct EngineRegistrations {
  int beforeFilters = 0;
  int afterFilters = 0;
  int transferCodings = 0;
};

inline EngineRegistrations engineRegistrations() {
  return {HTList_count(HTNet_before()), HTList_count(HTNet_after()), HTList_count(HTFormat_transferCoding())};
}

// The engine set-up's registrations.
inline void expectEngineSetUp() {
  EXPECT_TRUE(HTLib_isInitialized());
  EXPECT_STREQ(HTLib_appName(), "Vantrel_Vexlink");
  EXPECT_STREQ(HTLib_appVersion(), "2.9");
  EXPECT_EQ(HTAlert_interactive(), 0);
  EXPECT_EQ(HTHost_eventTimeout(), 3600000);
  EXPECT_NE(HTTransport_find(nullptr, "buffered_tcp"), nullptr);
  EXPECT_NE(HTTrace_getCallback(), nullptr);
  EXPECT_GE(HTList_count(HTNet_before()), 1);
  EXPECT_GE(HTList_count(HTNet_after()), 1);
}

// The HTTP layer's registrations.
inline void expectHttpLayerSetUp() {
  HTProtocol* http = HTProtocol_find(nullptr, "http");
  ASSERT_NE(http, nullptr);
  EXPECT_STREQ(HTProtocol_transport(http), "buffered_tcp");
  EXPECT_EQ(HTProtocol_id(http), 80);
  EXPECT_EQ(HTList_count(HTFormat_transferCoding()), 2) << "deflate and chunked";
}

}  // namespace vexlink_test
