// The decision on a server certificate after a real handshake (a BIO pair,
// certificates made in memory): a name mismatch is refused whatever the host
// says, a verified chain passes without asking, a failing chain is refused
// without a callback, and the callback's acceptance is remembered for the
// same host, port and chain for the rest of the process.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestPki.h"
#include "auth/CertDecision.h"
#include "auth/CertInfo.h"
#include "hostbridge/QORClient.h"
#include "hostframework/StandIn.h"

namespace {

using namespace vantrel::Vexlink;

class HostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(QORClientInitialize(&standinLookup)); }
  void TearDown() override { QORClientTerminate(); }
};

::testing::Environment* const kHost = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// What the test callback does and what it was shown.
struct Seen {
  int32_t size = 0;
  unsigned long userData = 0;
  std::vector<CertificateProperties> depths;  // properties by depth, walked through the links
  bool linksConsistent = true;
};

enum class Answer { Accept, Decline, Throw, LeaveAlone };
Answer gAnswer = Answer::Accept;
int gCalls = 0;
Seen gSeen;

void testCallback(const CertificateErrorInfo* info, unsigned char* accept) {
  ++gCalls;
  gSeen = Seen();
  gSeen.size = info->size;
  gSeen.userData = info->userData;
  const CertificateEntry* previous = nullptr;
  for (const CertificateEntry* e = info->certificate; e; e = e->greaterDepth) {
    if (e->smallerDepth != previous) gSeen.linksConsistent = false;
    gSeen.depths.push_back(e->properties);
    previous = e;
  }
  switch (gAnswer) {
    case Answer::Accept:
      *accept = 1;
      break;
    case Answer::Decline:
      *accept = 0;
      break;
    case Answer::Throw:
      throw std::runtime_error("callback failed");
    case Answer::LeaveAlone:
      break;
  }
}

// The process-wide certificates of these tests.
struct Pki {
  testpki::Cert root = testpki::makeCA("Decision Root");
  testpki::Cert intermediate = testpki::makeCA("Decision Intermediate", &root);
  testpki::Cert leaf = testpki::makeLeaf(root, "localhost", "DNS:localhost,IP:127.0.0.1");
  testpki::Cert deepLeaf = testpki::makeLeaf(intermediate, "localhost", "DNS:localhost,IP:127.0.0.1");
  testpki::Cert wrong = testpki::makeLeaf(root, "other.example", "DNS:other.example");
  testpki::Cert self = [] {
    testpki::CertSpec shape;
    shape.subjectAltName = "DNS:localhost,IP:127.0.0.1";
    return testpki::makeCert(shape);
  }();
};

Pki& pki() {
  static Pki p;
  return p;
}

// One connection: handshake, then the decision; the record is freed after.
bool connect(SSL_CTX* server, SSL_CTX* client, const char* url) {
  testpki::SslPtr c(SSL_new(client));
  testpki::SslPtr s(SSL_new(server));
  CertInfo* info = newCertInfo(c.get(), url);
  EXPECT_NE(info, nullptr);
  EXPECT_TRUE(testpki::handshake(c.get(), s.get())) << "handshake with " << url;
  bool accepted = checkCertInfo(info);
  c.reset();
  freeCertInfo(info);
  return accepted;
}

class CertDecision : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = 0;
    gAnswer = Answer::Accept;
    storeCertificateErrorCallback(&testCallback, 77);
  }
  testpki::CtxPtr trusting = testpki::clientContext({&pki().root});
  testpki::CtxPtr trustingNothing = testpki::clientContext();
};

// Runs first: the process has no callback yet.
TEST(CertDecisionWithoutCallback, VerifiedChainPassesAndFailingChainIsRefused) {
  storeCertificateErrorCallback(nullptr, 0);
  auto good = testpki::serverContext(pki().leaf);
  auto self = testpki::serverContext(pki().self);
  auto trusting = testpki::clientContext({&pki().root});
  EXPECT_TRUE(connect(good.get(), trusting.get(), "https://localhost:8443/"));
  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://localhost:8443/"));
  EXPECT_EQ(acceptedCertificateCount(), 0u);
}

