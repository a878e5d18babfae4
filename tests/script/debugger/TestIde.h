// The test IDE library's debugger interface: it logs every operation the
// engine calls and hands breaks, ticks and writes to hooks that a test sets.
// The library (VeltoraIDE.so, TestIde.cpp with this header) needs none of
// the engine's code; a test reaches the interface through the library start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/core/Engine.h"

// The environment variable in which the library's entry counts its calls
// (the process keeps it when the library is freed).
constexpr const char* kTestIdeEntryCalls = "VEXLINK_TEST_IDE_ENTRY_CALLS";

// What a test hands the debugger: what it does at a break and at a tick,
// and what it has been told.
class TestIdeHooks {
 public:
  virtual ~TestIdeHooks() = default;
  virtual void onBreak(sEngine* engine) { (void)engine; }
  virtual void onTick(sEngine* engine) { (void)engine; }
  virtual void onWrite(sEngine* engine, const std::u16string& text) {
    (void)engine;
    (void)text;
  }

  // "begin", "break", "resume 0" or "resume 1", "end", "hide", "destroyed".
  std::vector<std::string> events;
  // Everything written, as it came.
  std::u16string written;
  int32_t ticks = 0;
};

// Defined here in full, so that a test that reaches the debugger through
// the interface the engine holds knows its type too.
class TestIde : public sDebuggerInterface {
 public:
  ~TestIde() override { log("destroyed"); }
  void runBegins(sEngine*) override { log("begin"); }
  void breakInto(sEngine* engine) override {
    log("break");
    if (hooks) hooks->onBreak(engine);
  }
  void resume(sEngine*, bool step) override { log(step ? "resume 1" : "resume 0"); }
  void runEnded(sEngine*) override { log("end"); }
  void tick(sEngine* engine) override {
    if (!hooks) return;
    hooks->ticks++;
    hooks->onTick(engine);
  }
  void write(sEngine* engine, const char16_t* text, int32_t length) override {
    if (!hooks || !text || length <= 0) return;
    const std::u16string piece(text, static_cast<size_t>(length));
    hooks->written += piece;
    hooks->onWrite(engine, piece);
  }
  void hide(sEngine*) override { log("hide"); }

  TestIdeHooks* hooks = nullptr;
  // The version the library answered.
  uint32_t version = 0;

 private:
  void log(const char* event) {
    if (hooks) hooks->events.push_back(event);
  }
};
