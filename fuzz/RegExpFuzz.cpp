// libFuzzer target for the regular-expression engine: compiles a pattern and
// searches a text with it under a step cap, with and without ignore case and
// multiline. The input is the pattern, a zero byte, then the text (UTF-8 bytes
// are taken as units, pairs as UTF-16 when the first byte is 0xFF).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ScriptFuzzInput.h"
#include "script/core/RegExp.h"
#include "script/core/UniString.h"

namespace {

// Steps per search, so that catastrophic patterns end quickly.
constexpr int64_t kFuzzStepLimit = 20000;
// Continue checks allowed per search (the engine's time-limit path).
constexpr int kFuzzChecks = 8;

int gChecks = 0;

bool fuzzCheck(void*) { return ++gChecks <= kFuzzChecks; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool wide = false;
  if (size > 0 && data[0] == 0xFF) {
    wide = true;
    ++data;
    --size;
  }
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  const sUniString pattern = unitsOf(data, split, wide);
  const sUniString text = split < size ? unitsOf(data + split + 1, size - split - 1, wide) : sUniString();

  sRegExp::setContinueCheck(fuzzCheck, nullptr);
  sRegExp re(pattern);
  re.setStepLimit(kFuzzStepLimit);
  for (int flags = 0; flags < 4; ++flags) {
    gChecks = 0;
    re.setCurrentIndex(0);
    // A global-style loop: search again from where the last match ended.
    for (int round = 0; round < 4; ++round) {
      if (!re.exec(text, flags & 1, flags & 2)) break;
      if (re.captureCount() < 1 || !re.capture(0)) __builtin_trap();
      if (re.lastMatchStart() < 0 || re.currentIndex() < re.lastMatchStart() || re.currentIndex() > text.length())
        __builtin_trap();
      if (re.currentIndex() == re.lastMatchStart()) re.setCurrentIndex(re.currentIndex() + 1);
    }
  }
  sRegExp::setContinueCheck(nullptr, nullptr);
  return 0;
}
