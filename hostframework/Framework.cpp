// The stand-in's lookup function and framework procedures: the table of all
// suites (answered only for the exact procedure type), the bootstrap suite
// "QOR" with the unregister counter, the container, cache and memory suites,
// CommonSymbolsInitialize / CommonSymbolsTerminate, and the test controls.
#include <malloc.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "hostframework/Internal.h"

namespace standin {

namespace {

// Answers procedure lookups from one table, built on first use, and lets tests hide, replace and
// restore its entries. A request enters through standinLookup, findEntry locates the suite and
// selector, and the type text must match before the current address is returned. The table and the
// lists are heap objects that are not freed, so they remain usable during static destruction. This
// lock guards them, and it is recursive because unregisterInterface calls hideSuite while already
// holding it. The unregister counter's accessors and the CommonSymbols state are used without the
// lock.
std::recursive_mutex& tableLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Declared ahead because findEntry needs it, while its definition has to come after buildTable.
Table& table();

// Volatile because its address is handed out and callers read it through that pointer, so each
// read must go to memory. This code only raises it; restoreProcedures does not set it back.
volatile int32_t gUnregisterCounter = 0;
long gLookups = 0;
// The stand-in's process-wide tables below are made on first use and never
// freed: the component calls into the stand-in from its own tear-down at
// unload and at exit, after static destructors may have run, so they must
// outlive them all.
std::vector<std::string>& mismatches() {
  static auto* list = new std::vector<std::string>();
  return *list;
}

bool gCommonInitResult = true;
int gCommonInitCalls = 0;
int gCommonTermCalls = 0;
// The pointer from the latest CommonSymbolsInitialize call, stored even when that call is set to
// report failure.
QORLookupFunction gCommonLookup = nullptr;

// GetMethod's answers.
using MethodKey = std::tuple<void*, std::string, std::string>;
// The key joins instance, selector and procedure type, so one selector can have different methods
// per instance or per type.
std::map<MethodKey, void*>& instanceMethods() {
  static auto* methods = new std::map<MethodKey, void*>();
  return *methods;
}
// Set by injectGetMethodError and used up by the next getMethod call that reaches the test; the
// three values after it have meaning only while it is true.
bool gGetMethodErrorPending = false;
std::string gGetMethodErrorMessage, gGetMethodErrorComponent;
int32_t gGetMethodErrorId = 0;

std::vector<QORPurgeCallback>& purgeCallbacks() {
  static auto* callbacks = new std::vector<QORPurgeCallback>();
  return *callbacks;
}

// Returns the first match and also finds hidden entries, so callers must test hidden themselves.
// The pointer stays valid after the lock is released because the table does not grow once
// buildTable has finished.
Entry* findEntry(const char* suite, const char* selector) {
  for (Entry& e : table()) {
    if (std::strcmp(e.suite, suite) == 0 && std::strcmp(e.selector, selector) == 0) return &e;
  }
  return nullptr;
}

// Suite "QOR".

int32_t qorRegisterProcAddress(const char* suite, const char* selector, const char* procType, void* proc) {
  return registerProcAddress(suite, selector, procType, proc);
}
// Prints the error and leaves its reference count as it was, so reporting does not release the
// object.
void qorReportError(QORHandle e) {
  auto* error = as<ErrorObject>(e, "QORReportError", {Kind::Error});
  std::fprintf(stderr, "stand-in: host error %s/%d: %s\n", error->component.c_str(), error->id, error->message.c_str());
}
int32_t qorUnregisterInterface(const char* suite) { return unregisterInterface(suite); }
volatile int32_t* qorGetUnregisterCountAddr() { return unregisterCounterAddress(); }
int32_t qorIsMultiThreaded() { return 0; }

// Suite "QORContainerInterface": only GetMethod and the offset do anything.

constexpr const char* kContainer = "QORContainerInterface";

// Has two separate outcomes: the returned error object and the method written through the first
// argument. An unregistered method is not an error: null is returned and *method is null too, so a
// caller has to look at both.
QORHandle getMethod(void** method, void* instance, QORHandle selectorAtom, QORHandle procTypeAtom, int32_t) {
  const std::string selector = atomText(selectorAtom, "GetMethod");
  const std::string procType = atomText(procTypeAtom, "GetMethod");
  // Cleared before any exit below, so an injected error or a failed search cannot leave an old
  // pointer with the caller.
  if (method != nullptr) *method = nullptr;
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  if (gGetMethodErrorPending) {
    // Reset before the error is made, so one injection fails one call and the following call
    // searches normally.
    gGetMethodErrorPending = false;
    return newError(gGetMethodErrorMessage.c_str(), gGetMethodErrorComponent.c_str(), gGetMethodErrorId);
  }
  auto found = instanceMethods().find(MethodKey{instance, selector, procType});
  if (found != instanceMethods().end() && method != nullptr) *method = found->second;
  return nullptr;
}
int32_t getOffsetToPrimaryInstance() { return 0; }

// The functions of this group need no return statement because notImplemented is declared
// noreturn. They still have to convert to the typedef named in buildTable, or STANDIN_ENTRY does
// not compile.
void* newFullContainer() { notImplemented(kContainer, "NewFullContainer"); }
void* newContainer() { notImplemented(kContainer, "NewContainer"); }
void* cloneContainer() { notImplemented(kContainer, "CloneContainer"); }
void* addRefContainer() { notImplemented(kContainer, "AddRef"); }
void* releaseContainer() { notImplemented(kContainer, "Release"); }
void* decrementWithoutDelete() { notImplemented(kContainer, "DecrementWithoutDelete"); }
void* deleteUnownedContainer() { notImplemented(kContainer, "DeleteUnownedContainer"); }
void* registerInterface() { notImplemented(kContainer, "RegisterInterface"); }
void* registerInstance() { notImplemented(kContainer, "RegisterInstance"); }
void* getParentMethod() { notImplemented(kContainer, "GetParentMethod"); }
void* getInstance() { notImplemented(kContainer, "GetInstance"); }
void* nGetInstance() { notImplemented(kContainer, "NGetInstance"); }
void* getSignature() { notImplemented(kContainer, "GetSignature"); }
void* debugGetRefCountAddr() { notImplemented(kContainer, "DebugGetRefCountAddr"); }

// Suite "QORCacheInterface": only the purge-client registration does anything.

constexpr const char* kCache = "QORCacheInterface";

// The second argument is ignored and duplicates are kept, so a callback added twice counts as two
// in purgeCallbacksRegistered.
void addClientPurge(QORPurgeCallback purge, void*) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  purgeCallbacks().push_back(purge);
}
// Removes a single registration, the oldest with this callback, so adds and removes must balance.
// Added twice and removed once, a callback remains registered once. An unknown callback is
// ignored.
void removeClientPurge(QORPurgeCallback purge, void*) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  auto& list = purgeCallbacks();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == purge) {
      list.erase(it);
      // Leaving at once matters: erase has invalidated the iterator, and the loop would go on to
      // increment it.
      return;
    }
  }
}
void* newCacheID() { notImplemented(kCache, "NewCacheID"); }
void* cacheAddRef() { notImplemented(kCache, "AddRef"); }
void* cacheRelease() { notImplemented(kCache, "Release"); }
void* cacheAttach() { notImplemented(kCache, "Attach"); }
void* cacheAdd() { notImplemented(kCache, "Add"); }
void* markNoPurge() { notImplemented(kCache, "MarkNoPurge"); }
void* markPurge() { notImplemented(kCache, "MarkPurge"); }
void* getCacheTime() { notImplemented(kCache, "GetCacheTime"); }
void* currentCacheSize() { notImplemented(kCache, "CurrentCacheSize"); }
void* newCachePurge() { notImplemented(kCache, "NewCachePurge"); }
void* purgeNextBlock() { notImplemented(kCache, "PurgeNextBlock"); }
void* deleteCachePurge() { notImplemented(kCache, "DeleteCachePurge"); }
void* purgeAllStaticCaches() { notImplemented(kCache, "PurgeAllStaticCaches"); }
void* newCacheSet() { notImplemented(kCache, "NewCacheSet"); }
void* addRefCacheSet() { notImplemented(kCache, "AddRefCacheSet"); }
void* deleteCacheSet() { notImplemented(kCache, "DeleteCacheSet"); }
void* searchForID() { notImplemented(kCache, "SearchForID"); }

