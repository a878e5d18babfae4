// The stand-in's error objects ("QORErrorInterface"), string atoms
// ("QORStringInterface") and error numbers ("ErrorContainerInterface").
// Core error 0 is {"Out of memory", "TYQ", 1}, core error 1
// {"Unspecified host error", "QOR", 0}; they live for ever, and every
// GetCoreError hands out a new reference that the caller releases.
#include <map>
#include <mutex>

#include "hostframework/Internal.h"

namespace standin {

namespace {

// Shared per text: everyone who asks for the same text gets this one object, and references counts
// them. It starts at 1 for the caller who caused it to be made.
struct AtomObject : HostObject {
  explicit AtomObject(std::string t) : HostObject(Kind::Atom), text(std::move(t)) {}
  std::string text;
  long references = 1;
};

std::mutex& atomLock() {
  static std::mutex lock;
  return lock;
}
// Never freed: the component releases its atoms from its tear-down at unload
// and at exit, after static destructors may have run.
std::map<std::string, AtomObject*>& atoms() {
  // Allocated and never deleted, so the table still exists for atoms released while static objects
  // are being destroyed.
  static auto* table = new std::map<std::string, AtomObject*>();
  return *table;
}
int gFailAtoms = 0;
int gAtomsBeforeFailing = 0;

// Adds no data of its own; the error number and the throw flag are members of HostObject, which is
// why the procedures below work on other kinds too.
struct ContainerObject : HostObject {
  ContainerObject() : HostObject(Kind::ErrorContainer) {}
};

ErrorObject* coreError(int index) {
  static ErrorObject* core[2] = {nullptr, nullptr};
  static std::once_flag made;
  // Both errors are made together on first use, exactly once even when several threads ask at the
  // same time.
  std::call_once(made, [] {
    core[0] = new ErrorObject("Out of memory", "TYQ", 1, true);
    core[1] = new ErrorObject("Unspecified host error", "QOR", 0, true);
    for (ErrorObject* e : core) {
      e->counted = false;
      e->references = 0;  // counts the references handed out
      track(e);
    }
  });
  return core[index];
}
bool gCoreAvailable[2] = {true, true};

ErrorObject* error(QORHandle h, const char* procedure) { return as<ErrorObject>(h, procedure, {Kind::Error}); }
AtomObject* atom(QORHandle h, const char* procedure) { return as<AtomObject>(h, procedure, {Kind::Atom}); }

// Errors.

QORHandle qorNewError(const char* message, const char* component, int32_t id, void*, void*) {
  return newError(message, component, id);
}
QORHandle getCoreError(int32_t index) {
  // The range test comes first, so the availability array is never read out of bounds.
  if (index < 0 || index > 1 || !gCoreAvailable[index]) return nullptr;
  ErrorObject* e = coreError(index);
  ++e->references;
  return e;
}
void errorAddRef(QORHandle h) { ++error(h, "QORErrorInterface.AddRef")->references; }
void errorRelease(QORHandle h) {
  if (h == nullptr) return;
  ErrorObject* e = error(h, "QORErrorInterface.Release");
  // Also catches a core error released more often than it was handed out, since its count starts
  // at 0.
  if (e->references <= 0) misuse("QORErrorInterface.Release", "an error without references");
  // A core error may drop to 0 and be handed out again later; other errors end here.
  if (--e->references == 0 && !e->core) destroy(e);
}
// The caller gets an atom reference to release with DeleteStringAtom. It is null when
// failNextAtoms is in effect.
QORHandle getErrorMessage(QORHandle h) { return newAtom(error(h, "GetErrorMessage")->message.c_str()); }
QORHandle getComponent(QORHandle h) { return newAtom(error(h, "GetComponent")->component.c_str()); }
int32_t getID(QORHandle h) { return error(h, "GetID")->id; }
void* getErrorInfo(QORHandle h) {
  error(h, "GetErrorInfo");
  return nullptr;
}

// Atoms.

QORHandle newStringAtom(const char* text) { return newAtom(text); }
void deleteStringAtom(QORHandle h) {
  if (h == nullptr) return;
  AtomObject* a = atom(h, "DeleteStringAtom");
  // Held from the decrement through the erase, so newAtom cannot find the atom and add a reference
  // while it is being removed.
  std::lock_guard<std::mutex> guard(atomLock());
  if (--a->references > 0) return;
  // Must precede destroy: the key is read from the atom, and an entry left behind would hand out a
  // dead pointer.
  atoms().erase(a->text);
  destroy(a);
}
// The pointer leads into the atom's own text, so it is valid only while the caller holds a
// reference.
const char* getCString(QORHandle h) { return atom(h, "GetCString")->text.c_str(); }
void atomAddRef(QORHandle h) {
  AtomObject* a = atom(h, "QORStringInterface.AddRef");
  std::lock_guard<std::mutex> guard(atomLock());
  ++a->references;
}

// Error numbers, on any host object.

HostObject* anyObject(QORHandle h, const char* procedure) {
  // Lists each Kind except Count; a newly added kind has to be entered here before error numbers
  // work on it.
  return checked(h, procedure,
                 {Kind::NarrowString, Kind::WideString, Kind::FileSpec, Kind::MultiString, Kind::ParsedUrl, Kind::Mutex,
                  Kind::Error, Kind::Atom, Kind::ErrorContainer});
}
QORHandle newErrorContainer() { return make<ContainerObject>(); }
int32_t getErrNo(QORHandle h) { return anyObject(h, "ErrorContainerGetErrNo")->errNo; }
void clearErrNo(QORHandle h) { anyObject(h, "ErrorContainerClearErrNo")->errNo = 0; }
void setErrNo(QORHandle h, int32_t n) { anyObject(h, "ErrorContainerSetErrNo")->errNo = n; }
void setErrNoCError(QORHandle h, int32_t code) { anyObject(h, "ErrorContainerSetErrNoCError")->errNo = code; }
void setCanThrow(QORHandle h, int32_t flag) { anyObject(h, "ErrorContainerSetCanThrow")->canThrow = flag; }

}  // namespace

ErrorObject* newError(const char* message, const char* component, int32_t id) {
  return make<ErrorObject>(message != nullptr ? message : "", component != nullptr ? component : "", id, false);
}

void* newAtom(const char* text) {
  // Covers the search and the insertion together, so two threads asking for the same new text
  // cannot make two atoms.
  std::lock_guard<std::mutex> guard(atomLock());
  if (gFailAtoms > 0) {
    // After failNextAtoms(2, 1) the first call succeeds and uses up the delay, the next two answer
    // null, and then calls succeed again. Reusing an existing atom counts as a success too.
    if (gAtomsBeforeFailing > 0) {
      --gAtomsBeforeFailing;
    } else {
      --gFailAtoms;
      return nullptr;
    }
  }
  // A std::string cannot be built from a null pointer, so null is replaced first and then treated
  // like any other text.
  const std::string key = text != nullptr ? text : "";
  auto found = atoms().find(key);
  if (found != atoms().end()) {
    ++found->second->references;
    return found->second;
  }
  AtomObject* a = make<AtomObject>(key);
  atoms()[key] = a;
  return a;
}

std::string atomText(void* handle, const char* procedure) { return atom(handle, procedure)->text; }

// Selectors and procedure types must agree with the error, string and error container tables in
// QORSuites.h, because a lookup whose type differs is recorded as a mismatch.
void addErrorProcs(Table& t) {
  constexpr const char* kErrors = "QORErrorInterface";
  STANDIN_ENTRY(t, kErrors, "NewError", QORNewErrorProc, &qorNewError);
  STANDIN_ENTRY(t, kErrors, "GetCoreError", QORGetCoreErrorProc, &getCoreError);
  STANDIN_ENTRY(t, kErrors, "AddRef", QORErrorAddRefProcV2, &errorAddRef);
  STANDIN_ENTRY(t, kErrors, "Release", QORErrorReleaseProc, &errorRelease);
  STANDIN_ENTRY(t, kErrors, "GetErrorMessage", QORErrorGetMessageProc, &getErrorMessage);
  STANDIN_ENTRY(t, kErrors, "GetComponent", QORErrorGetComponentProc, &getComponent);
  STANDIN_ENTRY(t, kErrors, "GetID", QORErrorGetIDProc, &getID);
  STANDIN_ENTRY(t, kErrors, "GetErrorInfo", QORGetErrorInfoProc, &getErrorInfo);

  constexpr const char* kAtoms = "QORStringInterface";
  STANDIN_ENTRY(t, kAtoms, "NewStringAtom", QORNewStringAtomProc, &newStringAtom);
  STANDIN_ENTRY(t, kAtoms, "DeleteStringAtom", QORDeleteStringAtomProc, &deleteStringAtom);
  STANDIN_ENTRY(t, kAtoms, "GetCString", QORGetCStringProc, &getCString);
  STANDIN_ENTRY(t, kAtoms, "AddRef", QORAddRefStringAtomProc, &atomAddRef);

  constexpr const char* kContainers = "ErrorContainerInterface";
  STANDIN_ENTRY(t, kContainers, "NewErrorContainer", NewErrorContainerProc, &newErrorContainer);
  // Both ways of making a container lead to the same function.
  STANDIN_ENTRY(t, kContainers, "NewErrorContainerBlank", NewErrorContainerBlankProc, &newErrorContainer);
  STANDIN_ENTRY(t, kContainers, "ErrorContainerGetErrNo", ErrorContainerGetErrNoProc, &getErrNo);
  STANDIN_ENTRY(t, kContainers, "ErrorContainerClearErrNo", ErrorContainerClearErrNoProc, &clearErrNo);
  STANDIN_ENTRY(t, kContainers, "ErrorContainerSetErrNo", ErrorContainerSetErrNoProc, &setErrNo);
  STANDIN_ENTRY(t, kContainers, "ErrorContainerSetErrNoCError", ErrorContainerSetErrNoCErrorProc, &setErrNoCError);
  STANDIN_ENTRY(t, kContainers, "ErrorContainerSetCanThrow", ErrorContainerSetCanThrowProc, &setCanThrow);
}

// Test controls.

void failNextAtoms(int count, int afterSuccesses) {
  // newAtom reads and lowers both counters under this lock. A new call replaces earlier settings
  // instead of adding to them.
  std::lock_guard<std::mutex> guard(atomLock());
  gFailAtoms = count;
  gAtomsBeforeFailing = afterSuccesses;
}

void* makeHostError(const char* message, const char* component, int32_t id) { return newError(message, component, id); }

// Asking may itself create the core errors, with count 0. Any other index answers 0.
long coreErrorReferences(int index) { return index == 0 || index == 1 ? coreError(index)->references : 0; }

void setCoreErrorAvailable(int index, bool available) {
  // Affects only later GetCoreError calls; references already handed out stay valid and must still
  // be released.
  if (index == 0 || index == 1) gCoreAvailable[index] = available;
}

}  // namespace standin
