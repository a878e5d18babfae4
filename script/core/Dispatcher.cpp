// Dispatchers: class names, member tables merged per class and flavour,
// member lookup with the parent fallback, member listings and the call
// context's locks.
#include "script/core/Dispatcher.h"

#include "script/core/Atoms.h"
#include "script/core/Object.h"

namespace {

// The atom of an ASCII row name.
int32_t internAscii(const char* name) {
  sUniString text;
  // The step through unsigned char keeps a byte of 0x80 or above from being sign-extended: 0xE9
  // becomes unit 0x00E9, not 0xFFE9.
  for (const char* p = name; *p; p++) text.appendChar(static_cast<sUniChar>(static_cast<unsigned char>(*p)));
  return sDataPool::instance().intern(text);
}

uint32_t flavourOf(sEngineHooks* engine) { return engine ? engine->getFlavour() : getCurrentFlavour(); }

// Removes every description of that atom from the list.
void removeAtomFrom(tsArray<sPropertyInfo>& out, int32_t atom) {
  // Walks from the end, so that a removal shifts only elements that were already checked.
  for (int32_t i = out.count() - 1; i >= 0; i--)
    if (out.at(i)->atom == atom) out.removeAt(i);
}

}  // namespace

// ---- Entries and data ----

sTableEntry::sTableEntry(sDispatcher* owner, int32_t classAtom, uint32_t flavour)
    : owner(owner), classAtom(classAtom), flavour(flavour) {
  classNameValue.setDetachedObject(0, sDataPool::instance().getName(classAtom), nullptr);
}

sTableEntry::~sTableEntry() {
  // The list owns the ordinary members; the index holds the same pointers and frees only its own
  // items. The dedicated members are in neither, so each needs its own delete.
  list.deleteAll();
  delete constructorMember;
  delete callMember;
  delete indexMember;
  delete numberMember;
  delete nameMember;
}

sDispatcherData::~sDispatcherData() { entries.deleteAll(); }

// ---- Dispatcher ----

sDispatcher::sDispatcher(sDispatcher* parent) : data_(new sDispatcherData()) { data_->parent = parent; }

sDispatcher::~sDispatcher() {
  delete data_;
  if (ownsAttached_) delete attached_;
}

void sDispatcher::setAttachedObject(sBase* object, bool owned) {
  // Setting the object already attached keeps it alive and only changes who owns it.
  if (ownsAttached_ && attached_ != object) delete attached_;
  attached_ = object;
  ownsAttached_ = owned;
}

const sNativeMember* sDispatcher::findDynamicMember(const sValue&, sEngineHooks*, const sValue&, void*) {
  return nullptr;
}

void sDispatcher::listDynamicMemberNames(const sValue&, sEngineHooks*, tsArray<sUniString>&) {}

void sDispatcher::getProperty(sCallContext* context) {
  // A virtual call, so an ancestor's override gets its turn. At a root without a parent nothing
  // happens and the context's result stays as it was.
  if (data_->parent) data_->parent->getProperty(context);
}

void sDispatcher::putProperty(sCallContext* context) {
  if (data_->parent) data_->parent->putProperty(context);
}

void sDispatcher::invoke(sCallContext* context, sNativeFunction function) {
  if (function) function(context);
}

void sDispatcher::addClassName(const sUniChar* name) {
  int32_t atom = sDataPool::instance().internChars(name);
  // Duplicates are skipped, so a repeated name never moves the first one, which serves as the
  // default class in table registration and parent lookups.
  if (!hasClassName(atom)) data_->classAtoms.append(atomToSlot(atom));
}

bool sDispatcher::hasClassName(int32_t atom) const {
  for (int32_t i = 0; i < data_->classAtoms.count(); i++)
    if (slotToAtom(data_->classAtoms.at(i)) == atom) return true;
  return false;
}

int32_t sDispatcher::classNameCount() const { return data_->classAtoms.count(); }

const sUniString& sDispatcher::classNameAt(int32_t i) const {
  if (i < 0 || i >= classNameCount()) return sUniString::emptyString;
  return sDataPool::instance().getName(classAtomAt(i));
}

