// Script objects: the property table and prototype lookup, native members
// turned into properties on first use, reads and writes through native
// handlers and watch handlers, roles, locks, marking and the sweep.
#include "script/core/Object.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "script/core/Atoms.h"

namespace {

// Implements script objects over a property list, an index by atom and a prototype chain. Lookups
// walk the chain and turn native member rows into properties when first asked for; reads and
// writes then pass through sProperty, which may run native code or a watch handler. As that code
// can remove the very property in use, a busy count delays freeing it. Each object with an engine
// sits in that engine's ring, which the marking, sweep and listing functions walk; locks and marks
// share one word, and a sweep frees the objects whose word is zero.
constexpr uint32_t kLengthMax = 0xFFFFFFFFu;
constexpr int32_t kErrorUndefinedName = 2;
constexpr int32_t kErrorCannotConstruct = 22;
constexpr int32_t kErrorNoDefaultValue = 23;
constexpr int32_t kErrorNotCallable = 24;
constexpr int32_t kErrorMissingIndexProperty = -33;

sDataPool& pool() { return sDataPool::instance(); }

bool isMethodProperty(const sProperty* p) {
  // Either the property's own flags or the row it came from may mark it as a method.
  return (p->flags & kPropMethod) || (p->member && (p->member->flags & kMemberMethod));
}

// Walks a prototype chain; a chain that loops is cut after as many steps as
// the engine has objects.
class ChainWalk {
 public:
  // With N live objects the walk visits the start and at most N more, so a chain without a loop is
  // not cut short. An object without an engine gets a fixed limit instead.
  explicit ChainWalk(sObject* start)
      : current_(start), left_(start && start->getEngine() ? start->getEngine()->liveObjectCount() + 1 : 1 << 24) {}
  sObject* current() const { return current_; }
  void step() { current_ = --left_ > 0 ? current_->getPrototype() : nullptr; }

 private:
  sObject* current_;
  int32_t left_;
};

}  // namespace

// ---- Object data ----

sObjectData::~sObjectData() {
  // These three are owned by the object data; ownerProperty is only a link and is left alone.
  delete nativeInstance;
  delete internalValue;
  delete watchers;
}

// ---- Properties ----

sProperty::sProperty(sObject* owner, int32_t atom, uint32_t flags)
    : owner(owner), atom(atom), valuePtr(&ownValue), flags(flags) {}

sProperty::~sProperty() {
  // Member rows normally belong to their dispatcher; only addNativePropertyOwning hands one over
  // to the property.
  if (flags & kPropOwnsMember) delete member;
}

