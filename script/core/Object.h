// Script objects and their properties: the property table by atom and in
// order of addition, prototype lookup, native members turned into properties
// on first use, watch handlers, lock counts and marks for the collector.
#pragma once

#include <cstdint>

#include "script/core/Containers.h"
#include "script/core/Dispatcher.h"
#include "script/core/EngineHooks.h"
#include "script/core/Value.h"

class sErrorInfo;
class sObject;
class sProperty;

// Property flags (native properties start with their member row's flags).
constexpr uint32_t kPropReadOnly = 0x01;
constexpr uint32_t kPropDontEnum = 0x02;
constexpr uint32_t kPropDontDelete = 0x04;
constexpr uint32_t kPropLive = 0x08;
constexpr uint32_t kPropPermanent = 0x10;
constexpr uint32_t kPropMethod = 0x20;
constexpr uint32_t kPropPrimitiveThis = 0x100;
constexpr uint32_t kPropStringThis = 0x200;
constexpr uint32_t kPropBoundToClass = 0x400;
constexpr uint32_t kPropHidden = 0x800;
constexpr uint32_t kPropClassMember = 0x1000;
constexpr uint32_t kPropKeepValue = 0x2000;
constexpr uint32_t kPropWriteBack = 0x4000;
constexpr uint32_t kPropFetched = 0x10000;
constexpr uint32_t kPropWatched = 0x20000;
constexpr uint32_t kPropOwnsMember = 0x80000;
// The flags of a native method property.
constexpr uint32_t kNativeMethodFlags = kPropFetched | kPropDontEnum;

// Roles.
constexpr int32_t kRoleOrdinary = 0;
constexpr int32_t kRoleGlobal = -1;
constexpr int32_t kRolePrototype = -2;

// Fixed atoms objects name.
constexpr int32_t kAtomObjectClass = 123;  // "Object"
constexpr int32_t kAtomToString = 127;
constexpr int32_t kAtomValueOf = 128;

// The GC word: lock count and mark.
constexpr uint32_t kLockMask = 0x1FFFFFFF;
constexpr uint32_t kMarkBit = 0x40000000;

class sObjectData : public sBase {
 public:
  sObjectData() = default;
  ~sObjectData() override;
  sObjectData(const sObjectData&) = delete;
  sObjectData& operator=(const sObjectData&) = delete;

  sBase* nativeInstance = nullptr;          // owned
  sXValue* internalValue = nullptr;         // owned, made on first use
  tsBigArray<sObject>* watchers = nullptr;  // name atom to handler function
  sProperty* ownerProperty = nullptr;
};

class sProperty : public sBase {
 public:
  sProperty(sObject* owner, int32_t atom, uint32_t flags);
  ~sProperty() override;
  sProperty(const sProperty&) = delete;
  sProperty& operator=(const sProperty&) = delete;

  // Reads the value into out; a native property fetches through its
  // dispatcher first (with thisObject as this).
  void getValue(sObject* thisObject, sValue& out);
  // Stores a value (through the watch handler and, for a live native
  // property, through the dispatcher); answers flags & 0x2008.
  uint32_t setValue(const sValue& value);
  // Before removal: a live writable native property stores undefined.
  void beforeDelete();
  // The member description's dispatcher, or null.
  sDispatcher* getDispatcher() const { return member ? member->dispatcher : nullptr; }
  bool isNative() const { return member != nullptr; }
  // The stored value (own, or the aliased outside value).
  sValue& storedValue() { return *valuePtr; }

  sPropertyInfo* member = nullptr;
  sDispatcher* dispatcher = nullptr;
  sObject* owner;
  int32_t atom;
  sValue* valuePtr;
  sXValue ownValue;
  uint32_t flags;

 private:
  friend class sObject;
  // Native code or a watch handler may remove the property while one of its
  // operations runs: removal then only unlinks it, and the last operation
  // to finish deletes it.
  class BusyGuard;
  void release();
  int32_t busy_ = 0;
  bool removed_ = false;
};

class sObject : public sBase {
 public:
  explicit sObject(sEngineHooks* engine);
  ~sObject() override;
  sObject(const sObject&) = delete;
  sObject& operator=(const sObject&) = delete;