int32_t sDispatcher::classAtomAt(int32_t i) const {
  // 0 is also the value of kAtomCallMember, so the result alone does not tell a caller that i was
  // out of range.
  if (i < 0 || i >= classNameCount()) return 0;
  return slotToAtom(data_->classAtoms.at(i));
}

void sDispatcher::addTable(uint32_t flavour, const sNativeMember* rows) {
  // Without a class name there is no atom to file the rows under, and the table is ignored.
  if (classNameCount() > 0) addClassTable(flavour, rows, nullptr);
}

void sDispatcher::addClassTable(uint32_t flavour, const sNativeMember* rows, const sUniChar* className) {
  if (!rows) return;
  int32_t classAtom;
  if (!className || !*className) {
    if (classNameCount() == 0) return;
    classAtom = classAtomAt(0);
  } else {
    // On a dispatcher that has no names yet, this name becomes the first and so its default class.
    addClassName(className);
    classAtom = sDataPool::instance().internChars(className);
  }
  // This lookup may answer a fallback entry, so registration order matters. With a flavour 0 entry
  // present, rows for another flavour that has no entry join it; in the reverse order the flavour
  // 0 rows get their own entry, unless the existing one is kFlavourMozi.
  sTableEntry* target = findEntry(classAtom, flavour);
  if (!target) {
    target = new sTableEntry(this, classAtom, flavour);
    try {
      // Until the append succeeds nothing owns the new entry, hence the delete when it throws.
      data_->entries.append(target);
    } catch (...) {
      delete target;
      throw;
    }
  }
  for (const sNativeMember* row = rows; row->name; row++) registerRow(target, *row);
  data_->lastEntry = target;
  data_->lastClassAtom = classAtom;
  data_->lastFlavour = flavour;
}

sPropertyInfo* sDispatcher::registerRow(sTableEntry* entry, const sNativeMember& row) {
  // A row's name decides where it is stored: the four reserved atoms and the class's own name go
  // to dedicated pointers, all others to the list and the index. Dedicated members therefore never
  // turn up in listings or ordinary lookups.
  int32_t atom = internAscii(row.name);
  sPropertyInfo** dedicated = nullptr;
  if (atom == kAtomCallMember)
    dedicated = &entry->callMember;
  else if (atom == kAtomIndexMember)
    dedicated = &entry->indexMember;
  else if (atom == kAtomNumberMember)
    dedicated = &entry->numberMember;
  else if (atom == kAtomNameMember)
    dedicated = &entry->nameMember;
  else if (atom == entry->classAtom)
    dedicated = &entry->constructorMember;
  sPropertyInfo* info = dedicated ? *dedicated : entry->index.lookup(static_cast<uint32_t>(atom));
  // A name registered before keeps its description object, which is overwritten below. The last
  // row wins, pointers handed out earlier stay valid and the list gains no duplicate.
  if (!info) {
    info = new sPropertyInfo();
    if (dedicated) {
      *dedicated = info;
    } else {
      try {
        entry->list.append(info);
      } catch (...) {
        delete info;
        throw;
      }
    }
  }
  info->dispatcher = entry->owner;
  info->atom = atom;
  info->id = row.id;
  info->flags = row.flags;
  info->function = row.function;
  // Done after the append, so the list already owns the description if this insertion throws.
  if (!dedicated) entry->index.insert(static_cast<uint32_t>(atom), info);
  return info;
}

sTableEntry* sDispatcher::findEntry(int32_t classAtom, uint32_t flavour) {
  // The cache is keyed by the flavour asked for, not the entry's own, so a fallback answer is also
  // found again without a search.
  if (data_->lastEntry && data_->lastClassAtom == classAtom && data_->lastFlavour == flavour) return data_->lastEntry;
  sTableEntry* anyFlavour = nullptr;
  sTableEntry* mozi = nullptr;
  sTableEntry* found = nullptr;
  for (int32_t i = 0; i < data_->entries.count() && !found; i++) {
    sTableEntry* e = data_->entries.at(i);
    if (e->classAtom != classAtom) continue;
    if (e->flavour == flavour)
      found = e;
    else if (e->flavour == 0)
      anyFlavour = e;
    else if (e->flavour == kFlavourMozi)
      mozi = e;
  }
  // An exact flavour wins, then flavour 0, then kFlavourMozi. A miss is not cached, so a table
  // added later is found at once.
  if (!found) found = anyFlavour ? anyFlavour : mozi;
  if (found) {
    data_->lastEntry = found;
    data_->lastClassAtom = classAtom;
    data_->lastFlavour = flavour;
  }
  return found;
}