// Suite "QORMemoryInterface".

void* memAlloc(std::size_t size) { return std::malloc(size); }
void* memRealloc(void* block, std::size_t size) { return std::realloc(block, size); }
void memFree(void* block) { std::free(block); }
// Reports the usable size of the block, which may exceed the size requested because the allocator
// rounds up. It must be a block from the malloc family, as memAlloc and memRealloc return.
std::size_t memGetBlockSize(void* block) { return block != nullptr ? malloc_usable_size(block) : 0; }

Table buildTable() {
  Table t;
  const char* kQOR = "QOR";
  STANDIN_ENTRY(t, kQOR, "QORRegisterProcAddress", QORRegisterProcAddress, &qorRegisterProcAddress);
  STANDIN_ENTRY(t, kQOR, "QORReportError", QORReportError, &qorReportError);
  STANDIN_ENTRY(t, kQOR, "QORUnregisterInterface", QORUnregisterInterface, &qorUnregisterInterface);
  STANDIN_ENTRY(t, kQOR, "QORGetUnregisterCountAddr", QORGetUnregisterCountAddr, &qorGetUnregisterCountAddr);
  STANDIN_ENTRY(t, kQOR, "QORIsMultiThreaded", QORIsMultiThreaded, &qorIsMultiThreaded);
  addErrorProcs(t);
  addStringProcs(t);
  addFileSpecProcs(t);
  addParsedUrlProcs(t);
  addMultiStringProcs(t);
  addMutexProcs(t);

  STANDIN_ENTRY(t, kCache, "NewCacheID", QORCacheNewCacheIDProc, &newCacheID);
  STANDIN_ENTRY(t, kCache, "AddRef", QORCacheAddRefProc, &cacheAddRef);
  STANDIN_ENTRY(t, kCache, "Release", QORCacheReleaseProc, &cacheRelease);
  STANDIN_ENTRY(t, kCache, "Attach", QORCacheAttachProcV2, &cacheAttach);
  STANDIN_ENTRY(t, kCache, "Add", QORCacheAddProc, &cacheAdd);
  STANDIN_ENTRY(t, kCache, "MarkNoPurge", QORCacheMarkNoPurgeProc, &markNoPurge);
  STANDIN_ENTRY(t, kCache, "MarkPurge", QORCacheMarkPurgeProc, &markPurge);
  STANDIN_ENTRY(t, kCache, "GetCacheTime", QORCacheGetCacheTimeProc, &getCacheTime);
  STANDIN_ENTRY(t, kCache, "CurrentCacheSize", QORCurrentCacheSizeProc, &currentCacheSize);
  STANDIN_ENTRY(t, kCache, "NewCachePurge", QORCacheNewCachePurgeProc, &newCachePurge);
  STANDIN_ENTRY(t, kCache, "PurgeNextBlock", QORCachePurgeNextBlockProc, &purgeNextBlock);
  STANDIN_ENTRY(t, kCache, "DeleteCachePurge", QORCacheDeleteCachePurgeProc, &deleteCachePurge);
  STANDIN_ENTRY(t, kCache, "PurgeAllStaticCaches", QORCachePurgeAllStaticCachesProc, &purgeAllStaticCaches);
  STANDIN_ENTRY(t, kCache, "AddClientPurge", QORCacheAddRemoveClientPurgeProcV2, &addClientPurge);
  STANDIN_ENTRY(t, kCache, "RemoveClientPurge", QORCacheAddRemoveClientPurgeProcV2, &removeClientPurge);
  STANDIN_ENTRY(t, kCache, "NewCacheSet", QORCacheNewCacheSetProc, &newCacheSet);
  STANDIN_ENTRY(t, kCache, "AddRefCacheSet", QORCacheAddRefCacheSetProc, &addRefCacheSet);
  STANDIN_ENTRY(t, kCache, "DeleteCacheSet", QORCacheDeleteCacheSetProc, &deleteCacheSet);
  STANDIN_ENTRY(t, kCache, "SearchForID", QORCacheSearchForIDProc, &searchForID);

  STANDIN_ENTRY(t, kContainer, "NewFullContainer", QORNewFullContainerV4Proc, &newFullContainer);
  STANDIN_ENTRY(t, kContainer, "NewContainer", QORNewContainerV2Proc, &newContainer);
  STANDIN_ENTRY(t, kContainer, "CloneContainer", QORCloneContainerProc, &cloneContainer);
  STANDIN_ENTRY(t, kContainer, "AddRef", QORAddRefContainerV2Proc, &addRefContainer);
  STANDIN_ENTRY(t, kContainer, "Release", QORReleaseContainerProc, &releaseContainer);
  STANDIN_ENTRY(t, kContainer, "DecrementWithoutDelete", QORDecrementWithoutDeleteProc, &decrementWithoutDelete);
  STANDIN_ENTRY(t, kContainer, "DeleteUnownedContainer", QORDeleteUnownedContainerProc, &deleteUnownedContainer);
  STANDIN_ENTRY(t, kContainer, "RegisterInterface", QORRegisterInterfaceV2Proc, &registerInterface);
  STANDIN_ENTRY(t, kContainer, "RegisterInstance", QORRegisterInstanceV2Proc, &registerInstance);
  STANDIN_ENTRY(t, kContainer, "GetMethod", QORGetMethodV3Proc, &getMethod);
  STANDIN_ENTRY(t, kContainer, "GetParentMethod", QORGetParentMethodV2Proc, &getParentMethod);
  STANDIN_ENTRY(t, kContainer, "GetInstance", QORGetInstanceProc, &getInstance);
  STANDIN_ENTRY(t, kContainer, "NGetInstance", QORNGetInstanceProc, &nGetInstance);
  STANDIN_ENTRY(t, kContainer, "GetSignature", QORGetSignatureProc, &getSignature);
  STANDIN_ENTRY(t, kContainer, "DebugGetRefCountAddr", QORGetRefCountAddrProc, &debugGetRefCountAddr);
  STANDIN_ENTRY(t, kContainer, "GetOffsetToPrimaryInstance", QORGetOffsetToPrimaryInstProc,
                &getOffsetToPrimaryInstance);

  const char* kMemory = "QORMemoryInterface";
  STANDIN_ENTRY(t, kMemory, "Alloc", QORMemAllocProc, &memAlloc);
  STANDIN_ENTRY(t, kMemory, "Realloc", QORMemReallocProc, &memRealloc);
  STANDIN_ENTRY(t, kMemory, "Free", QORMemFreeProc, &memFree);
  STANDIN_ENTRY(t, kMemory, "GetBlockSize", QORMemGetBlockSizeProc, &memGetBlockSize);
  return t;
}

