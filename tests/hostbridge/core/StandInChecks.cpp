// Registers the end-of-run check that the component asked the stand-in for
// no procedure with a wrong procedure type.
#include "StandInChecks.h"

std::string mismatchReport() {
  std::string text;
  for (const std::string& m : standin::procTypeMismatches()) text += "\n  " + m;
  return text;
}

namespace {

class NoMismatchAtEnd : public testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(standin::procTypeMismatches().empty()) << "procedure type mismatches:" << mismatchReport();
  }
};

const testing::Environment* const kNoMismatchAtEnd = testing::AddGlobalTestEnvironment(new NoMismatchAtEnd);

}  // namespace