bool sDispatcher::hasCatchAll(int32_t classAtom, uint32_t flavour) {
  sTableEntry* e = findEntry(classAtom, flavour);
  // Looks only at this dispatcher's entry; parents are not asked, and call or constructor members
  // do not count.
  return e && (e->nameMember || e->numberMember || e->indexMember);
}

sPropertyInfo* sDispatcher::findMember(int32_t classAtom, sEngineHooks* engine, int32_t atom, bool dedicated) {
  // This dispatcher, then each parent under its first class name (a loop,
  // so that a chain of parents that comes back on itself still ends).
  sVector visited;
  for (sDispatcher* d = this; d && visited.indexOf(d) < 0; d = d->data_->parent) {
    visited.append(d);
    if (d != this) {
      classAtom = d->classAtomAt(0);
      // Dedicated members are not inherited: from the first parent on, only dynamic and indexed
      // members are considered, even if the caller asked for dedicated ones.
      dedicated = false;
    }
    sTableEntry* entry = d->findEntry(classAtom, flavourOf(engine));
    sPropertyInfo* candidate = nullptr;
    if (entry && !dedicated) {
      sDataPool& pool = sDataPool::instance();
      // The run-time hook is asked before the index, so its row overrides a static member of the
      // same name. Registering the row keeps it in the entry, where later lookups and listings see
      // it too.
      const sNativeMember* row = d->findDynamicMember(entry->classNameValue, engine, pool.getValue(atom), nullptr);
      if (row && row->name) candidate = d->registerRow(entry, *row);
      if (!candidate) candidate = entry->index.lookup(static_cast<uint32_t>(atom));
    } else if (entry) {
      if (atom == kAtomCallMember)
        candidate = entry->callMember;
      else if (atom == kAtomIndexMember)
        candidate = entry->indexMember;
      else if (atom == kAtomNumberMember)
        candidate = entry->numberMember;
      else if (atom == kAtomNameMember)
        candidate = entry->nameMember;
      else if (atom == entry->classAtom)
        candidate = entry->constructorMember;
    }
    if (candidate) {
      // A hidden member ends the whole search, masking any parent's member of that name. A class
      // member is merely passed over, and the search goes on in the parent.
      if (candidate->flags & kMemberHidden) return nullptr;
      if (!(candidate->flags & kMemberClassMember)) return candidate;
    }
  }
  return nullptr;
}

bool sDispatcher::testMember(sObject* object, sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom) {
  if (!dispatcher || !member) return false;
  sXValue thisValue;
  thisValue.setObject(object);
  sXValue result;
  sStaticArgs arguments;
  // Declared after the values it points to, the context is destroyed first and unlocks the object
  // while they still exist.
  sCallContext context(dispatcher, object ? object->getEngine() : nullptr, &thisValue, atom, kReasonTest, &arguments,
                       &result);
  if (member->function)
    dispatcher->invoke(&context, member->function);
  else
    dispatcher->getProperty(&context);
  // A member counts as present only if the call left something other than undefined in the result.
  return !result.isUndefined();
}

void sDispatcher::collectMemberInfos(int32_t classAtom, uint32_t flavour, tsArray<sPropertyInfo>& out) {
  out.setCount(0);
  // The chain from this dispatcher to the root, visited root first.
  sVector chain;
  for (sDispatcher* d = this; d && chain.indexOf(d) < 0; d = d->data_->parent) chain.append(d);
  // Root first, so that a hidden member can remove what its ancestors added. With three
  // dispatchers the levels run 2, 1, 0; level 0 is this one and uses the class atom passed in, the
  // others their first class name.
  for (int32_t level = chain.count() - 1; level >= 0; level--) {
    sDispatcher* d = static_cast<sDispatcher*>(chain.at(level));
    if (d->classNameCount() == 0) continue;
    sTableEntry* e = d->findEntry(level == 0 ? classAtom : d->classAtomAt(0), flavour);
    if (!e) continue;
    for (int32_t i = 0; i < e->list.count(); i++) {
      sPropertyInfo* info = e->list.at(i);
      if (info->flags & kMemberHidden)
        removeAtomFrom(out, info->atom);
      else
        out.append(info);
    }
  }
}