// Never freed, as the tables above.
Table& table() {
  static auto* t = new Table(buildTable());
  return *t;
}

}  // namespace

// Replaces the address of an existing entry and makes it visible again; it cannot add one. Returns
// 1 on success and 0 for a null argument, an unknown name or a different type. The original field
// is untouched, which is how restoreProcedures can undo the replacement.
int32_t registerProcAddress(const char* suite, const char* selector, const char* procType, void* proc) {
  if (suite == nullptr || selector == nullptr || procType == nullptr || proc == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  Entry* e = findEntry(suite, selector);
  if (e == nullptr || std::strcmp(e->procType, procType) != 0) return 0;  // only known procedures
  e->address = proc;
  e->hidden = false;
  return 1;
}

// Hides the suite and then raises the counter, so a reader that sees the new count and looks up
// again finds the procedures gone. An unknown suite ends in misuse inside hideSuite, before the
// counter changes.
int32_t unregisterInterface(const char* suite) {
  if (suite == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  hideSuite(suite);
  ++gUnregisterCounter;
  return 1;
}

volatile int32_t* unregisterCounterAddress() { return &gUnregisterCounter; }

// Test controls.

std::vector<ProcedureName> procedures() {
  // Lists hidden entries as well, so the result does not depend on earlier hide calls.
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  std::vector<ProcedureName> names;
  for (const Entry& e : table()) names.push_back(ProcedureName{e.suite, e.selector, e.procType});
  return names;
}

void hideProcedure(const char* suite, const char* selector) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  if (Entry* e = findEntry(suite, selector))
    e->hidden = true;
  else
    misuse("hideProcedure", "an unknown procedure");
}

// Marks the entries whose suite name matches exactly and remembers whether there was one, since a
// suite with no entries counts as a caller's mistake.
void hideSuite(const char* suite) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  bool any = false;
  for (Entry& e : table()) {
    if (std::strcmp(e.suite, suite) == 0) e.hidden = any = true;
  }
  if (!any) misuse("hideSuite", "an unknown suite");
}

