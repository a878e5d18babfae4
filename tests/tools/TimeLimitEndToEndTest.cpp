// vexlink's -m against servers that no real server imitates on purpose: one that
// trickles its body a byte a second (the component's own time-out, which counts only
// silence, never fires; -m must end the transaction as a whole) and one that answers
// only after two seconds (-m 0 is no limit, not a limit of nothing). The error line of
// a transaction that outlived -m names its URL without the user information.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "peers/Peers.h"
#include "tools/CliRunner.h"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr int kTrickleBytes = 60;
constexpr int kSecondMs = 1000;

const char* const kHead = "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n";
const char* const kQuickAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nquick\n";

// Answers the first connection with a byte a second, every later one at once.
peers::FaultScript trickleThenQuick() {
  peers::FaultScript script;
  script.readRequest().send(kHead).sendPieces(std::string(kTrickleBytes, 'x'), 1, kSecondMs);
  script.nextConnection().readRequest().send(kQuickAnswer);
  return script;
}

std::string withUser(const peers::FaultServer& server, const std::string& path) {
  return "http://alice:secret@127.0.0.1:" + std::to_string(server.port()) + path;
}

TEST(VexlinkMaxTime, TrickledBodyIsEndedAtTheLimitWithError602) {
  const peers::FaultServer server(trickleThenQuick());
  const cli::Result r = cli::run({"-m", "2.5", withUser(server, "/slow")});
  EXPECT_EQ(r.exitStatus, 3) << cli::describe(r);
  EXPECT_EQ(r.err, "vexlink: error 602: Server stopped responding. (" + server.url("/slow") + ")\n")
      << cli::describe(r);
  EXPECT_THAT(r.err, Not(HasSubstr("secret")));
  // What came before the limit is printed; the rest never came.
  EXPECT_LT(r.out.size(), static_cast<size_t>(kTrickleBytes)) << cli::describe(r);
  EXPECT_EQ(r.out, std::string(r.out.size(), 'x'));
}

TEST(VexlinkMaxTime, LongNameAndSilentAndTheNextUrlRunsOnAFreshConnection) {
  const peers::FaultServer server(trickleThenQuick());
  const cli::Result r = cli::run({"-s", "--max-time", "2", server.url("/slow"), server.url("/quick")});
  EXPECT_EQ(r.exitStatus, 3) << cli::describe(r);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, testing::EndsWith("quick\n")) << cli::describe(r);
  EXPECT_EQ(server.connections(), 2) << "the stopped transaction's connection must not carry the next request";
}

TEST(VexlinkMaxTime, ZeroIsNoLimit) {
  peers::FaultScript script;
  script.readRequest().sleepMs(2 * kSecondMs).send(kQuickAnswer);
  const peers::FaultServer server(script);
  const cli::Result r = cli::run({"-m", "0", server.url("/late")});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  EXPECT_EQ(r.out, "quick\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
