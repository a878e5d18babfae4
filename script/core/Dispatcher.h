// Native class binding: static member tables of native classes, registered
// per class and flavour in dispatchers, the member lookups and listings that
// objects use, and the call context handed to every native function.
#pragma once

#include <cstdint>

#include "script/core/Containers.h"
#include "script/core/EngineHooks.h"
#include "script/core/Value.h"

class sCallContext;
class sObject;
class sDispatcher;

typedef void (*sNativeFunction)(sCallContext* context);

// Member flags (a row's flags become the property's flags).
constexpr uint32_t kMemberReadOnly = 0x01;
constexpr uint32_t kMemberDontEnum = 0x02;
constexpr uint32_t kMemberDontDelete = 0x04;
constexpr uint32_t kMemberLive = 0x08;
constexpr uint32_t kMemberClassMember = 0x10;
constexpr uint32_t kMemberMethod = 0x20;
constexpr uint32_t kMemberPrimitiveArguments = 0x40;  // object arguments become primitives
constexpr uint32_t kMemberStringArguments = 0x80;     // the same with the string hint
constexpr uint32_t kMemberPrimitiveThis = 0x100;
constexpr uint32_t kMemberStringThis = 0x200;
constexpr uint32_t kMemberBoundToClass = 0x400;
constexpr uint32_t kMemberHidden = 0x800;
constexpr uint32_t kMemberConstructor = 0x1000;
constexpr uint32_t kMemberKeepValue = 0x2000;

// The reasons of a call context.
constexpr uint32_t kReasonCall = fourCharCode("call");
constexpr uint32_t kReasonGet = fourCharCode("get ");
constexpr uint32_t kReasonPut = fourCharCode("put ");
constexpr uint32_t kReasonConstruct = fourCharCode("ctor");
constexpr uint32_t kReasonConstructFlagged = fourCharCode("ctos");
constexpr uint32_t kReasonTest = fourCharCode("test");

// The dedicated member atoms.
constexpr int32_t kAtomCallMember = 0;      // ""
constexpr int32_t kAtomIndexMember = 109;   // ".index"
constexpr int32_t kAtomNumberMember = 110;  // ".number"
constexpr int32_t kAtomNameMember = 111;    // ".name"

// An atom kept in an sVector slot.
inline void* atomToSlot(int32_t atom) { return reinterpret_cast<void*>(static_cast<intptr_t>(atom)); }
inline int32_t slotToAtom(const void* slot) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(slot)); }

// One row of a static member table; a row with a null name ends the table.
struct sNativeMember {
  const char* name;  // ASCII
  uint32_t id;       // a method's argument count, a property's code
  uint32_t flags;
  sNativeFunction function;  // may be null
};
// Four 32-bit words in a 32-bit build; pointer-sized fields here.
static_assert(sizeof(sNativeMember) == 2 * sizeof(void*) + 2 * sizeof(uint32_t),
              "member rows are name, id, flags, function");

// The registered form of a row.
class sPropertyInfo : public sBase {
 public:
  sDispatcher* dispatcher = nullptr;
  int32_t atom = 0;
  uint32_t id = 0;
  uint32_t flags = 0;
  sNativeFunction function = nullptr;
};

// The members of one class atom in one flavour (0: any flavour).
class sTableEntry : public sBase {
 public:
  sTableEntry(sDispatcher* owner, int32_t classAtom, uint32_t flavour);
  ~sTableEntry() override;
  sTableEntry(const sTableEntry&) = delete;
  sTableEntry& operator=(const sTableEntry&) = delete;

  sDispatcher* owner;
  // A detached object value: role 0, the class name as text.
  sValue classNameValue;
  tsBigArray<sPropertyInfo> index;
  // The non-dedicated members in registration order.
  tsArray<sPropertyInfo> list;
  int32_t classAtom;
  uint32_t flavour;
  sPropertyInfo* constructorMember = nullptr;
  sPropertyInfo* callMember = nullptr;
  sPropertyInfo* indexMember = nullptr;
  sPropertyInfo* numberMember = nullptr;
  sPropertyInfo* nameMember = nullptr;
};

