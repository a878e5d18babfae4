// The run engine's global state: building the global object and the classes
// of every registered dispatcher, the object factory, detached object values
// and their live objects, the collector and its roots, libraries, named
// scripts and registered methods.
#include <algorithm>

#include "script/core/Atoms.h"
#include "script/core/Engine.h"
#include "script/core/Arguments.h"
#include "script/core/Function.h"
#include "script/javascript/Platform.h"

namespace {

// Builds the engine's object graph from what has been registered, and rebuilds it on demand.
// Dispatchers, registered methods and libraries outlive a rebuild: initGlobals drops the old
// graph, collects it, makes a new global object, turns the dispatchers' classes into properties of
// it and defines the library functions again. newObject then finds classes by looking them up on
// that global object, and resolveObjectValue ties detached values, known by role and class name,
// to live objects. Collection is mark and sweep from markRoots, so an object held just by a local
// variable needs a lock while other engine code may collect.
sDataPool& pool() { return sDataPool::instance(); }

// Class objects stand on the global object read-only, not enumerated and
// not deletable.
constexpr int16_t kClassPropertyFlags = kPropReadOnly | kPropDontEnum | kPropDontDelete;
// Registered methods are not enumerated and not deletable.
constexpr int16_t kMethodPropertyFlags = kPropDontEnum | kPropDontDelete;
// Roles at or below this one are the embedding code's own identities.
constexpr int32_t kLowestSpecialRole = -10;

}  // namespace

// ---- Dispatchers ----

void sRunEngine::addDispatcher(sDispatcher* dispatcher, bool global) {
  if (!dispatcher) return;
  for (int32_t i = 0; i < dispatcher->classNameCount(); i++) {
    uint32_t atom = static_cast<uint32_t>(dispatcher->classAtomAt(i));
    // A later dispatcher takes over a class name from an earlier one. The earlier one stays in
    // dispatcherOrder_ for its other classes, so initGlobals has to check who owns each atom
    // before it registers a class.
    sDispatcher* old = dispatchers_.lookup(atom);
    if (old) dispatchers_.remove(atom);
    dispatchers_.insert(atom, dispatcher);
  }
  // Keeps registration order with each dispatcher listed once, since initGlobals builds the
  // classes in this order.
  if (std::find(dispatcherOrder_.begin(), dispatcherOrder_.end(), dispatcher) == dispatcherOrder_.end())
    dispatcherOrder_.push_back(dispatcher);
  // The first global dispatcher fills the main slot; a later one goes to the extra slot and
  // displaces whatever was there.
  if (global) {
    if (!mainGlobal_)
      mainGlobal_ = dispatcher;
    else
      extraGlobal_ = dispatcher;
  }
}

sDispatcher* sRunEngine::findDispatcherByAtom(int32_t classAtom) {
  return dispatchers_.lookup(static_cast<uint32_t>(classAtom));
}

sDispatcher* sRunEngine::findDispatcher(const sUniString& className) {
  // An empty class name stands for the main global dispatcher, which is null until one has been
  // added.
  if (className.isEmpty()) return mainGlobal_;
  return findDispatcherByAtom(pool().intern(className));
}

// ---- The global object and the classes ----

