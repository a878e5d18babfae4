// A host callback for tests whose localize rewrites one message text into
// another and leaves every other text alone; its other callbacks do nothing.
#pragma once

#include "script/core/Engine.h"

class RewritingHost : public sEngineCallback {
 public:
  RewritingHost(const sUniChar* from, const sUniChar* to) : from_(from), to_(to) {}

  void localize(sEngine*, sUniString& text) override {
    if (text.equals(from_)) text = to_;
  }

 private:
  sUniString from_;
  sUniString to_;
};
