// What objects, properties and dispatchers need from the engine that owns
// them: its flavour, error raising, the object ring and live count, the
// well-known objects, the registered dispatchers and the detached-object table.
#pragma once

#include <cstdint>

#include "script/core/UniString.h"

class sObject;
class sDispatcher;
class sPropertyInfo;
class sValue;

// The run engine implements this interface; tests implement it with a small
// engine of their own. It is not an sBase, so that the engine can derive from
// its own base class as well.
class sEngineHooks {
 public:
  virtual ~sEngineHooks() = default;

  // The engine's language flavour (a four-character code).
  virtual uint32_t getFlavour() const = 0;
  // Records an error under the engine's precedence rule; answers what the
  // error hook answers.
  virtual int32_t raiseError(int32_t code, const sUniString& detail) = 0;

  // The well-known objects (null until the engine has built them).
  virtual sObject* getObjectPrototype() const = 0;
  virtual sObject* getGlobalObject() const = 0;
  // The innermost object of the context stack, or null.
  virtual sObject* getContextObject() const = 0;

  // The dispatcher registered for a class atom, or null.
  virtual sDispatcher* findDispatcherByAtom(int32_t classAtom) = 0;
  virtual sDispatcher* getMainGlobalDispatcher() const = 0;
  virtual sDispatcher* getExtraGlobalDispatcher() const = 0;

  // The detached-object table: objects by class atom, then by role.
  virtual sObject* findDetachedObject(int32_t classAtom, int32_t role) = 0;
  virtual void registerDetachedObject(int32_t classAtom, int32_t role, sObject* object) = 0;
  // Removes the entry only while it names this object.
  virtual void unregisterDetachedObject(int32_t classAtom, int32_t role, sObject* object) = 0;

  // Gives a detached object value its live object (made when missing and
  // `create` is set); other values are left alone.
  virtual void resolveObjectValue(sValue& value, bool create) = 0;
  // Pushes a value on the engine's value stack.
  virtual void pushValue(const sValue& value) = 0;
  // The function object of a native method row of a class dispatcher.
  virtual sObject* newNativeFunction(sDispatcher* classDispatcher, sPropertyInfo* member) = 0;
  // The engine's Function prototype and Function constructor (null until
  // built); function objects take them as prototype and constructor link.
  virtual sObject* getFunctionPrototype() const { return nullptr; }
  virtual sObject* getFunctionConstructor() const { return nullptr; }
  // A new plain object of the class, made by the constructor function
  // (its prototype the function's prototype object); null: the caller
  // makes a plain object itself.
  virtual sObject* newObject(int32_t classAtom, sObject* constructor) {
    (void)classAtom;
    (void)constructor;
    return nullptr;
  }
  // The host callback's query for a name absent from an object; false when
  // no callback is attached (this component attaches none).
  virtual bool queryHost(sObject* object, int32_t atom, sValue& answer) {
    (void)object;
    (void)atom;
    (void)answer;
    return false;
  }

  // ---- The object ring, kept by sObject's constructor and destructor ----
  // The newest object, or null when the ring is empty.
  sObject* objectRingHead() const { return ringHead_; }
  // Objects of this engine alive.
  int32_t liveObjectCount() const { return liveObjects_; }

 private:
  friend class sObject;
  sObject* ringHead_ = nullptr;
  int32_t liveObjects_ = 0;
};
