// The breakpoint list: ordered insertion, the circular search and removal.
#include "script/core/Breakpoints.h"

namespace {

// The list order: script name by the string order, then line.
bool before(const sBreakpointInfo* b, const sUniString& script, int32_t line) {
  // Must agree with the equality test in setBreakpoint: the scan there stops at the first entry
  // not before the wanted place, which is the only spot where an equal one can be.
  int32_t order = b->script.compare(script);
  return order < 0 || (order == 0 && b->line < line);
}

}  // namespace

sBPManager::~sBPManager() {
  for (sBreakpointInfo* b : breakpoints_) delete b;
}

sBreakpointInfo* sBPManager::setBreakpoint(const sUniString& script, int32_t line, const sUniString& condition,
                                           int32_t count) {
  if (count <= 0) count = 1;
  // An insertion shifts the positions behind it, so the remembered hit is dropped. With -1 the
  // next search begins at index 0.
  cursor_ = -1;
  size_t at = 0;
  while (at < breakpoints_.size() && before(breakpoints_[at], script, line)) at++;
  sBreakpointInfo* b = nullptr;
  if (at < breakpoints_.size() && breakpoints_[at]->line == line && breakpoints_[at]->script.equals(script)) {
    b = breakpoints_[at];
  } else {
    b = new sBreakpointInfo();
    b->script = script;
    b->line = line;
    breakpoints_.insert(breakpoints_.begin() + static_cast<std::ptrdiff_t>(at), b);
  }
  // On an existing breakpoint `enabled` and `temporary` keep their earlier settings.
  b->condition = condition;
  b->count = count;
  b->hits = 0;
  return b;
}

sBreakpointInfo* sBPManager::findBreakpoint(const sUniString& script, int32_t line) {
  const int32_t n = count();
  for (int32_t step = 1; step <= n; step++) {
    // Starts one past the last hit and ends on it: with 3 entries and the cursor at 1, the order
    // is 2, 0, 1. An empty list skips the loop, so there is no modulo by zero.
    int32_t i = (cursor_ + step) % n;
    if (i < 0) i += n;
    sBreakpointInfo* b = breakpoints_[static_cast<size_t>(i)];
    if (b->line == line && b->script.equals(script)) {
      cursor_ = i;
      return b;
    }
  }
  return nullptr;
}

void sBPManager::removeBreakpoint(const sUniString& script, int32_t line) {
  for (size_t i = 0; i < breakpoints_.size(); i++) {
    if (breakpoints_[i]->line == line && breakpoints_[i]->script.equals(script)) {
      // Pointers handed out earlier for this breakpoint end here.
      delete breakpoints_[i];
      breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(i));
      cursor_ = -1;
      return;
    }
  }
}

void sBPManager::clearAll() {
  breakAtNextCall_ = false;
  for (sBreakpointInfo* b : breakpoints_) delete b;
  breakpoints_.clear();
  cursor_ = -1;
}