bool sRunEngine::initGlobals() {
  // The graph under running frames must not go.
  if (isRunning()) return false;
  return guardEngineCall(
      error_,
      [&]() -> bool {
        clearTasks();
        clearError();
        thrown_.setUndefined();
        throwing_ = false;
        // Gives back the lock taken when this global object was made. While it was locked,
        // markRoots would keep it and all it reaches alive.
        if (global_) global_->unlock();
        global_ = nullptr;
        stack_.reset();
        deleteIterators();
        clearDetachedTable();
        // These pointers are roots too, so they must be null before the collection below or the
        // old classes would survive it.
        objectConstructor_ = objectPrototype_ = functionConstructor_ = functionPrototype_ = nullptr;
        nativeThis_ = nullptr;
        runtime_ = nullptr;
        deadline_ = 0;
        suspensions_ = 0;
        suspendedAt_ = 0;
        callDepth_ = 0;
        continueCalls_ = 0;
        liveAfterCollection_ = 0;
        stopped_ = false;
        // With the stack, the thrown value, the runtime chain and the well-known objects cleared,
        // what survives is what libraries, named scripts and outside locks still hold. This also
        // sets the baseline that collectIfNeeded compares against.
        collectGarbage();

        // The extra dispatcher, when there is one, gives the global object its class name; the
        // members of both are instantiated further down.
        sDispatcher* globalDispatcher = extraGlobal_ ? extraGlobal_ : mainGlobal_;
        sObject* global = createWorkspace();
        if (globalDispatcher && globalDispatcher->classNameCount() > 0)
          global->setClassName(globalDispatcher->classAtomAt(0));
        global->setRole(kRoleGlobal);
        global->lock();
        global_ = global;
        // Class name and role must be set by now, because installMethods matches registered
        // methods against them.
        installMethods(global_);

        // Object goes before Function: registering Function hangs its prototype under
        // objectPrototype_ and patches the Object constructor, so both must exist. Other classes
        // follow once these two are in place.
        if (sDispatcher* d = findDispatcherByAtom(kAtomObjectClass)) registerClass(d, kAtomObjectClass);
        if (sDispatcher* d = findDispatcherByAtom(kAtomFunctionClass)) registerClass(d, kAtomFunctionClass);
        for (sDispatcher* d : dispatcherOrder_) {
          for (int32_t i = 0; i < d->classNameCount(); i++) {
            int32_t atom = d->classAtomAt(i);
            if (atom == kAtomObjectClass || atom == kAtomFunctionClass) continue;
            // Without this test a class name claimed by two dispatchers would be registered twice,
            // once with the replaced dispatcher's rows.
            if (findDispatcherByAtom(atom) != d) continue;  // replaced by a later dispatcher
            registerClass(d, atom);
          }
        }

        // Has to wait for the class loop, since registerClass creates objectPrototype_.
        global_->setPrototype(objectPrototype_);
        if (mainGlobal_) global_->instantiateMembers(mainGlobal_);
        if (extraGlobal_) global_->instantiateMembers(extraGlobal_);
        if (objectPrototype_) objectPrototype_->instantiateMembers(findDispatcherByAtom(kAtomObjectClass));
        // Library functions were compiled for an earlier global object, so they are renewed and
        // their functions defined on the new one. Their code does not run here; runLibraries does
        // that.
        for (const LibraryEntry& library : libraries_) {
          renewFunctions(library.function);
          defineFunctions(library.function, global_);
        }
        return true;
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, true); });
}