class sDispatcherData : public sBase {
 public:
  sDispatcherData() = default;
  ~sDispatcherData() override;
  sDispatcherData(const sDispatcherData&) = delete;
  sDispatcherData& operator=(const sDispatcherData&) = delete;

  tsArray<sTableEntry> entries;
  // Class-name atoms; the first is the dispatcher's class.
  sVector classAtoms;
  sDispatcher* parent = nullptr;
  // The last (class atom, flavour) lookup; flavour -1: none cached.
  sTableEntry* lastEntry = nullptr;
  int32_t lastClassAtom = 0;
  uint32_t lastFlavour = 0xFFFFFFFFu;
};

class sDispatcher : public sBase {
 public:
  explicit sDispatcher(sDispatcher* parent = nullptr);
  ~sDispatcher() override;
  sDispatcher(const sDispatcher&) = delete;
  sDispatcher& operator=(const sDispatcher&) = delete;

  // A row for a name only known at run time, or null. The row is copied
  // into the entry, so its storage need only live during the call.
  virtual const sNativeMember* findDynamicMember(const sValue& classNameValue, sEngineHooks* engine,
                                                 const sValue& nameValue, void* reserved);
  // Appends the run-time member names of the value; the caller owns them.
  virtual void listDynamicMemberNames(const sValue& thisValue, sEngineHooks* engine, tsArray<sUniString>& names);
  // Properties without native function: forward to the parent.
  virtual void getProperty(sCallContext* context);
  virtual void putProperty(sCallContext* context);
  // Calls the function with the context.
  virtual void invoke(sCallContext* context, sNativeFunction function);
  // The member descriptions of the chain from the root down (borrowed).
  virtual void collectMemberInfos(int32_t classAtom, uint32_t flavour, tsArray<sPropertyInfo>& out);
  // The enumerable member atoms of the value's object.
  virtual void listMemberNames(sEngineHooks* engine, const sValue& value, sVector& atoms);

  void addClassName(const sUniChar* name);
  bool hasClassName(int32_t atom) const;
  int32_t classNameCount() const;
  // The empty string out of range.
  const sUniString& classNameAt(int32_t i) const;
  // 0 out of range.
  int32_t classAtomAt(int32_t i) const;
  void addTable(uint32_t flavour, const sNativeMember* rows);
  // An empty or null name means the first class name.
  void addClassTable(uint32_t flavour, const sNativeMember* rows, const sUniChar* className);
  sTableEntry* findEntry(int32_t classAtom, uint32_t flavour);
  bool hasCatchAll(int32_t classAtom, uint32_t flavour);
  // `dedicated`: the call, catch-all and constructor members only.
  sPropertyInfo* findMember(int32_t classAtom, sEngineHooks* engine, int32_t atom, bool dedicated);
  // The member's test call on the object: true when it answers a value.
  static bool testMember(sObject* object, sDispatcher* dispatcher, sPropertyInfo* member, int32_t atom);

  sDispatcher* getParent() const { return data_->parent; }
  void setParent(sDispatcher* parent) { data_->parent = parent; }
  // An object attached to the dispatcher, deleted with it when owned.
  sBase* getAttachedObject() const { return attached_; }
  void setAttachedObject(sBase* object, bool owned);

 private:
  sPropertyInfo* registerRow(sTableEntry* entry, const sNativeMember& row);
  sDispatcherData* data_;
  sBase* attached_ = nullptr;
  bool ownsAttached_ = false;
};

// The one argument of a native function. Set-up locks the this value's
// object and every argument object; release (or destruction, on every path
// out of a call) unlocks exactly those again.
class sCallContext {
 public:
  sCallContext(sDispatcher* dispatcher, sEngineHooks* engine, sValue* thisValue, int32_t atom, uint32_t reason,
               sStaticArgs* arguments, sValue* result);
  ~sCallContext() { release(); }
  sCallContext(const sCallContext&) = delete;
  sCallContext& operator=(const sCallContext&) = delete;
  void release();

  sDispatcher* dispatcher;
  sEngineHooks* engine;
  sValue* thisValue;
  const sValue* name;  // the member atom's value from the atom table
  uint32_t reason;
  sStaticArgs* arguments;
  sValue* result;

 private:
  sVector locked_;
  bool released_ = false;
};
