// The HTTP layer's one-time set-up as the host triggers it (the first
// Http::pump): the certificate hooks are armed on every TLS connection, the
// context negotiates the version, "https" runs on "secure_tcp" at port 443;
// and Http::setCertificateErrorCallback fills the checker's callback slot.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "auth/CertErrorInfo.h"
#include "client/VexlinkHttp.h"
#include "engine/HTChannl.h"
#include "engine/HTProt.h"
#include "engine/ssl/HTSSL.h"
#include "hostframework/StandIn.h"

namespace {

using namespace vantrel::Vexlink;

class HostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(VexlinkHttpInitialize(&standinLookup)); }
  void TearDown() override { VexlinkHttpTerminate(); }
};

::testing::Environment* const kHost = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

void hostCallback(const Http::CertificateErrorInfo*, unsigned char*) {}

TEST(CertificateSetUp, FirstPumpRegistersHttpsWithVerifiedConnections) {
  EXPECT_EQ(HTSSL_context(), nullptr);
  Http::pump();
  ASSERT_NE(HTSSL_context(), nullptr);
  EXPECT_EQ(HTSSL_getProtMethod(), 2);
  HTProtocol* https = HTProtocol_find(nullptr, "https");
  ASSERT_NE(https, nullptr);
  EXPECT_STREQ(HTProtocol_transport(https), "secure_tcp");
  EXPECT_EQ(HTProtocol_id(https), 443);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  HTChannel channel{};
  channel.sockfd = pair[0];
  HTSSL* record = HTSSL_new(&channel, "https://Secure.Example:8443/");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->certInfo, nullptr) << "the checker's record rides on every connection";
  EXPECT_EQ(SSL_get_verify_mode(record->ssl), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_get_app_data(record->ssl), static_cast<void*>(record->certInfo));
  HTSSL_free(record);
  EXPECT_EQ(channel.ssl, nullptr);
  close(pair[0]);
  close(pair[1]);
}

TEST(CertificateSetUp, HostCallbackFillsTheCheckersSlot) {
  EXPECT_EQ(certificateErrorCallback(), nullptr) << "no callback until the host sets one";
  Http::setCertificateErrorCallback(&hostCallback, 4242);
  EXPECT_EQ(certificateErrorCallback(), &hostCallback);
  EXPECT_EQ(certificateErrorUserData(), 4242u);
  Http::setCertificateErrorCallback(nullptr, 0);
  EXPECT_EQ(certificateErrorCallback(), nullptr);
}

}  // namespace