void sDispatcher::listMemberNames(sEngineHooks* engine, const sValue& value, sVector& atoms) {
  atoms.setCount(0);
  // Resolving works on a copy, so the caller's value is left unchanged.
  sXValue copy(value);
  if (engine && copy.isObject() && !copy.getObject()) engine->resolveObjectValue(copy, false);
  sObject* object = copy.getObject();
  if (!object) return;
  uint32_t flavour = flavourOf(engine);
  sDataPool& pool = sDataPool::instance();
  if (findEntry(object->getClassAtom(), flavour)) {
    tsArray<sUniString> names;
    try {
      listDynamicMemberNames(value, engine, names);
      for (int32_t i = 0; i < names.count(); i++)
        if (sUniString* name = names.at(i)) atoms.append(atomToSlot(pool.intern(*name)));
    } catch (...) {
      // The array does not delete its elements when it goes out of scope, so the name strings are
      // freed on both the failing and the normal path.
      names.deleteAll();
      throw;
    }
    names.deleteAll();
    // Any dynamic name suppresses the static listing completely, parents included.
    if (atoms.count() > 0) return;
  }
  tsArray<sPropertyInfo> infos;
  sVector chain;
  for (sDispatcher* d = this; d && chain.indexOf(d) < 0; d = d->data_->parent) chain.append(d);
  for (int32_t level = chain.count() - 1; level >= 0; level--) {
    sDispatcher* d = static_cast<sDispatcher*>(chain.at(level));
    if (d->classNameCount() == 0) continue;
    sTableEntry* e = d->findEntry(level == 0 ? object->getClassAtom() : d->classAtomAt(0), flavour);
    if (!e) continue;
    for (int32_t i = 0; i < e->list.count(); i++) {
      sPropertyInfo* info = e->list.at(i);
      if (info->flags & kMemberHidden) {
        // One removal is enough, because the static walk adds an atom only when it is absent.
        atoms.remove(atomToSlot(info->atom));
        continue;
      }
      // Such a member is not added, but unlike a hidden one it does not take out a name already
      // listed by an ancestor.
      if (info->flags & (kMemberDontEnum | kMemberMethod | kMemberConstructor)) continue;
      if (atoms.indexOf(atomToSlot(info->atom)) < 0) atoms.append(atomToSlot(info->atom));
    }
  }
}

// ---- Call context ----

sCallContext::sCallContext(sDispatcher* dispatcher, sEngineHooks* engine, sValue* thisValue, int32_t atom,
                           uint32_t reason, sStaticArgs* arguments, sValue* result)
    : dispatcher(dispatcher),
      engine(engine),
      thisValue(thisValue),
      name(&sDataPool::instance().getValue(atom)),
      reason(reason),
      arguments(arguments),
      result(result) {
  // The objects locked here are remembered, so that release unlocks exactly
  // them whatever the native function did to the values.
  try {
    if (thisValue && thisValue->getObject()) {
      // Remembered before it is locked: if the append throws, no lock exists that the list does
      // not know of. An object passed both as this and as an argument is listed and locked twice,
      // and so unlocked twice.
      locked_.append(thisValue->getObject());
      thisValue->getObject()->lock();
    }
    if (arguments) {
      for (int32_t i = 0; i < arguments->count(); i++) {
        sValue* arg = arguments->at(i);
        if (arg && arg->isObject() && arg->getObject()) {
          locked_.append(arg->getObject());
          arg->getObject()->lock();
        }
      }
    }
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the locks taken so far must be
    // undone here.
    release();
    throw;
  }
}

void sCallContext::release() {
  if (released_) return;
  // Set before unlocking, so a second call, such as the destructor's after an explicit release,
  // does nothing.
  released_ = true;
  for (int32_t i = 0; i < locked_.count(); i++) static_cast<sObject*>(locked_.at(i))->unlock();
  locked_.setCount(0);
}