  // ---- Virtual operations ----
  virtual sErrorInfo* getCompileError() { return nullptr; }
  // Deletes every property and empties the index.
  virtual void clearProperties();
  // Marks this object and everything reachable from it (without recursion).
  virtual void mark();
  virtual bool isCallable() { return false; }
  virtual const sUniString& getSourceText() { return sUniString::emptyString; }
  virtual const void* getCodeUnit() { return nullptr; }
  virtual sProperty* get(int32_t atom, sValue& out);
  virtual sProperty* getIndex(int32_t atom, sValue& out);
  virtual sProperty* putToProperty(sProperty* property, const sValue& value);
  virtual sProperty* put(int32_t atom, const sValue& value, bool searchFirst);
  virtual sProperty* findProperty(int32_t atom, bool ownOnly);
  virtual bool deleteProperty(int32_t atom, bool force);
  virtual void defaultValue(sValue& value, bool stringHint);
  virtual void construct(sObject* newObject, sStaticArgs* arguments, sValue& result, bool calledAsFunction);
  virtual void callAs(const sValue& thisValue, int32_t classAtom, sStaticArgs* arguments, sValue& result);
  virtual void call(sObject* thisObject, sStaticArgs* arguments, sValue& result);
  virtual void setDefaultThis(sObject* object) { (void)object; }

  // ---- Identity ----
  sEngineHooks* getEngine() const { return engine_; }
  int32_t getClassAtom() const { return classAtom_; }
  int32_t getNameAtom() const { return nameAtom_; }
  void setNameAtom(int32_t atom) { nameAtom_ = atom; }
  int32_t getRole() const { return role_; }
  sDispatcher* getDispatcher() const { return dispatcher_; }
  bool hasCatchAll() const { return catchAll_ != 0; }
  void setClassName(int32_t atom);
  void setRole(int32_t role);

  sObject* getPrototype() const { return prototype_; }
  void setPrototype(sObject* prototype) { prototype_ = prototype; }
  sObject* getConstructorLink() const { return constructor_; }
  void setConstructorLink(sObject* constructor) { constructor_ = constructor; }
  sObject* getPrototypeObject() const { return prototypeObject_; }
  void setPrototypeObject(sObject* object) { prototypeObject_ = object; }

  // One more than the largest array-index name ever added (saturating).
  uint32_t getLength() const { return length_; }
  // The Array class keeps its length here too.
  void setLength(uint32_t length) { length_ = length; }
  int32_t propertyCount() const { return list_ ? list_->count() : 0; }
  // Property i in order of addition, or null.
  sProperty* propertyAt(int32_t i) const { return list_ ? list_->at(i) : nullptr; }

  // ---- Object data ----
  sBase* getNativeData() const { return data_ ? data_->nativeInstance : nullptr; }
  // Attaches an instance the object owns (a different previous one is
  // deleted).
  void setNativeData(sBase* instance);
  sXValue* getInternalValue();
  sProperty* getOwnerProperty() const { return data_ ? data_->ownerProperty : nullptr; }
  void setOwnerProperty(sProperty* property);

  // ---- Properties ----
  // A copy of the value; plain flags are 16 bits, sign-extended.
  sProperty* addProperty(int32_t atom, const sValue& value, int16_t flags);
  sProperty* declareProperty(int32_t atom, int16_t flags);
  // The property reads and writes the outside value, which must outlive it.
  sProperty* addAliasProperty(int32_t atom, sValue* outside, int16_t flags);
  sProperty* addNativeProperty(sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom);
  // As addNativeProperty; the property owns the description (0x80000).
  sProperty* addNativePropertyOwning(sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom);
  bool removeProperty(sProperty* property);
  // Modes 0..2, as the engine's clearing levels.
  void removeProperties(int32_t mode);
  void removeIndexRange(uint32_t from, uint32_t to);
  // Removes every property whose value is the object, here and in every
  // object reachable through property values.
  void removeReferencesTo(sObject* object);
  // The enumerable names (atoms) of this object and its prototypes.
  void collectPropertyNames(sVector& atoms);
  // Native properties for the dispatcher's instance members (null: the
  // object's own dispatcher).
  void instantiateMembers(sDispatcher* dispatcher);
  void watch(int32_t atom, sObject* handler);
  void unwatch(int32_t atom);
  sProperty* searchProperty(sObject* thisObject, int32_t atom, bool ownOnly, bool allowClassMembers);
  // The interpreter's lookup of a method to call.
  sProperty* lookupProperty(int32_t atom);
  sProperty* findCallProperty();
  // The property of this object's own index under the atom, or null.
  sProperty* findOwnProperty(int32_t atom) const;
  // Whether this object or one of its prototypes holds the property under
  // the name (a pointer that may have gone is compared, never followed).
  bool holdsProperty(const sProperty* property, int32_t atom) const;