// Makes one class object and stores it on the global object under the class atom. The form depends
// on the member rows: a native constructor gives a function over that row, a class with nothing
// but class members gives a plain object, and the rest get a function made from the class atom
// with a prototype of its own.
void sRunEngine::registerClass(sDispatcher* dispatcher, int32_t classAtom) {
  tsArray<sPropertyInfo> rows;
  dispatcher->collectMemberInfos(classAtom, flavour_, rows);
  bool classRows = false;
  bool otherRows = false;
  for (int32_t i = 0; i < rows.count(); i++) {
    if (rows.at(i)->flags & kMemberClassMember)
      classRows = true;
    else
      otherRows = true;
  }
  // The constructor is the member whose name equals the class name.
  sPropertyInfo* constructor = dispatcher->findMember(classAtom, this, classAtom, true);
  sObject* classObject = nullptr;
  if (constructor && (constructor->flags & kMemberMethod) && constructor->function) {
    sFunction* function = new sFunction(this, dispatcher, constructor);
    classObject = function;
    if (classAtom == kAtomFunctionClass) {
      functionConstructor_ = function;
      functionPrototype_ = function->getPrototypeObject();
      // Function is an instance of itself: its prototype is its own prototype object and its
      // constructor link points back to it.
      function->setPrototype(functionPrototype_);
      function->setConstructorLink(function);
      // The Object constructor was made before Function existed, so its prototype and constructor
      // link are filled in now.
      if (objectConstructor_) {
        objectConstructor_->setPrototype(functionPrototype_);
        objectConstructor_->setConstructorLink(function);
      }
      if (functionPrototype_) {
        functionPrototype_->setPrototype(objectPrototype_);
        functionPrototype_->setConstructorLink(function);
      }
    } else if (classAtom == kAtomObjectClass) {
      objectConstructor_ = function;
      objectPrototype_ = function->getPrototypeObject();
      // Object's prototype ends every chain that reaches it, so it gets no prototype itself.
      if (objectPrototype_) objectPrototype_->setPrototype(nullptr);
    }
    // The constructor makes its prototype an instance of the class.
    if (sObject* prototype = function->getPrototypeObject()) {
      // Runs the native constructor with the prototype as the object under construction and no
      // arguments; the result is dropped. The lock makes the prototype a root during the call.
      sStaticArgs none;
      sXValue ignored;
      sObjectLock hold(prototype);
      function->construct(prototype, &none, ignored, false);
    }
  } else {
    // For example, two class-member rows and no constructor give true and a plain object. Add one
    // ordinary row and it is false, giving a function with a prototype. A constructor row that is
    // a method but has no function also counts as true.
    bool classMembersOnly = (classRows && !otherRows) || (constructor && (constructor->flags & kMemberMethod));
    if (!classMembersOnly) {
      // A global dispatcher's class that needs no class object stops here; initGlobals
      // instantiates the global dispatchers' members on the global object instead.
      if (dispatcher == mainGlobal_ || dispatcher == extraGlobal_) return;
      sFunction* function = new sFunction(this, classAtom);
      function->makePrototype(false);
      classObject = function;
    } else {
      classObject = new sObject(this);
      classObject->setClassName(classAtom);
      classObject->setRole(kRolePrototype);
    }
  }
  // A plain class object doubles as the prototype (see newObject), so it takes every row. A
  // function takes just the class-member rows.
  const bool allRows = classObject->getRole() == kRolePrototype && !classObject->isCallable();
  for (int32_t i = 0; i < rows.count(); i++) {
    sPropertyInfo* row = rows.at(i);
    // The constructor row is the class object itself and must not become a member of it.
    if (row->atom == classAtom) continue;
    if ((row->flags & kMemberClassMember) || allRows) classObject->addNativeProperty(dispatcher, row, row->atom);
  }
  installMethods(classObject);
  sXValue value(classObject);
  if (sProperty* old = global_->findOwnProperty(classAtom)) {
    // An existing property may be read-only from an earlier registration, so the flag is lifted
    // for the write and then set again with the other class flags.
    old->flags &= ~kPropReadOnly;
    global_->putToProperty(old, value);
    old->flags |= static_cast<uint32_t>(kClassPropertyFlags);
  } else {
    global_->addProperty(classAtom, value, kClassPropertyFlags);
  }
}

// ---- Registered methods ----

namespace {

// A registered method belongs to the object whose detached identity (role
// and class name) it names.
bool methodBelongsTo(const sMethodData& method, sObject* object) {
  if (!object || !method.object.isObject()) return false;
  // A record that holds a live object matches by identity. Otherwise role and class name must both
  // agree, and ordinary objects are left out because they share one role and could not be told
  // apart.
  if (method.object.getObject()) return method.object.getObject() == object;
  return method.object.getRole() == object->getRole() && method.object.getRole() != kRoleOrdinary &&
         method.object.getText().equals(pool().getName(object->getClassAtom()));
}

}  // namespace

