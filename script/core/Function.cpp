// Function objects: construction from a member row, the prototype object of
// constructors, and construct / call / callAs through the class dispatcher
// with every lock released on every way out.
#include "script/core/Function.h"

#include "script/core/Atoms.h"
#include "script/core/Errors.h"

namespace {

// Builds script function objects around native code and runs that code on request. A function made
// from a member row keeps the row's native pointer, flags, id and dispatchers, while makePrototype
// and renew look after its prototype object. construct, call and callAs share one path: the result
// starts as undefined, guards may return early, locks and a call context are set up on the stack,
// and a dispatcher invokes the native pointer. Afterwards construct hands the result to
// adoptResult, and call lets the engine resolve it.
sDataPool& atoms() { return sDataPool::instance(); }

}  // namespace

sFunction::sFunction(sEngineHooks* engine, int32_t nameAtom) : sObject(engine) {
  setClassName(kAtomFunctionClass);
  // setClassName fills an empty name with the class atom, so the given name has to be set after
  // it.
  setNameAtom(nameAtom);
  if (engine) {
    if (sObject* prototype = engine->getFunctionPrototype()) {
      // The Function prototype is a function object too; linking it to itself would turn the
      // prototype chain into a loop.
      if (prototype != this) setPrototype(prototype);
    }
    setConstructorLink(engine->getFunctionConstructor());
  }
}

sFunction::sFunction(sEngineHooks* engine, sDispatcher* classDispatcher, sPropertyInfo* member)
    : sFunction(engine, member ? member->atom : 0) {
  classDispatcher_ = classDispatcher;
  if (!member) return;
  memberDispatcher_ = member->dispatcher;
  native_ = member->function;
  // The prototype-made mark shares this word with the row's flags, so a row must not bring the bit
  // along.
  memberFlags_ = member->flags & ~kFunctionPrototypeMade;
  getInternalValue()->setNumber(static_cast<double>(member->id));
  // A constructor row: its function gets a prototype object.
  if (classDispatcher_ && classDispatcher_->hasClassName(member->atom)) {
    // The prototype of Function must itself be a function object, while makePrototype builds a
    // plain one; it is made here and the mark is set by hand.
    if (member->atom == kAtomFunctionClass) {
      sFunction* prototype = new sFunction(engine, kAtomFunctionClass);
      prototype->setRole(kRolePrototype);
      prototype->setConstructorLink(this);
      setPrototypeObject(prototype);
      memberFlags_ |= kFunctionPrototypeMade;
    } else {
      makePrototype(false);
    }
  }
}

sFunction::~sFunction() = default;

bool sFunction::isCallable() {
  if (native_) return true;
  return engine_ && engine_->getFunctionPrototype() == this;
}

void sFunction::makePrototype(bool plain) {
  if (!(memberFlags_ & kFunctionPrototypeMade) && !getPrototypeObject()) {
    sObject* prototype = new sObject(engine_);
    if (!plain) {
      // The class goes in before the role, because setRole registers the object under its class
      // atom.
      prototype->setClassName(getNameAtom());
      prototype->setNameAtom(getNameAtom());
      prototype->setRole(kRolePrototype);
    }
    prototype->setConstructorLink(this);
    setPrototypeObject(prototype);
  }
  memberFlags_ |= kFunctionPrototypeMade;
}

void sFunction::renew() {
  clearProperties();
  setPrototypeObject(nullptr);
  memberFlags_ &= ~kFunctionPrototypeMade;
  if (!engine_) return;
  sObject* prototype = engine_->getFunctionPrototype();
  // The Function prototype itself gets null here, since it cannot inherit from itself.
  setPrototype(prototype != this ? prototype : nullptr);
  setConstructorLink(engine_->getFunctionConstructor());
}

void sFunction::raiseWrongClass(int32_t classAtom) {
  sUniString detail;
  detail.format(u"%S.%S()", atoms().getName(classAtom), atoms().getName(getNameAtom()));
  if (engine_) engine_->raiseError(kErrWrongClass, detail);
}