  // ---- Locks and marks ----
  // Saturates at 0x1FFFFFFF, after which the count no longer changes.
  void lock();
  // Nothing at 0.
  void unlock();
  uint32_t getLockCount() const { return gcWord_ & kLockMask; }
  bool isMarked() const { return (gcWord_ & kMarkBit) != 0; }
  void clearMark() { gcWord_ &= ~kMarkBit; }
  uint32_t getGcWord() const { return gcWord_; }

  // ---- Engine-wide operations over the object ring ----
  static sObject* findObjectByNativeData(sEngineHooks* engine, const sBase* instance);
  // Deletes every object of the ring.
  static void deleteAllObjects(sEngineHooks* engine);
  static int32_t liveObjectCount(sEngineHooks* engine);
  // The debugger's texts: one line per object of the ring ("0001: class
  // name [role]"), and one line per class name with its object count.
  static void listObjects(sEngineHooks* engine, sUniString& out);
  static void summarizeObjects(sEngineHooks* engine, sUniString& out);
  // The sweep after the roots are marked: objects locked or marked stay
  // (mark cleared); the others are deleted. Answers how many went.
  static int32_t sweepObjects(sEngineHooks* engine);
  // Marks from every locked object (a root of the collector).
  static void markLockedObjects(sEngineHooks* engine);
  sObject* nextInRing() const { return next_; }

 protected:
  // Pushes the objects this one refers to (marking each); subclasses add
  // theirs after calling this.
  virtual void pushReferences(tsArray<sObject>& work);
  // Runs while every object of a sweep is still alive, before any is
  // deleted: subclasses drop what their destructors would touch.
  virtual void beforeCollect() {}
  // Marks and pushes an object not yet marked.
  static void pushForMarking(sObject* object, tsArray<sObject>& work);

  sEngineHooks* engine_;

 private:
  friend class sProperty;
  sObjectData* objectData();
  sProperty* addPropertyObject(sProperty* property);
  sProperty* copyOnto(sProperty* inherited);
  void afterStore(sProperty* property);
  // Reads a property that its own native code may remove meanwhile; false
  // when it went.
  static bool readProperty(sProperty* property, sObject* thisObject, sValue& out);
  bool removePropertyForced(sProperty* property, bool force);
  // Clears the owner links that objects held in this object's properties
  // keep to those properties.
  void dropOwnerLinks();
  void leaveRole();
  void enterRole();
  sProperty* nativeMemberProperty(sObject* holder, sObject* thisObject, int32_t atom, bool allowClassMembers);
  void unlinkProperty(sProperty* property);
  int32_t indexKey(int32_t atom) const;

  sObject* next_ = nullptr;
  sObject* previous_ = nullptr;
  sProperty* lastFound_ = nullptr;
  int32_t classAtom_ = kAtomObjectClass;
  int32_t nameAtom_ = 0;
  int32_t role_ = kRoleOrdinary;
  sDispatcher* dispatcher_ = nullptr;
  sObjectData* data_ = nullptr;
  tsBigArray<sProperty>* index_ = nullptr;
  tsArray<sProperty>* list_ = nullptr;
  sObject* constructor_ = nullptr;
  sObject* prototype_ = nullptr;
  sObject* prototypeObject_ = nullptr;
  uint32_t gcWord_ = 0;
  uint32_t length_ = 0;
  int32_t catchAll_ = 1;
  bool ownerLinksDropped_ = false;
};

// Holds one lock on an object for a scope (null does nothing).
class sObjectLock {
 public:
  explicit sObjectLock(sObject* object) : object_(object) {
    if (object_) object_->lock();
  }
  ~sObjectLock() {
    if (object_) object_->unlock();
  }
  sObjectLock(const sObjectLock&) = delete;
  sObjectLock& operator=(const sObjectLock&) = delete;

 private:
  sObject* object_;
};