void sRunEngine::installMethods(sObject* object) {
  if (!object) return;
  for (sMethodData* method : methods_) {
    if (!methodBelongsTo(*method, object)) continue;
    sFunction* function = compileFunction(method->name, &method->parameters, method->body);
    // Nothing reachable refers to the new function until it is stored as a property, so it is
    // locked until then.
    sObjectLock hold(function);
    sXValue value(function);
    if (sProperty* old = object->findOwnProperty(method->name))
      object->putToProperty(old, value);
    else
      object->addProperty(method->name, value, kMethodPropertyFlags);
  }
}

// Records the method so that later rebuilds can install it again through installMethods, and also
// installs it at once when the value leads to a live object.
void sRunEngine::registerMethod(const sValue& object, const sUniString& name, const sUniString& parameters,
                                const sUniString& body) {
  guardEngineCall(
      error_,
      [&]() {
        int32_t atom = pool().intern(name);
        sXValue identity(object);
        sObject* live = identity.isObject() ? identity.getObject() : nullptr;
        // The record keeps role and class name instead of the live pointer. The object may be gone
        // after the next rebuild, while its successor can still be matched by these two.
        if (live) identity.setDetachedObject(live->getRole(), pool().getName(live->getClassAtom()), nullptr);
        sMethodData* record = nullptr;
        // Registering the same name for the same identity again overwrites the old parameters and
        // body, so installMethods does not meet two records for one method.
        for (sMethodData* m : methods_)
          if (m->name == atom && m->object.getRole() == identity.getRole() &&
              m->object.getText().equals(identity.getText()))
            record = m;
        if (!record) {
          record = new sMethodData();
          methods_.push_back(record);
        }
        record->object.assign(identity);
        record->name = atom;
        record->parameters = parameters;
        record->body = body;
        // With no object to install on, the record is kept and the work ends here.
        if (identity.isNull() || identity.isUndefined()) return;
        // Starts from the caller's value, not the detached identity, so a live object receives the
        // method itself.
        sXValue target(object);
        resolveObjectValue(target, true);
        if (!target.isObject() || !target.getObject()) return;
        sFunction* function = compileFunction(atom, &record->parameters, record->body);
        sObjectLock hold(function);
        sXValue value(function);
        if (sProperty* old = target.getObject()->findOwnProperty(atom))
          target.getObject()->putToProperty(old, value);
        else
          target.getObject()->addProperty(atom, value, kMethodPropertyFlags);
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
}

// ---- The object factory and object values ----

sObject* sRunEngine::newObject(int32_t classAtom, sStaticArgs* arguments, sObject* constructor, sBase* nativeData,
                               int32_t role) {
  sObject* object = new sObject(this);
  object->setClassName(classAtom);
  if (nativeData) object->setNativeData(nativeData);
  if (role != kRoleOrdinary) object->setRole(role);
  if (!constructor) {
    // A plain Object without arguments needs no constructor call.
    if (classAtom == kAtomObjectClass && !arguments) return object;
    sXValue found;
    if (global_) {
      if (sProperty* p = global_->findProperty(classAtom, false)) p->getValue(global_, found);
    }
    constructor = found.isObject() ? found.getObject() : nullptr;
    // An unknown class is not an error: the caller gets an object that has the class name but ran
    // no constructor.
    if (!constructor) return object;
  }
  // The constructor may run engine code that collects, and neither object need be reachable from a
  // root yet.
  sObjectLock holdObject(object);
  sObjectLock holdConstructor(constructor);
  if (constructor->isCallable()) {
    object->setConstructorLink(constructor);
    sObject* prototype = constructor->getPrototypeObject();
    object->setPrototype(prototype ? prototype : objectPrototype_);
    sStaticArgs none;
    sXValue result;
    constructor->construct(object, arguments ? arguments : &none, result, false);
    // An object returned by the constructor replaces the new one, as with new in JavaScript,
    // unless an error is pending.
    if (result.isObject() && result.getObject() && !hasPendingError()) return result.getObject();
    return object;
  }
  // A class object made without a function is itself the prototype of its instances.
  if (constructor->getRole() == kRolePrototype) {
    object->setPrototype(constructor);
  } else {
    sObject* prototype = constructor->getPrototypeObject();
    object->setPrototype(prototype ? prototype : objectPrototype_);
  }
  return object;
}

// Links the object to its constructor without running it, so initialising the object is left to
// the caller.
sObject* sRunEngine::newObject(int32_t classAtom, sObject* constructor) {
  sObject* object = new sObject(this);
  object->setClassName(classAtom);
  if (constructor) {
    object->setConstructorLink(constructor);
    if (sObject* prototype = constructor->getPrototypeObject()) object->setPrototype(prototype);
  }
  return object;
}

sObject* sRunEngine::newNativeFunction(sDispatcher* classDispatcher, sPropertyInfo* member) {
  return new sFunction(this, classDispatcher, member);
}

void sRunEngine::clearDetachedTable() {
  sVector tables;
  detached_.collectValues(tables);
  // The outer table holds the role tables by pointer, so they are deleted before its entries go.
  // The objects named in them belong to the collector and are not deleted here.
  for (int32_t i = 0; i < tables.count(); i++) delete tsBigArray<sRoleTable>::fromSlot(tables.at(i));
  detached_.removeAll();
}

sObject* sRunEngine::findDetachedObject(int32_t classAtom, int32_t role) {
  sRoleTable* byRole = detached_.lookup(static_cast<uint32_t>(classAtom));
  return byRole ? byRole->objects.lookup(static_cast<uint32_t>(role)) : nullptr;
}

void sRunEngine::registerDetachedObject(int32_t classAtom, int32_t role, sObject* object) {
  sRoleTable* byRole = detached_.lookup(static_cast<uint32_t>(classAtom));
  if (!byRole) {
    byRole = new sRoleTable();
    detached_.insert(static_cast<uint32_t>(classAtom), byRole);
  }
  // The newest object for a class and role wins; the earlier entry is removed first.
  byRole->objects.remove(static_cast<uint32_t>(role));
  byRole->objects.insert(static_cast<uint32_t>(role), object);
}

void sRunEngine::unregisterDetachedObject(int32_t classAtom, int32_t role, sObject* object) {
  sRoleTable* byRole = detached_.lookup(static_cast<uint32_t>(classAtom));
  // If A and then B were registered for the same class and role, unregistering A finds B in the
  // slot and leaves it there.
  if (byRole && byRole->objects.lookup(static_cast<uint32_t>(role)) == object)
    byRole->objects.remove(static_cast<uint32_t>(role));
}

void sRunEngine::resolveObjectValue(sValue& value, bool create) {
  if (!value.isObject() || value.getObject()) return;
  const int32_t role = value.getRole();
  sBase* native = value.getNativeData();
  int32_t classAtom = pool().intern(value.getText());
  sObject* found = nullptr;
  // The role decides where to look: the global role means the current global object, an ordinary
  // object can be found just by its native data, and other roles use the detached table. An
  // ordinary value without native data therefore finds nothing, and gets a new object when create
  // is set.
  if (role == kRoleGlobal)
    found = global_;
  else if (role == kRoleOrdinary)
    found = native ? sObject::findObjectByNativeData(this, native) : nullptr;
  else
    found = findDetachedObject(classAtom, role);
  if (!found && create) found = newObject(classAtom, nullptr, nullptr, native, role);
  if (found) value.setObject(found);
}

bool sRunEngine::toObject(sValue& value, bool convert) {
  if (!value.isObject()) return false;
  // An existing live object is looked up even when convert is false; the flag just decides whether
  // a missing one is made.
  resolveObjectValue(value, convert);
  return value.getObject() != nullptr;
}

void sRunEngine::lockValue(sValue& value) {
  if (value.isObject() && value.getObject()) value.getObject()->lock();
}

void sRunEngine::unlockValue(sValue& value) {
  sObject* object = value.isObject() ? value.getObject() : nullptr;
  if (!object) return;
  object->unlock();
  // Once the last lock is gone a collection may free the object, so the value drops its pointer.
  if (object->getLockCount() == 0) value.detachObject();
}

void sRunEngine::releaseObject(sValue& value) {
  guardEngineCall(
      error_,
      [&]() {
        sObject* object = value.isObject() ? value.getObject() : nullptr;
        if (!object) return;
        int32_t role = object->getRole();
        // Roles from -10 up to just below the ordinary one are left alone. A role of -11 fails the
        // second test and is released.
        if (role < kRoleOrdinary && role >= kLowestSpecialRole) return;
        // Clears the references held by the global object and by the value. The object still
        // survives the collection if a lock or another reachable object holds it.
        if (global_) global_->removeReferencesTo(object);
        value.detachObject();
        collectGarbage();
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
}

void sRunEngine::clearProperties(sValue& value, int32_t level) {
  resolveObjectValue(value, true);
  if (sObject* object = value.isObject() ? value.getObject() : nullptr) object->removeProperties(level);
}

void sRunEngine::listPropertyNames(const sValue& value, std::vector<sUniString>& names) {
  names.clear();
  // Resolving writes the live object into the value, so a copy is used and the caller's value
  // stays as it was.
  sXValue copy(value);
  resolveObjectValue(copy, true);
  sObject* object = copy.isObject() ? copy.getObject() : nullptr;
  if (!object) return;
  sVector atoms;
  object->collectPropertyNames(atoms);
  for (int32_t i = 0; i < atoms.count(); i++) names.push_back(pool().getName(slotToAtom(atoms.at(i))));
}

void sRunEngine::getArrayElements(const sValue& value, sValues& out, int32_t first, int32_t count) {
  sXValue copy(value);
  resolveObjectValue(copy, true);
  sObject* object = copy.isObject() ? copy.getObject() : nullptr;
  if (!object || first < 0 || count <= 0) return;
  // Reading the length or an element can run a getter, so the array is locked for the whole loop.
  sObjectLock hold(object);
  sXValue length;
  object->get(kAtomLength, length);
  double n = length.toNumber();
  // With first 2, count 5 and length 4, indices 2 and 3 are read. A length that is not a number
  // fails the comparison at once and yields no elements.
  for (int32_t i = first; i < first + count && i < n; i++) {
    sXValue element;
    if (sProperty* p = object->findProperty(pool().indexAtom(i), false)) p->getValue(object, element);
    // An index without a property still adds a value, so later elements keep their positions.
    out.addValue(element);
  }
}

// ---- Collection ----

void sRunEngine::markRoots() {
  if (global_) global_->mark();
  for (sObject* o : {objectConstructor_, objectPrototype_, functionConstructor_, functionPrototype_, nativeThis_})
    if (o) o->mark();
  stack_.mark();
  if (sObject* o = thrown_.getObject()) o->mark();
  for (const LibraryEntry& library : libraries_) library.function->mark();
  for (sFunction* f : namedScriptList_) f->mark();
  // Calls can be nested, so the whole chain of runtimes is marked, not just the innermost.
  for (sRuntime* r = runtime_; r; r = r->previous) r->mark();
  sObject::markLockedObjects(this);
}

void sRunEngine::collectGarbage() {
  markRoots();
  sObject::sweepObjects(this);
  liveAfterCollection_ = liveObjectCount();
}

void sRunEngine::collectIfNeeded() {
  // The threshold grows with the heap. If 10000 objects survived the last collection and half of
  // that exceeds kCollectGrowth, 15000 live objects do not collect yet and 15001 do.
  int32_t growth = std::max(kCollectGrowth, liveAfterCollection_ / 2);
  if (liveObjectCount() - liveAfterCollection_ > growth) collectGarbage();
}

// ---- Libraries ----

int32_t sRunEngine::findLibrary(const sUniString& name) const {
  for (size_t i = 0; i < libraries_.size(); i++)
    if (libraries_[i].name.equals(name)) return static_cast<int32_t>(i);
  return -1;
}

void sRunEngine::addLibrary(const sUniString& source, const sUniString& name, const sUniString& before) {
  if (isRunning()) return;
  guardEngineCall(
      error_,
      [&]() {
        sFunction* function = compileFunction(pool().intern(name), nullptr, source);
        // This lock belongs to the library entry; it is given back when the library is replaced or
        // removed.
        function->lock();
        int32_t at = findLibrary(name);
        if (at >= 0) {
          sFunction* old = libraries_[static_cast<size_t>(at)].function;
          // The old functions leave the global object before the new ones are defined, so names
          // the new source no longer has do not linger. A replaced library keeps its place in the
          // order and the before argument is ignored.
          if (global_) removeFunctions(old, global_);
          old->unlock();
          libraries_[static_cast<size_t>(at)].function = function;
        } else {
          // An empty or unknown name in before puts the library at the end.
          int32_t place = before.isEmpty() ? -1 : findLibrary(before);
          LibraryEntry entry{name, function};
          if (place >= 0)
            libraries_.insert(libraries_.begin() + place, entry);
          else
            libraries_.push_back(entry);
        }
        if (global_) defineFunctions(function, global_);
        // Raised last, so a library that failed to compile is still listed and can be replaced by
        // name.
        if (sErrorInfo* compileError = function->getCompileError()) raiseErrorInfo(*compileError);
      },
      [&](int32_t code, const sUniString& detail) { raiseCaughtFailure(code, detail, false); });
}

void sRunEngine::removeLibrary(const sUniString& name) {
  if (isRunning()) return;
  int32_t at = findLibrary(name);
  if (at >= 0) {
    sFunction* old = libraries_[static_cast<size_t>(at)].function;
    if (global_) removeFunctions(old, global_);
    old->unlock();
    libraries_.erase(libraries_.begin() + at);
  }
  // Also done when no library had this name, since a named script may exist under it.
  dropNamedScript(name);
}

bool sRunEngine::runLibraries(int32_t milliseconds) {
  if (isRunning()) return false;
  if (!initGlobals()) return false;
  const bool limited = milliseconds > 0;
  // One deadline in ticks is shared by all the libraries, so a slow one leaves less time for those
  // after it.
  const uint32_t end = platformTicks() + static_cast<uint32_t>(milliseconds / kTickMilliseconds);
  const bool tell = debugLevel_ != 0 && debugger_ && !libraries_.empty();
  if (tell) debugger_->runBegins(this);
  bool ok = true;
  // Runs over a copy, so a change to libraries_ during a call cannot invalidate the loop.
  std::vector<LibraryEntry> order(libraries_);
  for (const LibraryEntry& library : order) {
    int32_t limit = -1;
    if (limited) {
      // The unsigned difference read as signed stays right when the tick counter wraps. With end
      // at 100, a clock of 90 leaves 10, while 105 leaves -5 and the limit becomes 1.
      int32_t left = static_cast<int32_t>(end - platformTicks());
      limit = left > 0 ? left : 1;
    }
    uint32_t flags = debugger_ && debugLevel_ > 1 ? kCallBreakAtStart : 0;
    sXValue ignored;
    // The first library that fails stops the run; the debugger is still told of the end, because
    // the break leaves just the loop.
    if (!runCall(kReasonStart, library.function, global_, nullptr, ignored, flags, limit)) {
      ok = false;
      break;
    }
  }
  if (tell) debugger_->runEnded(this);
  return ok;
}

const void* sRunEngine::getScriptCodeData(const sUniString& name) {
  // A library hides a named script of the same name.
  int32_t at = findLibrary(name);
  if (at >= 0) return libraries_[static_cast<size_t>(at)].function->getCodeUnit();
  if (sFunction* f = findNamedScript(name)) return f->getCodeUnit();
  return nullptr;
}
