// The interview callback of vexlink: which user it hands over for a server and for a proxy
// challenge, and that it refuses once its answer for that kind was offered in the current
// transaction (a second challenge means the credentials were refused).
#include "tools/vexlink/Credentials.h"

#include <gtest/gtest.h>

namespace {

using vexlink_cli::Credentials;
using vexlink_cli::UserPassword;

// One reply of the interview callback. The strings are filled only when given is nonzero, so a
// refusal leaves both empty.
struct Answer {
  char given = 0;
  std::string user;
  std::string password;
};

// Calls the static callback with the object passed through its last pointer. The returned text is
// copied by pointer and length into the Answer, so the tests never depend on how long the
// callback's buffers live.
Answer ask(Credentials& credentials, bool isProxy, unsigned retry = 0) {
  // The callback takes char**, so the starting pointers need writable text rather than a string
  // literal.
  static char empty[] = "";
  char* user = empty;
  char* password = empty;
  unsigned userLength = 0, passwordLength = 0;
  Answer a;
  a.given = Credentials::interview("http://127.0.0.1:1", "realm", &user, &userLength, &password, &passwordLength, retry,
                                   isProxy ? 1 : 0, &credentials);
  if (a.given) {
    a.user.assign(user, userLength);
    a.password.assign(password, passwordLength);
  }
  return a;
}

// The colon in "p:w" checks that a password is handed over whole and not split.
TEST(VexlinkCredentials, ServerAndProxyChallengesGetTheirOwnUser) {
  Credentials credentials(UserPassword{"alice", "wonderland"}, UserPassword{"proxy-user", "p:w"});
  const Answer server = ask(credentials, false);
  ASSERT_TRUE(server.given);
  EXPECT_EQ(server.user, "alice");
  EXPECT_EQ(server.password, "wonderland");
  // The retry number is already 1 although this is the first proxy challenge; it must still be
  // answered, so a nonzero retry alone is no reason to refuse.
  const Answer proxy = ask(credentials, true, 1);
  ASSERT_TRUE(proxy.given);
  EXPECT_EQ(proxy.user, "proxy-user");
  EXPECT_EQ(proxy.password, "p:w");
}

// Offers are remembered per kind: server and proxy each get one answer, and newTransaction() is
// what makes the server user available again.
TEST(VexlinkCredentials, SecondChallengeOfAKindInOneTransactionIsRefused) {
  Credentials credentials(UserPassword{"alice", "wrong"}, UserPassword{"bob", "builder"});
  EXPECT_TRUE(ask(credentials, false, 0).given);
  EXPECT_FALSE(ask(credentials, false, 1).given) << "the server refused the answer: asking again must give up";
  EXPECT_TRUE(ask(credentials, true, 2).given) << "the proxy's first challenge is still answered";
  EXPECT_FALSE(ask(credentials, true, 3).given);
  credentials.newTransaction();
  EXPECT_TRUE(ask(credentials, false, 0).given) << "a new transaction offers the user again";
}

TEST(VexlinkCredentials, MissingUserOfAKindIsRefused) {
  Credentials serverOnly(UserPassword{"alice", "wonderland"}, std::nullopt);
  EXPECT_FALSE(ask(serverOnly, true).given);
  EXPECT_TRUE(ask(serverOnly, false).given);
  Credentials proxyOnly(std::nullopt, UserPassword{"bob", "builder"});
  EXPECT_FALSE(ask(proxyOnly, false).given);
  EXPECT_TRUE(proxyOnly.any());
  EXPECT_FALSE(Credentials(std::nullopt, std::nullopt).any());
}

// An empty user that was set differs from std::nullopt: given must be true here, while a missing
// user is refused.
TEST(VexlinkCredentials, EmptyUserAndPasswordAreHandedOverAsEmpty) {
  Credentials credentials(UserPassword{"", ""}, std::nullopt);
  const Answer a = ask(credentials, false);
  ASSERT_TRUE(a.given);
  EXPECT_EQ(a.user, "");
  EXPECT_EQ(a.password, "");
}

}  // namespace
