// The Object, Function and Array classes through the engine's C++
// interface: every flavour sees the members of every flavour's table, and
// toLocaleString passes its text through the host's localize before the
// class name goes in.
#include <gtest/gtest.h>

#include <string>

#include "script/core/Engine.h"
#include "tests/script/javascript/RewritingHost.h"

namespace {

class ObjectClasses : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sInitialize(nullptr, 0)); }
  void TearDown() override {
    delete engine_;
    sTerminate();
  }

  void start(uint32_t flavour) {
    engine_ = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
    ASSERT_NE(nullptr, engine_);
    engine_->setFlavourCode(flavour);
    ASSERT_TRUE(engine_->initGlobals());
  }
  std::string evaluate(const char* script) {
    sXValue result;
    if (!engine_->evaluate(sUniString(script), result, 0, 0, nullptr))
      return "error " + engine_->getError().message.toNarrow();
    return result.asString().toNarrow();
  }

  sRunEngine* engine_ = nullptr;
};

struct FlavourMember {
  uint32_t flavour;
  const char* expression;  // the member, which every flavour has
};

const FlavourMember kMembers[] = {
    {kFlavourMozi, "[].tostring"},
    {kFlavourMozi, "({}).valueof"},
    {kFlavourMozi, "(function () {}).tosource"},
    {kFlavourMicr, "[].toSource"},
    {kFlavourMicr, "({}).watch"},
    {kFlavourMicr, "({}).__proto__.toString"},
    {kFlavourEcma, "[].pop"},
    {kFlavourEcma, "[].unshift"},
    {kFlavourEcma, "({}).toSource"},
    {kFlavourKrth, "[].toLocaleString"},
    {kFlavourKrth, "[].concat"},
    {kFlavourKrth, "({}).hasOwnProperty"},
};

TEST_F(ObjectClasses, EveryFlavourSeesTheMembersOfEveryTable) {
  for (const FlavourMember& m : kMembers) {
    start(m.flavour);
    std::string script = std::string("typeof ") + m.expression;
    EXPECT_EQ("function", evaluate(script.c_str())) << m.expression;
    delete engine_;
    engine_ = nullptr;
  }
}

TEST_F(ObjectClasses, ToLocaleStringAsksTheHostThenNamesTheClass) {
  start(kFlavourMozi);
  EXPECT_EQ("[object Object]", evaluate("({}).toLocaleString()"));
  // A host that rewrites "[object %1]" into "<%1>".
  RewritingHost host(u"[object %1]", u"<%1>");
  engine_->setHostCallback(&host);
  EXPECT_EQ("<Object>", evaluate("({}).toLocaleString()"));
  EXPECT_EQ("<Function>", evaluate("Object.prototype.toLocaleString.call(function () {})"));
  EXPECT_EQ("[object Object]", evaluate("({}).toString()")) << "toString is not localized";
  engine_->setHostCallback(nullptr);
}

}  // namespace
