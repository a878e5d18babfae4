// The arguments object: alias properties for the caller's arguments, the
// callee and the count, and the copy of the values when the call ends.
#include "script/core/Arguments.h"

#include "script/core/Atoms.h"

sArguments::sArguments(sEngineHooks* engine, sObject* callee, sStaticArgs* arguments)
    : sObject(engine), arguments_(arguments) {
  setClassName(kAtomArgumentsClass);
  sDataPool& atoms = sDataPool::instance();
  int32_t count = arguments ? arguments->count() : 0;
  for (int32_t i = 0; i < count; i++) {
    sValue* value = arguments->at(i);
    // An empty slot has no value of the caller to alias.
    if (value)
      addAliasProperty(atoms.indexAtom(i), value, kPropDontEnum);
    else
      addProperty(atoms.indexAtom(i), sValue(), kPropDontEnum);
  }
  sXValue calleeValue(callee);
  if (!callee) calleeValue.setUndefined();
  addProperty(kAtomCallee, calleeValue, kPropDontEnum);
  addProperty(kAtomLength, sValue(count), kPropDontEnum);
}

sArguments::~sArguments() { detach(); }

void sArguments::copyAliasedValues(sObject* object) {
  for (int32_t i = 0; i < object->propertyCount(); i++) {
    sProperty* p = object->propertyAt(i);
    if (p && p->valuePtr != &p->ownValue) {
      p->ownValue.assign(*p->valuePtr);
      p->valuePtr = &p->ownValue;
    }
  }
}

void sArguments::detach() {
  if (!arguments_) return;
  copyAliasedValues(this);
  sDataPool& atoms = sDataPool::instance();
  for (int32_t i = 0; i < arguments_->count(); i++) {
    int32_t atom = atoms.indexAtom(i);
    if (findOwnProperty(atom)) continue;
    sValue* value = arguments_->at(i);
    addProperty(atom, value ? *value : sValue(), kPropDontEnum);
  }
  arguments_ = nullptr;
}