// The native data of an object result goes to a live object, which owns it.
void sFunction::adoptResult(sValue& result, sObject* newObject) {
  if (!result.isObject()) return;
  sBase* native = result.getNativeData();
  if (result.getObject() == newObject) return;
  if (!result.getObject() && engine_) engine_->resolveObjectValue(result, false);
  if (sObject* found = result.getObject()) {
    if (native && found->getNativeData() != native) found->setNativeData(native);
    return;
  }
  // A detached result with no live object yet: a new object of its class.
  int32_t classAtom = atoms().intern(result.getText());
  // The role is read, like the class name before it, while result is still detached; setObject
  // below replaces that content.
  int32_t role = result.toInteger();
  sObject* made = engine_ ? engine_->newObject(classAtom, this) : nullptr;
  if (!made) {
    made = new sObject(engine_);
    made->setClassName(classAtom);
    made->setConstructorLink(this);
    if (getPrototypeObject()) made->setPrototype(getPrototypeObject());
  }
  made->setNativeData(native);
  // Entering a role demotes the object that held the same class and role before.
  made->setRole(role);
  result.setObject(made);
}

void sFunction::construct(sObject* newObject, sStaticArgs* arguments, sValue& result, bool calledAsFunction) {
  result.setUndefined();
  if (!native_ || !classDispatcher_) return;
  sObjectLock holdThis(this);
  sObjectLock holdNew(newObject);
  sXValue thisValue(newObject);
  sStaticArgs none;
  {
    sCallContext context(memberDispatcher_, engine_, &thisValue, getNameAtom(),
                         calledAsFunction ? kReasonConstructFlagged : kReasonConstruct, arguments ? arguments : &none,
                         &result);
    classDispatcher_->invoke(&context, native_);
  }
  // The call context has gone out of scope by now, so adoptResult works on the finished result.
  adoptResult(result, newObject);
}

void sFunction::call(sObject* thisObject, sStaticArgs* arguments, sValue& result) {
  result.setUndefined();
  if (!native_) return;
  // A bound member needs a this object of one of its dispatcher's classes; a null this or a
  // missing class dispatcher raises the error instead of quietly giving undefined.
  if (memberFlags_ & kMemberBoundToClass) {
    bool ownClass = thisObject && classDispatcher_ && classDispatcher_->hasClassName(thisObject->getClassAtom());
    if (!ownClass) {
      raiseWrongClass(classDispatcher_ ? classDispatcher_->classAtomAt(0) : 0);
      return;
    }
  }
  if (!classDispatcher_) return;
  sObjectLock holdThis(thisObject);
  sObjectLock holdSelf(this);
  sXValue thisValue(thisObject);
  sStaticArgs none;
  {
    sCallContext context(memberDispatcher_, engine_, &thisValue, getNameAtom(), kReasonCall,
                         arguments ? arguments : &none, &result);
    classDispatcher_->invoke(&context, native_);
  }
  if (engine_) engine_->resolveObjectValue(result, true);
}

void sFunction::callAs(const sValue& thisValue, int32_t classAtom, sStaticArgs* arguments, sValue& result) {
  result.setUndefined();
  if (!native_) return;
  // The dispatcher comes from the requested class, not from classDispatcher_, so a member not
  // bound to its class can run on a value of another class.
  sDispatcher* dispatcher = engine_ ? engine_->findDispatcherByAtom(classAtom) : nullptr;
  if (!dispatcher) {
    if (engine_) engine_->raiseError(kErrNotCallable, atoms().getName(getNameAtom()));
    return;
  }
  if ((memberFlags_ & kMemberBoundToClass) && !(classDispatcher_ && classDispatcher_->hasClassName(classAtom))) {
    raiseWrongClass(classAtom);
    return;
  }
  sObjectLock holdSelf(this);
  sXValue thisCopy(thisValue);
  sStaticArgs none;
  sCallContext context(memberDispatcher_, engine_, &thisCopy, getNameAtom(), kReasonCall, arguments ? arguments : &none,
                       &result);
  dispatcher->invoke(&context, native_);
}