// Keeps a property alive while its code runs. Guards nest through busy_, and the last one to end
// deletes the property if release was called meanwhile.
class sProperty::BusyGuard {
 public:
  explicit BusyGuard(sProperty* p) : p_(p) { p_->busy_++; }
  ~BusyGuard() {
    if (--p_->busy_ == 0 && p_->removed_) delete p_;
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  sProperty* p_;
};

void sProperty::release() {
  // Someone up the call stack still uses the property, so it is only marked; whoever brings busy_
  // back to zero deletes it.
  if (busy_ > 0) {
    removed_ = true;
    return;
  }
  delete this;
}

namespace {

// The this value of a native call: the object, converted to a primitive
// first when the flags ask for it.
void nativeThis(sObject* object, uint32_t flags, sXValue& thisValue) {
  thisValue.setObject(object);
  if (object && (flags & (kPropPrimitiveThis | kPropStringThis))) {
    // defaultValue runs script methods and may overwrite thisValue, which until then held the
    // object; the lock keeps the object through both.
    sObjectLock hold(object);
    object->defaultValue(thisValue, (flags & kPropStringThis) != 0);
  }
}

// The property's own dispatcher comes first, then that of its row. The property must have a
// member.
sDispatcher* handlerOf(const sProperty* p) { return p->dispatcher ? p->dispatcher : p->member->dispatcher; }

// Stores the property's value through its dispatcher.
void storeThroughDispatcher(sProperty* p) {
  // A property already cut from its object has no owner and stores nothing.
  if (!p->member || !p->owner) return;
  sEngineHooks* engine = p->owner->getEngine();
  sXValue thisValue;
  nativeThis(p->owner, p->flags, thisValue);
  sStaticArgs arguments(p->valuePtr);
  sXValue result;
  // With a native function the reason says "put"; without one the member's id takes its place and
  // tells putProperty which member is meant.
  sCallContext context(p->member->dispatcher, engine, &thisValue, p->atom,
                       p->member->function ? kReasonPut : p->member->id, &arguments, &result);
  if (p->member->function)
    handlerOf(p)->invoke(&context, p->member->function);
  else
    handlerOf(p)->putProperty(&context);
}

}  // namespace

void sProperty::getValue(sObject* thisObject, sValue& out) {
  BusyGuard guard(this);
  // Native code runs on the first read, and on each read of a live member. Other members answer
  // from the stored value after the first fetch.
  if (member && (!(flags & kPropFetched) || (flags & kPropLive))) {
    // A null thisObject means the read is on behalf of the property's owner.
    sObject* self = thisObject ? thisObject : owner;
    sEngineHooks* engine = self ? self->getEngine() : nullptr;
    sXValue thisValue;
    nativeThis(self, flags, thisValue);
    sStaticArgs arguments;
    {
      sCallContext context(member->dispatcher, engine, &thisValue, atom, member->function ? kReasonGet : member->id,
                           &arguments, valuePtr);
      if (member->function)
        handlerOf(this)->invoke(&context, member->function);
      else
        handlerOf(this)->getProperty(&context);
    }
    if (engine && valuePtr->isObject() && !valuePtr->getObject()) engine->resolveObjectValue(*valuePtr, true);
    flags |= kPropFetched;
  }
  out.assign(*valuePtr);
  // The object handed out remembers this property, so that a later store into that object can
  // write it back through afterStore.
  if ((flags & kPropWriteBack) && out.isObject() && out.getObject()) out.getObject()->setOwnerProperty(this);
  // A live value is fetched afresh each time; unless told to keep it, the property lets go of it
  // and holds no object alive.
  if (member && (flags & kPropLive) && !(flags & kPropKeepValue)) valuePtr->setUndefined();
}

uint32_t sProperty::setValue(const sValue& value) {
  BusyGuard guard(this);
  // Marking the value as fetched keeps the first read of a member that is not live from replacing
  // the written value with the native one.
  flags |= kPropFetched;
  // The handler may replace the value, so the work is done on a copy.
  sXValue newValue(value);
  if ((flags & kPropWatched) && owner) {
    sObjectData* data = owner->data_;
    // The flag alone does not run a handler: the owner must have one in its own table for this
    // atom.
    sObject* handler = data && data->watchers ? data->watchers->lookup(static_cast<uint32_t>(atom)) : nullptr;
    if (handler) {
      sXValue nameValue(pool().getValue(atom));
      sXValue oldValue(*valuePtr);
      // The handler receives the name, the old value and the new value, with the owner as this.
      // Any result other than undefined replaces the value to be stored.
      sStaticArgs arguments(&nameValue);
      arguments.append(&oldValue);
      arguments.append(&newValue);
      sXValue result;
      {
        sObjectLock holdOwner(owner);
        sObjectLock holdHandler(handler);
        handler->call(owner, &arguments, result);
      }
      if (!result.isUndefined()) newValue.assign(result);
      // The handler removed the property: the write has nowhere to go.
      if (removed_ || !owner) return flags & (kPropKeepValue | kPropLive);
    }
  }
  // An object replaced here no longer writes back through this property.
  if (sObject* old = valuePtr->isObject() ? valuePtr->getObject() : nullptr)
    if (old->getOwnerProperty() == this) old->setOwnerProperty(nullptr);
  valuePtr->assign(newValue);
  if (member && (flags & kPropLive)) storeThroughDispatcher(this);
  // An object stored in a property without write-back loses the owner link it had from elsewhere.
  if (valuePtr->isObject() && valuePtr->getObject())
    valuePtr->getObject()->setOwnerProperty((flags & kPropWriteBack) ? this : nullptr);
  if (member && (flags & kPropLive) && !(flags & kPropKeepValue)) valuePtr->setUndefined();
  return flags & (kPropKeepValue | kPropLive);
}

// Tells the native side that a live member goes away by storing undefined through it. The value is
// cleared again afterwards, since the dispatcher had access to it through the arguments.
void sProperty::beforeDelete() {
  if (!member || !(flags & kPropLive) || (flags & kPropReadOnly)) return;
  BusyGuard guard(this);
  valuePtr->setUndefined();
  storeThroughDispatcher(this);
  valuePtr->setUndefined();
}

// ---- Construction and destruction ----

sObject::sObject(sEngineHooks* engine) : engine_(engine) {
  if (!engine_) {
    // Without an engine the object forms a ring of its own, which keeps the links non-null.
    next_ = previous_ = this;
    return;
  }
  sObject* head = engine_->ringHead_;
  if (head) {
    next_ = head;
    previous_ = head->previous_;
    head->previous_->next_ = this;
    head->previous_ = this;
  } else {
    next_ = previous_ = this;
  }
  // A new object goes in front of the head, so a walk from ringHead_ runs from the newest object
  // to the oldest.
  engine_->ringHead_ = this;
  engine_->liveObjects_++;
  prototype_ = engine_->getObjectPrototype();
}

// Clears the links that held objects keep to properties of this one. It works only once per
// object: in a sweep it is called while all objects exist, and the destructor must not look at
// held objects again, as they may be deleted by then.
void sObject::dropOwnerLinks() {
  if (ownerLinksDropped_) return;
  ownerLinksDropped_ = true;
  for (int32_t i = 0; i < propertyCount(); i++) {
    sProperty* p = list_->at(i);
    sObject* held = p->valuePtr->isObject() ? p->valuePtr->getObject() : nullptr;
    if (held && held != this && held->getOwnerProperty() == p) held->setOwnerProperty(nullptr);
  }
}

sObject::~sObject() {
  dropOwnerLinks();
  // leaveRole unregisters through the engine by class and role, so it runs while the object is
  // still whole.
  leaveRole();
  if (engine_) {
    if (next_ == this) {
      engine_->ringHead_ = nullptr;
    } else {
      previous_->next_ = next_;
      next_->previous_ = previous_;
      // If the head itself goes, the next object takes over.
      if (engine_->ringHead_ == this) engine_->ringHead_ = next_;
    }
    engine_->liveObjects_--;
  }
  delete data_;
  if (list_) {
    for (int32_t i = 0; i < list_->count(); i++) {
      sProperty* p = list_->at(i);
      // A property whose read or write is still running outlives the object; a null owner tells
      // that code there is no object left.
      p->owner = nullptr;
      p->release();
    }
    list_->setCount(0);
  }
  delete list_;
  delete index_;
}

void sObject::clearProperties() {
  // The one-entry cache would otherwise point to a freed property.
  lastFound_ = nullptr;
  if (!list_) return;
  dropOwnerLinks();
  // The object lives on and will get new properties, so its links must be dropped again when it
  // ends.
  ownerLinksDropped_ = false;
  tsArray<sProperty> all;
  for (int32_t i = 0; i < list_->count(); i++) all.append(list_->at(i));
  list_->setCount(0);
  // addPropertyObject creates the index before the list, so where there is a list there is an
  // index. Both are emptied before any property is released.
  index_->removeAll();
  for (int32_t i = 0; i < all.count(); i++) {
    all.at(i)->owner = nullptr;
    all.at(i)->release();
  }
}

// ---- Object data ----

sObjectData* sObject::objectData() {
  // The extra data is allocated on first use, so objects that need none stay small.
  if (!data_) data_ = new sObjectData();
  return data_;
}

void sObject::setNativeData(sBase* instance) {
  sObjectData* data = objectData();
  // The object owns its native instance: a different one replaces and deletes the old, while
  // setting the same pointer again must not delete it.
  if (data->nativeInstance != instance) delete data->nativeInstance;
  data->nativeInstance = instance;
}

sXValue* sObject::getInternalValue() {
  sObjectData* data = objectData();
  if (!data->internalValue) data->internalValue = new sXValue();
  return data->internalValue;
}

void sObject::setOwnerProperty(sProperty* property) {
  // Clearing a link that cannot exist must not allocate the data block.
  if (!property && !data_) return;
  objectData()->ownerProperty = property;
}

// ---- Roles and class ----

void sObject::leaveRole() {
  if (role_ == kRoleOrdinary) return;
  // Uses the class and role under which the object was registered, so callers change those fields
  // only afterwards.
  if (engine_) engine_->unregisterDetachedObject(classAtom_, role_, this);
  dispatcher_ = nullptr;
}

void sObject::enterRole() {
  if (role_ == kRoleOrdinary || !engine_) return;
  if (role_ == kRoleGlobal || role_ == kRolePrototype) {
    // Only global and prototype objects serve native members, so only they look up a dispatcher.
    dispatcher_ = engine_->findDispatcherByAtom(classAtom_);
    catchAll_ = dispatcher_ && dispatcher_->hasCatchAll(classAtom_, engine_->getFlavour()) ? 1 : 0;
  }
  sObject* previous = engine_->findDetachedObject(classAtom_, role_);
  // One object holds a given class and role. The earlier holder steps down first, so its
  // unregistering is over before the new entry is made.
  if (previous && previous != this) previous->setRole(kRoleOrdinary);
  engine_->registerDetachedObject(classAtom_, role_, this);
}

void sObject::setRole(int32_t role) {
  if (role == role_) return;
  // Leaving uses the old role and entering the new one, so the assignment has to stand between
  // them.
  leaveRole();
  role_ = role;
  enterRole();
}

void sObject::setClassName(int32_t atom) {
  // Registration and dispatcher both depend on the class atom; the object leaves under the old
  // class and enters again under the new one.
  leaveRole();
  classAtom_ = atom;
  if (nameAtom_ == 0) nameAtom_ = atom;
  enterRole();
}

// ---- Adding properties ----

int32_t sObject::indexKey(int32_t atom) const {
  // Only this flavour ignores case: there a property "Foo" is indexed under "foo" while its own
  // atom keeps the spelling.
  if (!engine_ || engine_->getFlavour() != kFlavourKrth) return atom;
  sUniString lower(pool().getName(atom));
  if (!lower.toLowerCase()) return atom;
  return pool().intern(lower);
}

// Looks up the exact key; a caller that starts from a name passes it through indexKey first.
sProperty* sObject::findOwnProperty(int32_t atom) const {
  return index_ ? index_->lookup(static_cast<uint32_t>(atom)) : nullptr;
}

bool sObject::holdsProperty(const sProperty* property, int32_t atom) const {
  // Compares pointers without reading through property, so a pointer that may be stale can be
  // tested.
  for (ChainWalk walk(const_cast<sObject*>(this)); walk.current(); walk.step()) {
    const sObject* o = walk.current();
    if (o->findOwnProperty(atom) == property || o->findOwnProperty(o->indexKey(atom)) == property) return true;
  }
  return false;
}

// Takes ownership of the property: if either table cannot take it, the property is deleted and the
// exception passes on, leaving list and index in agreement. It also sets the watch flag when a
// handler was registered before the property existed.
sProperty* sObject::addPropertyObject(sProperty* property) {
  try {
    if (data_ && data_->watchers && data_->watchers->lookup(static_cast<uint32_t>(property->atom)) &&
        !isMethodProperty(property))
      property->flags |= kPropWatched;
    if (!index_) index_ = new tsBigArray<sProperty>();
    if (!list_) list_ = new tsArray<sProperty>();
    list_->append(property);
  } catch (...) {
    delete property;
    throw;
  }
  try {
    index_->insert(static_cast<uint32_t>(indexKey(property->atom)), property);
  } catch (...) {
    list_->remove(property);
    delete property;
    throw;
  }
  if (pool().isArrayIndexAtom(property->atom, true)) {
    double n = pool().atomToNumber(property->atom);
    // Adding index 7 to an object of length 3 makes the length 8; a lower index changes nothing,
    // and the length stops at kLengthMax.
    if (n >= length_) length_ = n >= kLengthMax ? kLengthMax : static_cast<uint32_t>(n) + 1;
  }
  return property;
}

sProperty* sObject::addProperty(int32_t atom, const sValue& value, int16_t flags) {
  sProperty* p = new sProperty(this, atom, static_cast<uint32_t>(static_cast<int32_t>(flags)));
  try {
    p->ownValue.assign(value);
  } catch (...) {
    delete p;
    throw;
  }
  return addPropertyObject(p);
}

// The default-constructed value is what the declared name holds until something is written.
sProperty* sObject::declareProperty(int32_t atom, int16_t flags) { return addProperty(atom, sValue(), flags); }

// Ties the name to a value stored elsewhere. The property does not own that value, which must
// outlive it; a null pointer leaves the property with its own value.
sProperty* sObject::addAliasProperty(int32_t atom, sValue* outside, int16_t flags) {
  sProperty* p = new sProperty(this, atom, static_cast<uint32_t>(static_cast<int32_t>(flags)));
  if (outside) p->valuePtr = outside;
  return addPropertyObject(p);
}

sProperty* sObject::addNativeProperty(sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom) {
  if (!member) return nullptr;
  uint32_t flags = member->flags;
  // Methods and class-bound members are not fetched anew on each read.
  if (flags & (kPropMethod | kPropBoundToClass)) flags &= ~kPropLive;
  sProperty* p = new sProperty(this, atom, flags);
  p->member = member;
  p->dispatcher = dispatcher;
  // A method needs no native read: its function object is created at once, and the row's flags
  // give way to the common method flags.
  if (member->flags & kMemberMethod) {
    try {
      sObject* function = engine_ ? engine_->newNativeFunction(dispatcher, member) : nullptr;
      p->ownValue.setObject(function);
    } catch (...) {
      delete p;
      throw;
    }
    p->flags = kNativeMethodFlags;
  }
  return addPropertyObject(p);
}

sProperty* sObject::addNativePropertyOwning(sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom) {
  sProperty* p = nullptr;
  try {
    p = addNativeProperty(dispatcher, member, atom);
  } catch (...) {
    // Ownership passes only with the flag set below. If addNativeProperty throws, the property it
    // deletes does not own the row yet, so the row is freed here, and only once.
    delete member;
    throw;
  }
  if (p) p->flags |= kPropOwnsMember;
  return p;
}

// ---- Lookup ----

sProperty* sObject::nativeMemberProperty(sObject* holder, sObject* thisObject, int32_t atom, bool allowClassMembers) {
  // Only objects that entered a global or prototype role have a dispatcher here.
  sDispatcher* d = holder->dispatcher_;
  if (!d) return nullptr;
  // The Object prototype does not create members this way, and a global object does so only when
  // its class has catch-all rows.
  bool eligible = (holder->role_ == kRolePrototype && holder->classAtom_ != kAtomObjectClass) ||
                  (holder->role_ == kRoleGlobal && holder->catchAll_);
  if (!eligible) return nullptr;
  int32_t cls = holder->classAtom_;
  sPropertyInfo* member = nullptr;
  bool catchAllRow = false;
  if (!holder->catchAll_) {
    member = d->findMember(cls, engine_, atom, false);
  } else if (pool().isNumericAtom(atom)) {
    // For a numeric name the index row is tried first if the name is an array index, then the row
    // for any number. For other names an exact row wins over the catch-all one.
    if (pool().isArrayIndexAtom(atom, true)) member = d->findMember(cls, engine_, kAtomIndexMember, true);
    if (!member) member = d->findMember(cls, engine_, kAtomNumberMember, true);
    catchAllRow = member != nullptr;
  } else {
    member = d->findMember(cls, engine_, atom, false);
    if (!member) {
      member = d->findMember(cls, engine_, kAtomNameMember, true);
      catchAllRow = member != nullptr;
    }
  }
  if (!member) return nullptr;
  if (catchAllRow) {
    // A catch-all row matches by kind, not by name, so the dispatcher is asked whether this object
    // really has such a member.
    if (!sDispatcher::testMember(thisObject, member->dispatcher, member, atom)) return nullptr;
  } else if ((member->flags & kMemberConstructor) && !allowClassMembers) {
    return nullptr;
  }
  // Methods belong on the holder, other members on the object the lookup
  // began on; the one-entry cache is that of the object that gets it.
  sObject* target = (member->flags & kMemberMethod) ? holder : thisObject;
  sProperty* p = target->addNativeProperty(d, member, atom);
  target->lastFound_ = p;
  return p;
}

sProperty* sObject::searchProperty(sObject* thisObject, int32_t atom, bool ownOnly, bool allowClassMembers) {
  if (!thisObject) thisObject = this;
  // The cache holds a property of this very object, so a hit saves both the index and the chain
  // walk.
  if (lastFound_ && lastFound_->atom == atom) return lastFound_;
  for (ChainWalk walk(this); walk.current(); walk.step()) {
    sObject* p = walk.current();
    if (sProperty* found = p->findOwnProperty(atom)) {
      // A class's instance member that a read on its prototype object made
      // there holds the prototype's own value: an instance gets its own.
      if (p != thisObject && p->role_ == kRolePrototype && found->member && !isMethodProperty(found)) {
        // If no member can be made for the instance, the property found on the prototype is used
        // after all.
        if (sProperty* own = nativeMemberProperty(p, thisObject, atom, allowClassMembers)) return own;
      }
      // Cached on the object that holds it, not on the one the search began with, so removing the
      // property finds and clears the cache entry.
      p->lastFound_ = found;
      return found;
    }
    if (sProperty* native = nativeMemberProperty(p, thisObject, atom, allowClassMembers)) return native;
    // The first object's native members have been tried by now, so an own search covers those too.
    if (ownOnly) break;
  }
  return nullptr;
}

sProperty* sObject::findProperty(int32_t atom, bool ownOnly) {
  sProperty* p = searchProperty(this, atom, ownOnly, false);
  // The atom as given goes first, because native rows are searched by the name passed in; the
  // lower-case key then finds properties whatever spelling they were added with.
  if (!p && engine_ && engine_->getFlavour() == kFlavourKrth) {
    int32_t lower = indexKey(atom);
    if (lower != atom) p = searchProperty(this, lower, ownOnly, false);
  }
  return p;
}

sProperty* sObject::lookupProperty(int32_t atom) {
  if (lastFound_ && lastFound_->atom == atom) return lastFound_;
  for (ChainWalk walk(this); walk.current(); walk.step()) {
    sObject* p = walk.current();
    sProperty* found = p->findOwnProperty(atom);
    if (!found && (p->role_ == kRoleGlobal || p->role_ == kRolePrototype) && p->dispatcher_) {
      sPropertyInfo* m = p->dispatcher_->findMember(classAtom_, engine_, atom, false);
      // Only methods are created here, on the object whose dispatcher knows them; other native
      // members are passed over.
      if (m && (m->flags & kMemberMethod)) found = p->addNativeProperty(p->dispatcher_, m, atom);
    }
    if (found) {
      // An inherited property is not cached here, which keeps the cache to the object's own
      // properties.
      if (p == this) lastFound_ = found;
      return found;
    }
  }
  return nullptr;
}

sProperty* sObject::findCallProperty() {
  for (ChainWalk walk(this); walk.current(); walk.step()) {
    sObject* p = walk.current();
    sProperty* found = p->findOwnProperty(kAtomCallMember);
    // An ordinary property that happens to have the call name is passed over, and the search goes
    // on.
    if (found && isMethodProperty(found)) return found;
    bool eligible = p->dispatcher_ && ((p->role_ == kRoleGlobal && p->catchAll_) ||
                                       (p->role_ == kRolePrototype && p->classAtom_ != kAtomObjectClass));
    if (eligible) {
      sPropertyInfo* m = p->dispatcher_->findMember(p->classAtom_, engine_, kAtomCallMember, true);
      if (m && (m->flags & kMemberMethod)) return p->addNativeProperty(p->dispatcher_, m, kAtomCallMember);
    }
  }
  return nullptr;
}

// ---- Reading and writing ----

bool sObject::readProperty(sProperty* p, sObject* thisObject, sValue& out) {
  // Does by hand what BusyGuard does, because the caller must learn whether the property removed
  // itself during the read. removed_ is read before the delete; a false answer means the pointer
  // is gone.
  p->busy_++;
  try {
    p->getValue(thisObject, out);
  } catch (...) {
    if (--p->busy_ == 0 && p->removed_) delete p;
    throw;
  }
  bool gone = p->removed_;
  if (--p->busy_ == 0 && gone) delete p;
  return !gone;
}

sProperty* sObject::get(int32_t atom, sValue& out) {
  if (sProperty* p = findProperty(atom, false)) return readProperty(p, this, out) ? p : nullptr;
  out.setUndefined();
  if (engine_) {
    sXValue answer;
    // The host may supply a value for an unknown name. It is stored as a property, so the next
    // read finds it without asking again.
    if (engine_->queryHost(this, atom, answer) && !answer.isUndefined()) {
      out.assign(answer);
      return put(atom, answer, true);
    }
    // Only the global and the context object report an undefined name; a missing property
    // elsewhere simply reads as undefined.
    if (this == engine_->getGlobalObject() || this == engine_->getContextObject())
      engine_->raiseError(kErrorUndefinedName, pool().getName(atom));
  }
  return nullptr;
}

sProperty* sObject::getIndex(int32_t atom, sValue& out) {
  // Unlike get, this search lets constructor rows through, and a miss raises an error on any
  // object that has an engine.
  if (sProperty* p = searchProperty(this, atom, false, true)) return readProperty(p, this, out) ? p : nullptr;
  out.setUndefined();
  if (engine_) engine_->raiseError(kErrorMissingIndexProperty, pool().getName(atom));
  return nullptr;
}

sProperty* sObject::copyOnto(sProperty* inherited) {
  // Writing to an inherited property must not change the prototype, so this object gets its own
  // copy. The copy does not own the member row, or the row would be deleted twice. An alias goes
  // on sharing its outside value.
  sProperty* p = new sProperty(this, inherited->atom, inherited->flags & ~kPropOwnsMember);
  p->member = inherited->member;
  p->dispatcher = inherited->dispatcher;
  try {
    if (inherited->valuePtr == &inherited->ownValue)
      p->ownValue.assign(inherited->ownValue);
    else
      p->valuePtr = inherited->valuePtr;
  } catch (...) {
    delete p;
    throw;
  }
  return addPropertyObject(p);
}

void sObject::afterStore(sProperty* property) {
  (void)property;
  // The stored object's owner link was set by setValue (kept only for
  // write-back properties); an object that is itself the value of a
  // write-back property hands its new state back to that property.
  if (sProperty* owner = getOwnerProperty()) {
    sXValue self;
    self.setObject(this);
    // setValue is used directly, so the hand-back goes one step up and does not itself start
    // another afterStore.
    owner->setValue(self);
  }
}

sProperty* sObject::putToProperty(sProperty* property, const sValue& value) {
  if (!property) return nullptr;
  // A read-only property swallows the write without an error. This also holds for an inherited
  // one, which therefore prevents an own copy.
  if (property->flags & kPropReadOnly) return property;
  if (property->owner != this) property = copyOnto(property);
  // Native code or a watch handler may remove the property during the write; null then tells the
  // caller not to use the old pointer.
  property->busy_++;
  try {
    property->setValue(value);
  } catch (...) {
    if (--property->busy_ == 0 && property->removed_) delete property;
    throw;
  }
  bool gone = property->removed_;
  if (--property->busy_ == 0 && gone) delete property;
  if (gone) return nullptr;
  afterStore(property);
  return property;
}

sProperty* sObject::put(int32_t atom, const sValue& value, bool searchFirst) {
  // Without the search an own property of the name is still reused, so that
  // a name never has two properties on one object.
  sProperty* p = searchFirst ? findProperty(atom, false) : findOwnProperty(indexKey(atom));
  // A new name starts as an undefined property without flags and then takes the same path as an
  // existing one.
  if (!p) p = addPropertyObject(new sProperty(this, atom, 0));
  return putToProperty(p, value);
}

// ---- Removing ----

void sObject::unlinkProperty(sProperty* property) {
  if (lastFound_ == property) lastFound_ = nullptr;
  if (index_) {
    uint32_t key = static_cast<uint32_t>(indexKey(property->atom));
    // An entry is removed only if it leads to this very property, so another one under the same
    // key stays. The raw atom is tried as well, in case the property was indexed under it.
    if (index_->lookup(key) == property)
      index_->remove(key);
    else if (index_->lookup(static_cast<uint32_t>(property->atom)) == property)
      index_->remove(static_cast<uint32_t>(property->atom));
  }
  if (list_) list_->remove(property);
  sObject* held = property->valuePtr->isObject() ? property->valuePtr->getObject() : nullptr;
  // The removed value must not write back through a property that is about to be freed.
  if (held && held->getOwnerProperty() == property) held->setOwnerProperty(nullptr);
}

bool sObject::removePropertyForced(sProperty* property, bool force) {
  if (!property || !list_ || property->owner != this) return false;
  // Force overrides kPropDontDelete but not kPropPermanent.
  if (property->flags & kPropPermanent) return false;
  if ((property->flags & kPropDontDelete) && !force) return false;
  // beforeDelete can run native code that removes this same property; the count keeps the pointer
  // usable until removed_ has been checked.
  property->busy_++;
  try {
    property->beforeDelete();
  } catch (...) {
    property->busy_--;
    throw;
  }
  property->busy_--;
  if (property->removed_) {
    // Removed meanwhile by the dispatcher's code.
    if (property->busy_ == 0) delete property;
    return true;
  }
  unlinkProperty(property);
  // With no owner left, a read or write still running on the property can tell that it was
  // removed; release then waits for it to finish.
  property->owner = nullptr;
  property->release();
  return true;
}

bool sObject::removeProperty(sProperty* property) { return removePropertyForced(property, false); }

bool sObject::deleteProperty(int32_t atom, bool force) {
  sProperty* p = findProperty(atom, false);
  // Deleting a missing name counts as success, and so does deleting an inherited one, which stays
  // where it is. An inherited property marked against deletion answers false unless forced.
  if (!p) return true;
  if (!force && (p->flags & kPropDontDelete)) return false;
  if (p->owner != this) return true;
  return removePropertyForced(p, force);
}

void sObject::removeProperties(int32_t mode) {
  if (!list_) return;
  // Removal shortens the list, so the loop runs over a copy.
  tsArray<sProperty> all;
  for (int32_t i = 0; i < list_->count(); i++) all.append(list_->at(i));
  uint32_t length = 0;
  for (int32_t i = 0; i < all.count(); i++) {
    sProperty* p = all.at(i);
    // Native members, read-only and permanent properties stay in every mode. Mode 2 removes the
    // rest, mode 1 also keeps callable objects, and mode 0 keeps whatever has a flag set as well.
    bool keep = p->member || (p->flags & (kPropReadOnly | kPropPermanent));
    if (!keep && mode != 2) {
      sObject* held = p->valuePtr->isObject() ? p->valuePtr->getObject() : nullptr;
      keep = held && held->isCallable();
    }
    if (!keep) keep = mode == 0 && p->flags != 0;
    if (!keep && removePropertyForced(p, true)) continue;
    if (pool().isArrayIndexAtom(p->atom, true)) {
      double n = pool().atomToNumber(p->atom);
      uint32_t next = n >= kLengthMax ? kLengthMax : static_cast<uint32_t>(n) + 1;
      // The length is rebuilt from what stayed: if index 4 is the highest survivor, the length
      // becomes 5, and with no index left it becomes 0.
      if (next > length) length = next;
    }
  }
  length_ = length;
}

void sObject::removeIndexRange(uint32_t from, uint32_t to) {
  if (!list_) return;
  tsArray<sProperty> all;
  for (int32_t i = 0; i < list_->count(); i++) all.append(list_->at(i));
  for (int32_t i = 0; i < all.count(); i++) {
    sProperty* p = all.at(i);
    if (!pool().isArrayIndexAtom(p->atom, true)) continue;
    double n = pool().atomToNumber(p->atom);
    // Both ends belong to the range. Properties marked against deletion stay, and length_ is not
    // touched here.
    if (n >= from && n <= to) removeProperty(p);
  }
}

void sObject::removeReferencesTo(sObject* object) {
  if (!object) return;
  // Objects can refer to each other in circles; the visited set lets each one be processed once,
  // and the explicit work list avoids deep recursion.
  std::unordered_set<sObject*> visited;
  std::vector<sObject*> work{this};
  visited.insert(this);
  while (!work.empty()) {
    sObject* o = work.back();
    work.pop_back();
    tsArray<sProperty> all;
    for (int32_t i = 0; i < o->propertyCount(); i++) all.append(o->list_->at(i));
    for (int32_t i = 0; i < all.count(); i++) {
      sProperty* p = all.at(i);
      sObject* held = p->valuePtr->isObject() ? p->valuePtr->getObject() : nullptr;
      if (!held) continue;
      if (held == object) {
        // Removal is not forced, so protected properties keep their reference. The search follows
        // property values only, not prototypes or constructors.
        o->removeProperty(p);
      } else if (visited.insert(held).second) {
        work.push_back(held);
      }
    }
  }
}

// ---- Listing and members ----

void sObject::collectPropertyNames(sVector& atoms) {
  atoms.setCount(0);
  auto addOnce = [&atoms](int32_t atom) {
    // A name found nearer the start of the chain keeps its place, and the same name further up is
    // not listed twice.
    if (atoms.indexOf(atomToSlot(atom)) < 0) atoms.append(atomToSlot(atom));
  };
  for (ChainWalk walk(this); walk.current(); walk.step()) {
    sObject* o = walk.current();
    if ((o->role_ == kRoleGlobal || o->role_ == kRolePrototype) && o->dispatcher_) {
      sXValue self;
      self.setObject(o);
      sVector listed;
      o->dispatcher_->listMemberNames(engine_, self, listed);
      for (int32_t i = 0; i < listed.count(); i++) addOnce(slotToAtom(listed.at(i)));
      // The global object has one dispatcher of its own; when that is the extra one, the names of
      // the main one have to be added separately.
      if (engine_ && o == engine_->getGlobalObject() && o->dispatcher_ == engine_->getExtraGlobalDispatcher() &&
          engine_->getMainGlobalDispatcher()) {
        engine_->getMainGlobalDispatcher()->listMemberNames(engine_, self, listed);
        for (int32_t i = 0; i < listed.count(); i++) addOnce(slotToAtom(listed.at(i)));
      }
    }
    for (int32_t i = 0; i < o->propertyCount(); i++) {
      sProperty* p = o->list_->at(i);
      // Hidden properties, methods and class members do not show up in an enumeration.
      if (p->flags & (kPropDontEnum | kPropMethod | kPropClassMember)) continue;
      addOnce(p->atom);
    }
  }
}

void sObject::instantiateMembers(sDispatcher* dispatcher) {
  sDispatcher* d = dispatcher ? dispatcher : dispatcher_;
  if (!d) return;
  // The dispatcher's first class decides which rows are collected.
  int32_t cls = d->classAtomAt(0);
  tsArray<sPropertyInfo> infos;
  d->collectMemberInfos(cls, engine_ ? engine_->getFlavour() : getCurrentFlavour(), infos);
  for (int32_t i = 0; i < infos.count(); i++) {
    sPropertyInfo* info = infos.at(i);
    int32_t a = info->atom;
    // The row named like the class and the special call, index, number and name rows do not stand
    // for ordinary properties.
    if (a == cls || a == kAtomCallMember || a == kAtomIndexMember || a == kAtomNumberMember || a == kAtomNameMember)
      continue;
    if (info->flags & kMemberClassMember) continue;
    // An existing own property, perhaps already written by script, is neither replaced nor
    // doubled.
    if (findOwnProperty(indexKey(a))) continue;
    addNativeProperty(d, info, a);
  }
}

void sObject::watch(int32_t atom, sObject* handler) {
  sObjectData* data = objectData();
  if (!data->watchers) data->watchers = new tsBigArray<sObject>();
  // The table serves properties added later, which get their flag in addPropertyObject; one that
  // exists already is flagged below.
  data->watchers->insert(static_cast<uint32_t>(atom), handler);
  // The property may be inherited. Its flag then passes to the copy that the first write makes,
  // and setValue finds the handler in that copy's owner.
  if (sProperty* p = findProperty(atom, false))
    if (!isMethodProperty(p)) p->flags |= kPropWatched;
}

void sObject::unwatch(int32_t atom) {
  // Without the table entry no handler runs, even where a flag remains on some copy.
  if (data_ && data_->watchers) data_->watchers->remove(static_cast<uint32_t>(atom));
  if (sProperty* p = findProperty(atom, false)) p->flags &= ~kPropWatched;
}

// ---- Conversion and calls ----

void sObject::defaultValue(sValue& value, bool stringHint) {
  // A string hint asks toString before valueOf; otherwise it is the other way round.
  const int32_t order[2] = {stringHint ? kAtomToString : kAtomValueOf, stringHint ? kAtomValueOf : kAtomToString};
  sObjectLock holdThis(this);
  for (int32_t atom : order) {
    sXValue method;
    // A missing method, or a property that does not hold an object, is skipped and the other
    // method gets its turn.
    if (!get(atom, method) || !method.isObject() || !method.getObject()) continue;
    sObject* function = method.getObject();
    sObjectLock holdFunction(function);
    sStaticArgs none;
    sXValue result;
    function->call(this, &none, result);
    // The first result that is not an object wins; an object result counts as no answer.
    if (!result.isObject()) {
      value.assign(result);
      return;
    }
  }
  value.setUndefined();
  if (engine_) {
    engine_->pushValue(value);
    engine_->raiseError(kErrorNoDefaultValue, pool().getName(classAtom_));
  }
}

void sObject::construct(sObject*, sStaticArgs*, sValue& result, bool) {
  result.setUndefined();
  const sUniString& name = pool().getName(classAtom_);
  // A plain object cannot be constructed from; an object without a class name is reported as
  // "Variable".
  if (engine_) engine_->raiseError(kErrorCannotConstruct, name.isEmpty() ? sUniString(u"Variable") : name);
}

void sObject::callAs(const sValue&, int32_t, sStaticArgs*, sValue& result) {
  result.setUndefined();
  if (engine_) engine_->raiseError(kErrorNotCallable, pool().getName(nameAtom_));
}

void sObject::call(sObject* thisObject, sStaticArgs* arguments, sValue& result) {
  (void)thisObject;
  sProperty* p = findCallProperty();
  if (p) {
    sXValue function;
    // The call member must be a different object, otherwise the call would lead back here without
    // end.
    if (readProperty(p, this, function) && function.isObject() && function.getObject() &&
        function.getObject() != this) {
      // Calling an instance runs its call member on the instance itself (a
      // RegExp called as a function searches with that RegExp), whatever
      // this the caller had.
      sObjectLock hold(function.getObject());
      function.getObject()->call(this, arguments, result);
      return;
    }
  }
  result.setUndefined();
  if (engine_) engine_->raiseError(kErrorNotCallable, pool().getName(nameAtom_));
}

// ---- Locks, marks and the sweep ----

void sObject::lock() {
  // The count stops at its maximum, so it cannot spill into the mark bit of the same word.
  if ((gcWord_ & kLockMask) < kLockMask) gcWord_++;
}

void sObject::unlock() {
  uint32_t count = gcWord_ & kLockMask;
  // A saturated count no longer knows how many locks are held: it stays.
  if (count > 0 && count < kLockMask) gcWord_--;
}

void sObject::pushForMarking(sObject* object, tsArray<sObject>& work) {
  if (!object || object->isMarked()) return;
  // The mark is set when the object is queued, not when it is processed, so an object enters the
  // list once and circular references come to an end.
  object->gcWord_ |= kMarkBit;
  work.append(object);
}

void sObject::pushReferences(tsArray<sObject>& work) {
  pushForMarking(prototype_, work);
  pushForMarking(prototypeObject_, work);
  pushForMarking(constructor_, work);
  for (int32_t i = 0; i < propertyCount(); i++) pushForMarking(list_->at(i)->valuePtr->getObject(), work);
  if (data_) {
    if (data_->internalValue) pushForMarking(data_->internalValue->getObject(), work);
    // The owner of a write-back property stays alive as long as an object still points back to it.
    if (data_->ownerProperty) pushForMarking(data_->ownerProperty->owner, work);
    if (data_->watchers) {
      sVector handlers;
      data_->watchers->collectValues(handlers);
      for (int32_t i = 0; i < handlers.count(); i++)
        pushForMarking(tsBigArray<sObject>::fromSlot(handlers.at(i)), work);
    }
  }
}

void sObject::mark() {
  if (isMarked()) return;
  tsArray<sObject> work;
  pushForMarking(this, work);
  // A work list instead of recursion keeps long chains of objects from exhausting the stack.
  while (work.count() > 0) {
    sObject* o = work.removeAt(work.count() - 1);
    o->pushReferences(work);
  }
}

sObject* sObject::findObjectByNativeData(sEngineHooks* engine, const sBase* instance) {
  if (!engine || !engine->ringHead_) return nullptr;
  sObject* o = engine->ringHead_;
  do {
    // A linear walk from the newest object; the first match is returned.
    if (o->getNativeData() == instance) return o;
    o = o->next_;
  } while (o != engine->ringHead_);
  return nullptr;
}

int32_t sObject::liveObjectCount(sEngineHooks* engine) { return engine ? engine->liveObjects_ : 0; }

void sObject::markLockedObjects(sEngineHooks* engine) {
  if (!engine || !engine->ringHead_) return;
  // The locked objects are the roots; marking from them reaches what they refer to.
  std::vector<sObject*> locked;
  sObject* o = engine->ringHead_;
  do {
    if (o->getLockCount() > 0) locked.push_back(o);
    o = o->next_;
  } while (o != engine->ringHead_);
  for (sObject* l : locked) {
    // A locked object may already be marked through another one; its
    // references are then already pushed.
    l->mark();
  }
}

int32_t sObject::sweepObjects(sEngineHooks* engine) {
  if (!engine || !engine->ringHead_) return 0;
  std::vector<sObject*> garbage;
  sObject* o = engine->ringHead_;
  do {
    // Zero means neither locked nor marked, so marking must come before the sweep. Survivors lose
    // their mark and are ready for the next round, while a lock alone is enough to keep an object.
    if (o->gcWord_ == 0)
      garbage.push_back(o);
    else
      o->clearMark();
    o = o->next_;
  } while (o != engine->ringHead_);
  // Two phases: every object first drops what its destructor would touch in
  // other objects, while all of them are still alive.
  for (sObject* g : garbage) {
    g->beforeCollect();
    g->dropOwnerLinks();
  }
  // Deleting starts only after the ring has been walked, since each destructor unlinks its object
  // from it.
  for (sObject* g : garbage) delete g;
  return static_cast<int32_t>(garbage.size());
}

void sObject::deleteAllObjects(sEngineHooks* engine) {
  if (!engine) return;
  // Locks and marks are ignored here: the engine is giving up all its objects.
  std::vector<sObject*> all;
  if (sObject* o = engine->ringHead_) {
    do {
      all.push_back(o);
      o = o->next_;
    } while (o != engine->ringHead_);
  }
  for (sObject* g : all) {
    g->beforeCollect();
    g->dropOwnerLinks();
  }
  for (sObject* g : all) delete g;
  // Objects that destructors made meanwhile go too: until the ring is empty.
  while (engine->ringHead_) delete engine->ringHead_;
}

// ---- The debugger's texts ----

void sObject::listObjects(sEngineHooks* engine, sUniString& out) {
  out.clear();
  if (!engine || !engine->ringHead_) return;
  int32_t number = 1;
  sObject* o = engine->ringHead_;
  do {
    const sUniString& className = pool().getName(o->classAtom_);
    // An object without a name of its own is listed under its class name.
    sUniString name = o->nameAtom_ ? pool().getName(o->nameAtom_) : className;
    sUniString tag;
    if (o->role_ == kRolePrototype)
      tag = u"[prototype object]";
    else if (o->role_ == kRoleGlobal)
      tag = u"[global object]";
    else if (o->role_ != kRoleOrdinary)
      tag.format(u"[object %ld]", o->role_);
    sUniString line;
    // Class and name are cut to their column widths, 10 and 16 characters, so that the tags line
    // up.
    line.format(u"%04d: %-10S %-16S %S\n", number++, className.substring(0, 10), name.substring(0, 16), tag);
    out.appendString(line);
    o = o->next_;
  } while (o != engine->ringHead_);
}

void sObject::summarizeObjects(sEngineHooks* engine, sUniString& out) {
  out.clear();
  if (!engine || !engine->ringHead_) return;
  // Class names in order of first appearance along the ring.
  std::vector<std::pair<int32_t, int32_t>> counts;
  sObject* o = engine->ringHead_;
  do {
    const sUniString& className = pool().getName(o->classAtom_);
    bool seen = false;
    // Classes are compared by text, not by atom, so atoms with equal names share one line.
    for (auto& c : counts)
      if (pool().getName(c.first).equals(className)) {
        c.second++;
        seen = true;
        break;
      }
    if (!seen) counts.push_back({o->classAtom_, 1});
    o = o->next_;
  } while (o != engine->ringHead_);
  int32_t number = 1;
  for (const auto& c : counts) {
    sUniString line;
    line.format(u"%04d: %S %ld\n", number++, pool().getName(c.first), c.second);
    out.appendString(line);
  }
}
