// The global object's own class: the constants NaN, Infinity and undefined.
#include <limits>

#include "script/javascript/ClassSupport.h"

namespace {

constexpr uint32_t kCodeNaN = fourCharCode("nan ");
constexpr uint32_t kCodeInfinity = fourCharCode("inf ");
constexpr uint32_t kCodeUndefined = fourCharCode("und ");

const sNativeMember kGlobalMembers[] = {
    {"NaN", kCodeNaN, 0x2, nullptr},
    {"Infinity", kCodeInfinity, 0x2, nullptr},
    {"undefined", kCodeUndefined, 0x2, nullptr},
    {nullptr, 0, 0, nullptr},
};

class jsGlobalClass : public sDispatcher {
 public:
  jsGlobalClass() {
    addClassName(u".Global.");
    addTable(kFlavourMozi, kGlobalMembers);
  }

  void getProperty(sCallContext* c) override {
    switch (c->reason) {
      case kCodeNaN:
        c->result->setNaN();
        return;
      case kCodeInfinity:
        c->result->setPositiveInfinity();
        return;
      case kCodeUndefined:
        c->result->setUndefined();
        return;
      default:
        sDispatcher::getProperty(c);
        return;
    }
  }
};

}  // namespace

sDispatcher* jsMakeGlobalClass() { return new jsGlobalClass(); }
