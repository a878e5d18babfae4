// The workspace of a running call: its variables as properties, the chain
// of scope objects pushed over them, the name lookups for reading and
// assignment, and two small caches of their answers.
#pragma once

#include <cstdint>

#include "script/core/Object.h"

class sFunction;

// One linked scope object (locked while linked).
struct sScopeInfo {
  sScopeInfo* next;  // the next outer scope
  sObject* scope;
};

// Up to three answers {object, property} of a name lookup, newest first
// once full. A hit is only answered while the property is still in the
// object (or one of its prototypes) under that name.
class sLookupCache {
 public:
  static constexpr int32_t kSize = 3;
  void add(sObject* object, sProperty* property, int32_t atom);
  // The cached property of the name, or null (a stale entry is dropped).
  sProperty* find(int32_t atom, sObject*& object);
  void clear() { count_ = 0; }
  int32_t count() const { return count_; }
  sObject* objectAt(int32_t i) const { return i >= 0 && i < count_ ? entries_[i].object : nullptr; }
  sProperty* propertyAt(int32_t i) const { return i >= 0 && i < count_ ? entries_[i].property : nullptr; }

 private:
  struct Entry {
    sObject* object;
    sProperty* property;
    int32_t atom;
  };
  static bool stillHeld(const Entry& entry);
  void removeAt(int32_t i);
  Entry entries_[kSize] = {};
  int32_t count_ = 0;
};

class sWorkspace : public sObject {
 public:
  // The argument list must outlive the workspace or be detached first.
  sWorkspace(sEngineHooks* engine, sFunction* runningFunction, sStaticArgs* arguments);
  // Pops every scope and copies aliased argument values.
  ~sWorkspace() override;

  void mark() override;

  void pushScope(sObject* object);
  void popScope();
  int32_t scopeDepth() const;
  sObject* innermostScope() const { return scopes_ ? scopes_->scope : nullptr; }

  // The property a read of the name uses and the object it was found for
  // (see the lookup order in the source); null when the name is unknown.
  sProperty* lookupName(int32_t atom, sObject*& object);
  // The property an assignment to the name writes, or null (the object
  // the name is then put on).
  sProperty* lookupNameForAssign(int32_t atom, sObject*& object);
  void clearLookupCaches();

  sLookupCache& readCache() { return readCache_; }
  sLookupCache& assignCache() { return assignCache_; }

  // When the call ends: parameter properties keep copies of the argument
  // values, and the argument list is forgotten.
  void detachArguments();
  sFunction* getRunningFunction() const { return function_; }

 protected:
  void pushReferences(tsArray<sObject>& work) override;
  void beforeCollect() override;

 private:
  void popAllScopes();
  // Step of lookupName: the workspace's own variables, declaring a
  // parameter or local of the running function on first use.
  sProperty* findVariable(int32_t atom);

  sScopeInfo* scopes_ = nullptr;
  sFunction* function_;
  sStaticArgs* arguments_;
  sLookupCache readCache_;
  sLookupCache assignCache_;
};