// Undoes both hiding and address replacement. Lookup counts, logged mismatches, instance methods
// and purge callbacks keep their state and have their own controls.
void restoreProcedures() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  for (Entry& e : table()) {
    e.hidden = false;
    e.address = e.original;
  }
}

// Signals a change to counter readers without hiding anything, unlike unregisterInterface.
void bumpUnregisterCounter() { ++gUnregisterCounter; }
int32_t unregisterCounter() { return gUnregisterCounter; }

long lookupCount() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  return gLookups;
}
void resetLookupCount() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  gLookups = 0;
}

std::vector<std::string> procTypeMismatches() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  return mismatches();
}
void clearProcTypeMismatches() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  mismatches().clear();
}

// Arms one failure for getMethod. Null texts become empty because std::string cannot be assigned
// from a null pointer. A second injection before the first is used replaces it.
void injectGetMethodError(const char* message, const char* component, int32_t id) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  gGetMethodErrorPending = true;
  gGetMethodErrorMessage = message != nullptr ? message : "";
  gGetMethodErrorComponent = component != nullptr ? component : "";
  gGetMethodErrorId = id;
}

// Registering the same key again replaces the method. The selector and type must not be null,
// since they are turned into std::string for the key.
void registerInstanceMethod(void* instance, const char* selector, const char* procType, void* method) {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  instanceMethods()[MethodKey{instance, selector, procType}] = method;
}