TEST_F(CertDecision, VerifiedChainWithTheHostsNamePassesWithoutAsking) {
  auto good = testpki::serverContext(pki().leaf);
  EXPECT_TRUE(connect(good.get(), trusting.get(), "https://LOCALHOST:8443/index.html"));
  EXPECT_TRUE(connect(good.get(), trusting.get(), "https://127.0.0.1:8443/"));
  EXPECT_EQ(gCalls, 0);
}

TEST_F(CertDecision, WrongHostNameRefusedEvenWhenCallbackAccepts) {
  auto wrong = testpki::serverContext(pki().wrong);
  EXPECT_FALSE(connect(wrong.get(), trusting.get(), "https://localhost:8443/"));
  EXPECT_FALSE(connect(wrong.get(), trustingNothing.get(), "https://localhost:8443/"));
  EXPECT_EQ(gCalls, 0) << "a name mismatch is never put to the host";
}

TEST_F(CertDecision, DeclinedChainIsRefusedAndAskedAgainNextTime) {
  auto self = testpki::serverContext(pki().self);
  gAnswer = Answer::Decline;
  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://localhost:9001/"));
  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://localhost:9001/"));
  EXPECT_EQ(gCalls, 2);
}

TEST_F(CertDecision, AcceptedChainIsRememberedForThatHostAndPort) {
  auto self = testpki::serverContext(pki().self);
  const size_t before = acceptedCertificateCount();
  EXPECT_TRUE(connect(self.get(), trusting.get(), "https://localhost:9002/"));
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(acceptedCertificateCount(), before + 1);

  gAnswer = Answer::Decline;
  EXPECT_TRUE(connect(self.get(), trusting.get(), "https://localhost:9002/")) << "accepted earlier";
  EXPECT_EQ(gCalls, 1) << "the remembered chain is not asked about again";

  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://127.0.0.1:9002/")) << "another host asks again";
  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://localhost:9003/")) << "another port asks again";
  EXPECT_EQ(gCalls, 3);
}

TEST_F(CertDecision, CallbackThatLeavesAcceptAloneAccepts) {
  auto self = testpki::serverContext(pki().self);
  gAnswer = Answer::LeaveAlone;
  EXPECT_TRUE(connect(self.get(), trusting.get(), "https://localhost:9004/"));
  EXPECT_EQ(gCalls, 1);
}

TEST_F(CertDecision, CallbackThatThrowsRefuses) {
  auto self = testpki::serverContext(pki().self);
  gAnswer = Answer::Throw;
  EXPECT_FALSE(connect(self.get(), trusting.get(), "https://localhost:9005/"));
  EXPECT_EQ(gCalls, 1);
}

TEST_F(CertDecision, CallbackSeesEveryDepthWithItsProperties) {
  // Leaf, intermediate and root all sent; the root is not trusted.
  auto chain = testpki::serverContext(pki().deepLeaf, {&pki().intermediate, &pki().root});
  gAnswer = Answer::Decline;
  EXPECT_FALSE(connect(chain.get(), trustingNothing.get(), "https://localhost:9006/"));
  ASSERT_EQ(gCalls, 1);
  EXPECT_EQ(gSeen.size, 16);
  EXPECT_EQ(gSeen.userData, 77u);
  EXPECT_TRUE(gSeen.linksConsistent);
  ASSERT_EQ(gSeen.depths.size(), 3u);
  const char* subjects[] = {"/CN=localhost", "/CN=Decision Intermediate", "/CN=Decision Root"};
  const char* issuers[] = {"/CN=Decision Intermediate", "/CN=Decision Root", "/CN=Decision Root"};
  for (size_t depth = 0; depth < 3; ++depth) {
    const CertificateProperties& p = gSeen.depths[depth];
    ASSERT_EQ(p.size(), 5u) << "depth " << depth;
    EXPECT_EQ(*findCertificateProperty(p, Http::CertificateSubject), subjects[depth]);
    EXPECT_EQ(*findCertificateProperty(p, Http::CertificateIssuer), issuers[depth]);
    EXPECT_EQ(*findCertificateProperty(p, Http::CertificateSerialNumber), "4097") << "serial 0x1001";
  }
}

