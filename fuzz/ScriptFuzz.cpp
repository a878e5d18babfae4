// libFuzzer target for the compiler and the interpreter: compiles and runs
// arbitrary script text in a JavaScript engine with a time limit, in one of
// the four flavours (the first byte's bits 0-1). The clock moves a
// millisecond at every reading, so an endless script ends at the limit
// quickly and the same way every time. A run may fail; it must not crash.
#include <cstddef>
#include <cstdint>

#include "fuzz/ScriptFuzzInput.h"
#include "script/core/Engine.h"
#include "script/javascript/Platform.h"

namespace {

// The library (with its atom table, which only grows) starts afresh after
// this many inputs, so that a long run stays within memory.
constexpr int kInputsPerStart = 2000;
// The time limit of one input, in 50 ms ticks of the fake clock.
constexpr int32_t kLimitTicks = 4;

const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};

uint32_t gMilliseconds = 0;
uint32_t fakeClock() { return gMilliseconds++; }

int gInputs = 0;
sRunEngine* gEngine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (gInputs++ % kInputsPerStart == 0) {
    delete gEngine;
    sTerminate();
    platformSetTickSource(fakeClock);
    sInitialize(nullptr, 0);
    gEngine = static_cast<sRunEngine*>(sEngine::create(kEngineTypeJavaScript));
  }
  if (!gEngine) __builtin_trap();
  gEngine->setFlavourCode(kFlavours[data[0] & 3]);
  gEngine->initGlobals();
  sXValue result;
  gEngine->evaluate(unitsOf(data + 1, size - 1, false), result, kLimitTicks, 0, nullptr);
  // Whatever happened, the engine is usable again afterwards.
  if (gEngine->isRunning()) __builtin_trap();
  return 0;
}
