// Stored certificates: the deepest certificate of an accepted chain that
// reported both a self-signed certificate in the chain (19) and a missing
// local issuer (20) goes as PEM into "Certs" under the user's application
// data, named "%8.8x." from its subject-name hash with "~" added until free.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestPki.h"
#include "auth/CertDecision.h"
#include "auth/CertInfo.h"
#include "hostbridge/QORClient.h"
#include "hostframework/StandIn.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel::Vexlink;

std::string gDataHome;

class HostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/vexlink-certs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    gDataHome = tmpl;
    setenv("XDG_DATA_HOME", gDataHome.c_str(), 1);
    ASSERT_TRUE(QORClientInitialize(&standinLookup));
  }
  void TearDown() override {
    QORClientTerminate();
    std::error_code ignored;
    fs::remove_all(gDataHome, ignored);
  }
};

::testing::Environment* const kHost = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

fs::path certsFolder() { return fs::path(gDataHome) / "Vantrel" / "Certs"; }

std::string hashName(X509* cert) {
  char name[16];
  std::snprintf(name, sizeof name, "%8.8lx.", X509_subject_name_hash(cert));
  return name;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

size_t filesInCerts() {
  if (!fs::exists(certsFolder())) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(certsFolder()), fs::directory_iterator()));
}

void clearCerts() {
  std::error_code ignored;
  fs::remove_all(certsFolder(), ignored);
}

CertErrorEntry step(int error, int depth, X509* cert) {
  CertErrorEntry e;
  e.error = error;
  e.depth = depth;
  X509_up_ref(cert);
  e.certificate = X509Ref(cert);
  return e;
}

bool gAccept = true;
int gCalls = 0;
void callback(const CertificateErrorInfo*, unsigned char* accept) {
  ++gCalls;
  *accept = gAccept ? 1 : 0;
}

TEST(StoredCertificates, TwoRootsWithOneSubjectHashGetNameAndNameTilde) {
  clearCerts();
  testpki::Cert first = testpki::makeCA("Stored Root");
  testpki::Cert second = testpki::makeCA("Stored Root");
  ASSERT_EQ(hashName(first.get()), hashName(second.get()));
  EXPECT_TRUE(storeCertificatePem(first.get()));
  EXPECT_TRUE(storeCertificatePem(second.get()));
  const std::string name = hashName(first.get());
  EXPECT_EQ(readText(certsFolder() / name), testpki::pem(first.get()));
  EXPECT_EQ(readText(certsFolder() / (name + "~")), testpki::pem(second.get()));
  EXPECT_EQ(filesInCerts(), 2u);
}

TEST(StoredCertificates, NullCertificateIsNotStored) { EXPECT_FALSE(storeCertificatePem(nullptr)); }

class AcceptedChainStore : public ::testing::Test {
 protected:
  void SetUp() override {
    clearCerts();
    gCalls = 0;
    gAccept = true;
    storeCertificateErrorCallback(&callback, 0);
    info.host = "localhost";
    info.commonName = "localhost";
    info.port = 443;
  }
  testpki::Cert root = testpki::makeCA("Chain Root");
  testpki::Cert other = testpki::makeCA("Other Deep");
  testpki::Cert leaf = testpki::makeLeaf(root, "localhost", "DNS:localhost");
  CertInfo info;
};

TEST_F(AcceptedChainStore, BothErrorsStoreTheFirstCertificateAtTheGreatestDepth) {
  info.entries = {step(19, 2, root.get()), step(20, 2, other.get()), step(20, 1, root.get()), step(0, 0, leaf.get())};
  EXPECT_TRUE(askHostAboutChain(info));
  EXPECT_EQ(gCalls, 1);
  ASSERT_EQ(filesInCerts(), 1u);
  EXPECT_EQ(readText(certsFolder() / hashName(root.get())), testpki::pem(root.get()));
}

TEST_F(AcceptedChainStore, OneOfTheTwoErrorsStoresNothing) {
  info.entries = {step(20, 1, root.get()), step(20, 0, leaf.get())};
  EXPECT_TRUE(askHostAboutChain(info));
  info.entries = {step(19, 1, root.get()), step(19, 0, leaf.get())};
  EXPECT_TRUE(askHostAboutChain(info));
  EXPECT_EQ(filesInCerts(), 0u);
}

TEST_F(AcceptedChainStore, RefusedChainStoresNothing) {
  gAccept = false;
  info.entries = {step(19, 1, root.get()), step(20, 1, root.get()), step(0, 0, leaf.get())};
  EXPECT_FALSE(askHostAboutChain(info));
  EXPECT_EQ(filesInCerts(), 0u);
}

TEST_F(AcceptedChainStore, WithoutCallbackNothingIsAsked) {
  storeCertificateErrorCallback(nullptr, 0);
  info.entries = {step(19, 1, root.get()), step(20, 1, root.get()), step(0, 0, leaf.get())};
  EXPECT_FALSE(askHostAboutChain(info));
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(filesInCerts(), 0u);
}

}  // namespace