TEST_F(CertDecision, ChainWithMissingIssuerIsPutToTheHost) {
  // Leaf and intermediate sent; the root is nowhere.
  auto chain = testpki::serverContext(pki().deepLeaf, {&pki().intermediate});
  gAnswer = Answer::Decline;
  EXPECT_FALSE(connect(chain.get(), trustingNothing.get(), "https://localhost:9007/"));
  EXPECT_EQ(gCalls, 1);
  EXPECT_GE(gSeen.depths.size(), 2u);
  // With the root trusted the same chain verifies.
  EXPECT_TRUE(connect(chain.get(), trusting.get(), "https://localhost:9007/"));
  EXPECT_EQ(gCalls, 1);
}

TEST(CertificateEntries, DepthsThatReportedNothingHaveNoProperties) {
  CertInfo info;
  info.host = "localhost";
  for (int depth : {0, 2}) {
    CertErrorEntry entry;
    entry.error = 20;
    entry.depth = depth;
    X509_up_ref(pki().leaf.get());
    entry.certificate = X509Ref(pki().leaf.get());
    info.entries.push_back(entry);
  }
  std::vector<CertificateEntry> entries = buildCertificateEntries(info);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].properties.size(), 5u);
  EXPECT_TRUE(entries[1].properties.empty());
  EXPECT_EQ(entries[2].properties.size(), 5u);
  EXPECT_EQ(entries[0].smallerDepth, nullptr);
  EXPECT_EQ(entries[0].greaterDepth, &entries[1]);
  EXPECT_EQ(entries[1].smallerDepth, &entries[0]);
  EXPECT_EQ(entries[2].greaterDepth, nullptr);
}

TEST(CertDecisionInput, MissingRecordOrLeafIsRefused) {
  EXPECT_FALSE(checkCertInfo(nullptr));
  CertInfo empty;
  empty.host = "localhost";
  EXPECT_FALSE(checkCertInfo(&empty)) << "no certificate was reported";
  freeCertInfo(nullptr);
  EXPECT_EQ(newCertInfo(nullptr, "https://localhost/"), nullptr);
}

TEST(CertInfoRecord, KeepsHostInLowerCaseAndThePort) {
  testpki::CtxPtr ctx = testpki::clientContext();
  testpki::SslPtr ssl(SSL_new(ctx.get()));
  CertInfo* info = newCertInfo(ssl.get(), "https://User:Pw@WWW.Example.TEST:8443/a");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->host, "www.example.test");
  EXPECT_EQ(info->port, 8443);
  EXPECT_EQ(SSL_get_verify_mode(ssl.get()), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_get_app_data(ssl.get()), info);
  ssl.reset();
  freeCertInfo(info);

  testpki::SslPtr ssl2(SSL_new(ctx.get()));
  CertInfo* defaultPort = newCertInfo(ssl2.get(), "https://localhost/");
  ASSERT_NE(defaultPort, nullptr);
  EXPECT_EQ(defaultPort->port, 443);
  ssl2.reset();
  freeCertInfo(defaultPort);
}

TEST(CertInfoRecord, EqualityNeedsHostNamePortAndEveryStep) {
  auto entry = [](int error, int depth, X509* cert) {
    CertErrorEntry e;
    e.error = error;
    e.depth = depth;
    X509_up_ref(cert);
    e.certificate = X509Ref(cert);
    return e;
  };
  CertInfo a;
  a.host = "localhost";
  a.commonName = "localhost";
  a.port = 443;
  a.entries = {entry(18, 0, pki().self.get())};
  CertInfo b = a;
  EXPECT_EQ(a, b);
  b.port = 444;
  EXPECT_NE(a, b);
  b = a;
  b.entries[0] = entry(18, 0, pki().leaf.get());
  EXPECT_NE(a, b) << "another certificate";
  b = a;
  b.entries.push_back(entry(18, 0, pki().self.get()));
  EXPECT_NE(a, b) << "another number of steps";
}

}  // namespace
