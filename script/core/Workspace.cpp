// The workspace: scope chain with locks, the read and assignment lookups
// over scopes, own variables and the global object, and validated caches.
#include "script/core/Workspace.h"

#include "script/core/Arguments.h"
#include "script/core/Function.h"

namespace {

// Variables declared on first use: not enumerated, not deletable.
constexpr int16_t kVariableFlags = kPropDontEnum | kPropDontDelete;

// A null engine counts as not Korrath, so code behind this test may use the engine without a null
// check of its own.
bool isKrth(sEngineHooks* engine) { return engine && engine->getFlavour() == kFlavourKrth; }

}  // namespace

// ---- Lookup caches ----

void sLookupCache::add(sObject* object, sProperty* property, int32_t atom) {
  // A failed lookup is not remembered; each entry has both pointers set.
  if (!object || !property) return;
  Entry entry{object, property, atom};
  if (count_ < kSize) {
    entries_[count_++] = entry;
    return;
  }
  // When full, all entries move down one slot and the last falls out: A, B, C plus D becomes D, A,
  // B.
  for (int32_t i = kSize - 1; i > 0; i--) entries_[i] = entries_[i - 1];
  entries_[0] = entry;
}

bool sLookupCache::stillHeld(const Entry& entry) {
  return entry.object && entry.object->holdsProperty(entry.property, entry.atom);
}

void sLookupCache::removeAt(int32_t i) {
  for (int32_t j = i; j + 1 < count_; j++) entries_[j] = entries_[j + 1];
  count_--;
}

sProperty* sLookupCache::find(int32_t atom, sObject*& object) {
  for (int32_t i = 0; i < count_; i++) {
    if (entries_[i].atom != atom) continue;
    // The first entry of that name decides: if it is stale, the answer is null and the caller must
    // do the full lookup.
    if (!stillHeld(entries_[i])) {
      removeAt(i);
      return nullptr;
    }
    object = entries_[i].object;
    return entries_[i].property;
  }
  return nullptr;
}

// ---- Workspace ----

sWorkspace::sWorkspace(sEngineHooks* engine, sFunction* runningFunction, sStaticArgs* arguments)
    : sObject(engine), function_(runningFunction), arguments_(arguments) {}

// After beforeCollect both steps find nothing left to do: the chain is empty and the argument list
// is null.
sWorkspace::~sWorkspace() {
  popAllScopes();
  detachArguments();
}

void sWorkspace::beforeCollect() {
  // The scope objects may go in the same sweep: unlock them while alive.
  popAllScopes();
  detachArguments();
}

void sWorkspace::detachArguments() {
  if (!arguments_) return;
  // Must run while the argument values still exist, because parameter properties made by
  // findVariable alias them.
  sArguments::copyAliasedValues(this);
  arguments_ = nullptr;
}

// A null object links nothing, so such a push must not be matched by a popScope, which would
// remove another scope.
void sWorkspace::pushScope(sObject* object) {
  if (!object) return;
  scopes_ = new sScopeInfo{scopes_, object};
  object->lock();
  // The new scope may hide names whose cached answers came from further out.
  clearLookupCaches();
}

void sWorkspace::popScope() {
  sScopeInfo* info = scopes_;
  if (!info) return;
  // Unlinked before the unlock, so the chain never holds an unlocked object.
  scopes_ = info->next;
  info->scope->unlock();
  delete info;
  clearLookupCaches();
}

void sWorkspace::popAllScopes() {
  while (scopes_) popScope();
}

int32_t sWorkspace::scopeDepth() const {
  int32_t depth = 0;
  for (sScopeInfo* s = scopes_; s; s = s->next) depth++;
  return depth;
}

void sWorkspace::clearLookupCaches() {
  readCache_.clear();
  assignCache_.clear();
}

// The caches neither lock nor mark what they point to, so they are emptied before a sweep could
// leave them dangling.
void sWorkspace::mark() {
  if (isMarked()) return;
  clearLookupCaches();
  sObject::mark();
}

