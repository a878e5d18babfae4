// Breakpoints of the debugger: kept sorted by script name, then line, and
// found by a circular scan from the last hit; the break-at-next-call flag
// that the next function activation consumes.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Base.h"
#include "script/core/UniString.h"

class sBreakpointInfo : public sBase {
 public:
  sUniString script;
  int32_t line = 0;   // 0-based
  int32_t count = 1;  // fires on every count-th hit
  int32_t hits = 0;
  sUniString condition;
  bool enabled = true;
  bool temporary = false;  // removed when it fires
};

class sBPManager : public sBase {
 public:
  sBPManager() = default;
  ~sBPManager() override;
  sBPManager(const sBPManager&) = delete;
  sBPManager& operator=(const sBPManager&) = delete;

  // A count of 0 or less becomes 1; an existing breakpoint at that place
  // takes the condition and count and starts counting again.
  sBreakpointInfo* setBreakpoint(const sUniString& script, int32_t line, const sUniString& condition, int32_t count);
  sBreakpointInfo* findBreakpoint(const sUniString& script, int32_t line);
  void removeBreakpoint(const sUniString& script, int32_t line);
  // Also clears the break-at-next-call flag.
  void clearAll();

  int32_t count() const { return static_cast<int32_t>(breakpoints_.size()); }
  sBreakpointInfo* at(int32_t i) const {
    return i >= 0 && i < count() ? breakpoints_[static_cast<size_t>(i)] : nullptr;
  }
  bool breakAtNextCall() const { return breakAtNextCall_; }
  void setBreakAtNextCall(bool on) { breakAtNextCall_ = on; }

 private:
  std::vector<sBreakpointInfo*> breakpoints_;
  int32_t cursor_ = -1;
  bool breakAtNextCall_ = false;
};
