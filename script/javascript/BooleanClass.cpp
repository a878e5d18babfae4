// The Boolean class: boolean wrapper objects holding their primitive as the
// internal value, and their conversions.
#include "script/javascript/ClassSupport.h"

namespace {

void booleanConstructor(sCallContext* c) {
  const bool truth = jsArgumentCount(c) > 0 && sXValue(jsArgument(c, 0)).toBoolean();
  if (c->reason == kReasonConstruct || c->reason == kReasonConstructFlagged) {
    if (sXValue* internal = jsInternalValue(c)) internal->setBoolean(truth);
    return;
  }
  c->result->setBoolean(truth);
}

void booleanToString(sCallContext* c) {
  sXValue* internal = jsInternalValue(c);
  if (!internal) return;
  sXValue value(*internal);
  c->result->setString(value.asString());
}

void booleanToSource(sCallContext* c) { jsWrapperToSource(c, u"Boolean"); }

// The JavaScript flavour's table, shared by JScript and ECMAScript (whose own
// lacks only toSource; a class's tables merge, so every flavour sees every
// row).
const sNativeMember kBooleanMembers[] = {
    {"Boolean", 1, 0x1020, booleanConstructor},
    {"toSource", 0, 0x420, booleanToSource},
    {"toString", 0, 0x420, booleanToString},
    {"valueOf", 0, 0x420, jsInternalValueOf},
    {nullptr, 0, 0, nullptr},
};

const sNativeMember kBooleanKorrathMembers[] = {
    {"Boolean", 1, 0x1020, booleanConstructor},
    {"tosource", 0, 0x420, booleanToSource},
    {"tostring", 0, 0x420, booleanToString},
    {"valueof", 0, 0x420, jsInternalValueOf},
    {nullptr, 0, 0, nullptr},
};

class jsBooleanClass : public sDispatcher {
 public:
  jsBooleanClass() {
    addClassName(u"Boolean");
    addTable(kFlavourMozi, kBooleanMembers);
    addTable(kFlavourMicr, kBooleanMembers);
    addTable(kFlavourEcma, kBooleanMembers);
    addTable(kFlavourKrth, kBooleanKorrathMembers);
  }
};

}  // namespace

sDispatcher* jsMakeBooleanClass() { return new jsBooleanClass(); }