void sWorkspace::pushReferences(tsArray<sObject>& work) {
  // Reached through another object's marking as well.
  clearLookupCaches();
  sObject::pushReferences(work);
  for (sScopeInfo* s = scopes_; s; s = s->next) pushForMarking(s->scope, work);
  pushForMarking(function_, work);
  // The argument list is not itself a collected object, so the objects its values refer to are
  // pushed one by one.
  if (arguments_) {
    for (int32_t i = 0; i < arguments_->count(); i++) {
      sValue* value = arguments_->at(i);
      if (value) pushForMarking(value->getObject(), work);
    }
  }
}

// Searches the scopes from the innermost outward, then this workspace, without going on to the
// global object as lookupName does. On null, object still names where the new property belongs.
sProperty* sWorkspace::lookupNameForAssign(int32_t atom, sObject*& object) {
  for (sScopeInfo* s = scopes_; s; s = s->next) {
    if (sProperty* p = s->scope->findProperty(atom, false)) {
      object = s->scope;
      assignCache_.add(object, p, atom);
      return p;
    }
  }
  sObject* context = engine_ ? engine_->getContextObject() : nullptr;
  // For a Korrath workspace in the global role, the context object stands in for the workspace,
  // and its answer is not cached.
  if (isKrth(engine_) && getRole() == kRoleGlobal && context) {
    object = context;
    return context->findProperty(atom, true);
  }
  object = this;
  sProperty* p = findProperty(atom, true);
  if (p) assignCache_.add(this, p, atom);
  return p;
}

sProperty* sWorkspace::findVariable(int32_t atom) {
  if (sProperty* p = findProperty(atom, true)) return p;
  if (function_) {
    int32_t position = function_->findParameter(atom);
    if (position >= 0) {
      // With parameters a and b and one argument passed, a (position 0) aliases the argument,
      // while b (position 1) is not below the count of 1 and starts as an undefined variable.
      sValue* argument = arguments_ && position < arguments_->count() ? arguments_->at(position) : nullptr;
      if (argument) return addAliasProperty(atom, argument, kVariableFlags);
      return addProperty(atom, sValue(), kVariableFlags);
    }
    if (function_->hasLocalName(atom)) return addProperty(atom, sValue(), kVariableFlags);
  }
  // Comes last, so that parameters and locals are declared before this wider search can answer for
  // their names.
  return findProperty(atom, false);
}

sProperty* sWorkspace::lookupName(int32_t atom, sObject*& object) {
  sObject* global = engine_ ? engine_->getGlobalObject() : nullptr;
  sObject* context = engine_ ? engine_->getContextObject() : nullptr;
  bool krth = isKrth(engine_);
  // In Korrath, native properties of the extra dispatcher on the global object, then native ones
  // of the context object, win even over pushed scopes and local variables.
  if (krth) {
    if (global) {
      sProperty* p = global->findProperty(atom, false);
      sDispatcher* extra = engine_->getExtraGlobalDispatcher();
      if (p && p->isNative() && extra && (p->getDispatcher() == extra || p->dispatcher == extra)) {
        object = global;
        readCache_.add(global, p, atom);
        return p;
      }
    }
    if (context) {
      sProperty* p = context->findProperty(atom, false);
      if (p && p->isNative()) {
        object = context;
        return p;
      }
    }
  }
  for (sScopeInfo* s = scopes_; s; s = s->next) {
    if (sProperty* p = s->scope->findProperty(atom, false)) {
      object = s->scope;
      readCache_.add(object, p, atom);
      return p;
    }
  }
  if (sProperty* p = findVariable(atom)) {
    object = this;
    readCache_.add(this, p, atom);
    return p;
  }
  // The first step's plain finds are looked up again: the steps between
  // may have run native code that removed them.
  if (krth) {
    if (context) {
      if (sProperty* p = context->findProperty(atom, false)) {
        object = context;
        return p;
      }
    }
    if (global) {
      if (sProperty* p = global->findProperty(atom, false)) {
        object = global;
        readCache_.add(global, p, atom);
        return p;
      }
    }
  }
  // Skipped when this workspace is the global object, which findVariable has just searched.
  if (global && global != this && getRole() != kRoleGlobal) {
    if (sProperty* p = global->findProperty(atom, false)) {
      object = global;
      readCache_.add(global, p, atom);
      return p;
    }
  }
  // An unknown name still reports an object: the global one, or in Korrath the context object if
  // there is one. Without an engine it is null.
  object = krth ? (context ? context : global) : global;
  return nullptr;
}