// Also cancels an injected error that has not been used yet, so it cannot surface in a later test.
void clearInstanceMethods() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  instanceMethods().clear();
  gGetMethodErrorPending = false;
}

int purgeCallbacksRegistered() {
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  return static_cast<int>(purgeCallbacks().size());
}

// Affects later CommonSymbolsInitialize calls until it is changed again; the default is success.
void setCommonSymbolsInitializeResult(bool result) { gCommonInitResult = result; }
int commonSymbolsInitializeCalls() { return gCommonInitCalls; }
int commonSymbolsTerminateCalls() { return gCommonTermCalls; }
QORLookupFunction commonSymbolsLookup() { return gCommonLookup; }

}  // namespace standin

// Returns the current address for an exact match of suite, selector and procedure type, and null
// otherwise. Null therefore has two meanings: a bad request, which is logged, or a hidden
// procedure, which is not.
extern "C" STANDIN_EXPORT void* standinLookup(const char* suite, const char* selector, const char* procType) {
  using namespace standin;
  std::lock_guard<std::recursive_mutex> guard(tableLock());
  // Counted before any check, so failed lookups are included in lookupCount.
  ++gLookups;
  if (suite == nullptr || selector == nullptr || procType == nullptr) {
    mismatches().push_back("(null argument)");
    return nullptr;
  }
  Entry* e = findEntry(suite, selector);
  // An unknown name and a known name with another type are logged alike, as "suite/selector/type".
  if (e == nullptr || std::strcmp(e->procType, procType) != 0) {
    mismatches().push_back(std::string(suite) + "/" + selector + "/" + procType);
    return nullptr;
  }
  // Reads address and not original, so a replacement made by registerProcAddress is what callers
  // receive.
  return e->hidden ? nullptr : e->address;
}

// Counts the call and keeps the lookup pointer before the configured result is returned, so a test
// can inspect both after a simulated failure.
extern "C" STANDIN_EXPORT unsigned char CommonSymbolsInitialize(QORLookupFunction lookup) {
  ++standin::gCommonInitCalls;
  standin::gCommonLookup = lookup;
  return standin::gCommonInitResult ? 1 : 0;
}

extern "C" STANDIN_EXPORT void CommonSymbolsTerminate(void) { ++standin::gCommonTermCalls; }
