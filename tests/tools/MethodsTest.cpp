// The method names of -X: every transaction of the component by name in any letter
// case, and which of them carry a request body.
#include "tools/vexlink/Methods.h"

#include <cctype>

#include <gtest/gtest.h>

namespace {

using vantrel::Vexlink::Http;
using vexlink_cli::Transaction;

struct MethodCase {
  const char* name;
  Http::Transaction transaction;
  bool carriesBody;
};

class VexlinkMethods : public testing::TestWithParam<MethodCase> {};

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_P(VexlinkMethods, NameMapsToItsTransactionAndBack) {
  Transaction found = Http::NONE;
  ASSERT_TRUE(vexlink_cli::transactionForName(GetParam().name, &found));
  EXPECT_EQ(found, GetParam().transaction);
  found = Http::NONE;
  ASSERT_TRUE(vexlink_cli::transactionForName(lowerCase(GetParam().name), &found));
  EXPECT_EQ(found, GetParam().transaction);
  EXPECT_STREQ(vexlink_cli::transactionName(GetParam().transaction), GetParam().name);
  EXPECT_EQ(vexlink_cli::transactionCarriesBody(GetParam().transaction), GetParam().carriesBody);
}

// POST, PUT, PROPFIND, PROPPATCH, MOVE and LOCK carry a body; COPY does not, although MOVE does.
// The same six are listed in the refusal message that OptionsTest.cpp expects for a body with
// DELETE.
INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkMethods,
    testing::Values(MethodCase{"HEAD", Http::HEAD, false}, MethodCase{"GET", Http::GET, false},
                    MethodCase{"POST", Http::POST, true}, MethodCase{"OPTIONS", Http::OPTIONS, false},
                    MethodCase{"PUT", Http::PUT, true}, MethodCase{"DELETE", Http::DELETE, false},
                    MethodCase{"TRACE", Http::TRACE, false}, MethodCase{"PROPFIND", Http::PROPFIND, true},
                    MethodCase{"PROPPATCH", Http::PROPPATCH, true}, MethodCase{"MKCOL", Http::MKCOL, false},
                    MethodCase{"COPY", Http::COPY, false}, MethodCase{"MOVE", Http::MOVE, true},
                    MethodCase{"LOCK", Http::LOCK, true}, MethodCase{"UNLOCK", Http::UNLOCK, false}));

TEST(VexlinkMethods, UnknownNamesAreRefused) {
  Transaction found = Http::NONE;
  for (const char* name : {"", "NONE", "FETCH", "GETX", "GE", "CONNECT", "PATCH"}) {
    EXPECT_FALSE(vexlink_cli::transactionForName(name, &found)) << name;
  }
  EXPECT_EQ(found, Http::NONE);
}

}  // namespace
