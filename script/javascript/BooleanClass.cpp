// The Boolean class: boolean wrapper objects holding their primitive as the
// internal value, and their conversions.
#include "script/javascript/ClassSupport.h"

namespace {

// Construction, in either of its two forms, stores the truth of the first argument in the new
// object's internal value, while other calls answer a plain boolean; no argument counts as false.
// The string and source members read that internal value back and leave the result untouched when
// there is none. The row table binds these functions to names per flavour, and the dispatcher
// registers it when constructed.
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

// The member rows with the flavour tables that list them.
constexpr uint32_t kMozi = 1, kMicr = 2, kEcma = 4, kKrth = 8, kStandard = kMozi | kMicr | kEcma;
// The order must match the bits above: kKrth is 8, bit 3, and so selects entry 3.
const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};

const jsFlavourRow kBooleanRows[] = {
    {{"Boolean", 1, 0x1020, booleanConstructor}, kStandard | kKrth},
    {{"toSource", 0, 0x420, booleanToSource}, kMozi},
    {{"toString", 0, 0x420, booleanToString}, kStandard},
    {{"valueOf", 0, 0x420, jsInternalValueOf}, kStandard},
    {{"tosource", 0, 0x420, booleanToSource}, kKrth},
    {{"tostring", 0, 0x420, booleanToString}, kKrth},
    {{"valueof", 0, 0x420, jsInternalValueOf}, kKrth},
};

class jsBooleanClass : public sDispatcher {
 public:
  jsBooleanClass() {
    addClassName(u"Boolean");
    // The 4 is the entry count of kFlavours and must change with it.
    jsAddFlavourTables(this, kFlavours, 4, kBooleanRows, sizeof kBooleanRows / sizeof kBooleanRows[0]);
  }
};

}  // namespace

sDispatcher* jsMakeBooleanClass() { return new jsBooleanClass(); }
