// The broker client: the host's lookup function, the bootstrap procedures,
// suite resolution against the host's unregister counter, the start-up and
// tear-down of the process-wide lazily initialised objects, per-instance
// methods and the translation of host errors into exceptions.
#include "hostbridge/QORClient.h"

#include <cstring>
#include <new>
#include <string>

#include "hostbridge/QORExceptions.h"
#include "hostbridge/QORLazy.h"

namespace {

const QORSuiteTable kSuiteTables[] = {
    {"ErrorContainerInterface", kErrorContainerProcs, std::size(kErrorContainerProcs)},
    {"GenStringInterface", kGenStringProcs, std::size(kGenStringProcs)},
    {"GenFileSpecPlusInterface", kGenFileSpecPlusProcs, std::size(kGenFileSpecPlusProcs)},
    {"ParsedUrlInterface", kParsedUrlProcs, std::size(kParsedUrlProcs)},
    {"MultiStringInterface", kMultiStringProcs, std::size(kMultiStringProcs)},
    {"MutexInterface", kMutexProcs, std::size(kMutexProcs)},
    {"QORCacheInterface", kQORCacheProcs, std::size(kQORCacheProcs)},
    {"QORContainerInterface", kQORContainerProcs, std::size(kQORContainerProcs)},
    {"QORMemoryInterface", kQORMemoryProcs, std::size(kQORMemoryProcs)},
    {"QORStringInterface", kQORStringProcs, std::size(kQORStringProcs)},
    {"QORErrorInterface", kQORErrorProcs, std::size(kQORErrorProcs)},
};
static_assert(std::size(kSuiteTables) == static_cast<std::size_t>(QORSuiteId::Count));
static_assert(std::size(kGenStringProcs) == kQORMaxSuiteProcs);

constexpr std::size_t kGetMethod = qorSlot(kQORContainerProcs, "GetMethod");
constexpr std::size_t kGetOffsetToPrimaryInstance = qorSlot(kQORContainerProcs, "GetOffsetToPrimaryInstance");
constexpr std::size_t kNewStringAtom = qorSlot(kQORStringProcs, "NewStringAtom");
constexpr std::size_t kDeleteStringAtom = qorSlot(kQORStringProcs, "DeleteStringAtom");
constexpr std::size_t kAddClientPurge = qorSlot(kQORCacheProcs, "AddClientPurge");
constexpr std::size_t kRemoveClientPurge = qorSlot(kQORCacheProcs, "RemoveClientPurge");

// Process-wide state; the host calls on one thread, so none of it is locked.
QORLookupFunction gLookup = nullptr;
void* gBootstrap[std::size(kQORBootstrapProcs)] = {};
volatile int32_t* gUnregisterCount = nullptr;
bool gThrowOnMissing = false;
bool gMakingLookupError = false;
int32_t gOffsetToPrimaryInstance = 0;
QORSuite gSuites[static_cast<std::size_t>(QORSuiteId::Count)] = {};

QOR_T_NMT::CQORError gCoreErrors[2];

// The lazily initialised objects, constructed in this order so that the list
// runs from the last to the first.
QOR_T_NMT::CQORSimpleStreamTerminate gSimpleStreams;
QOR_T_NMT::CQORRewindableStreamTerminate gRewindableStreams;
QOR_T_NMT::CQORPositionableStreamTerminate gPositionableStreams;
QOR_T_NMT::TDelVTabList<QOR_T_NMT::_t_QORSizedDataStoreInterface> gSizedDataStoreTables;

}  // namespace

namespace {

// The host's cache calls this to purge; the component has no purge clients of
// its own, so it is registered only when some code adds one.
void purgeCallback() { QOR_T_NMT::purgeAllClients(); }

bool havePurgeClients() { return QOR_T_NMT::purgeClientList().count != 0; }

void forgetSuites() {
  for (QORSuite& s : gSuites) {
    s.resolved = false;
    s.slots[0] = nullptr;
  }
}

// Everything of the host is dropped: the next initialisation starts over.
void forgetHost() {
  gLookup = nullptr;
  gUnregisterCount = nullptr;
  gThrowOnMissing = false;
  for (void*& p : gBootstrap) p = nullptr;
  forgetSuites();
}

void releaseCoreErrors() noexcept {
  for (QOR_T_NMT::CQORError& e : gCoreErrors) e = QOR_T_NMT::CQORError();
}

// Runs init on every lazy object from the head; on a failure the ones before
// the failing object are terminated again.
bool initLazyObjects() {
  auto& list = QOR_T_NMT::lazyTerminateList();
  for (QOR_T_NMT::LazyTerminate* obj = list.first(); obj != nullptr; obj = obj->next()) {
    bool ok = false;
    try {
      ok = obj->init();
    } catch (...) {
      ok = false;
    }
    if (ok) continue;
    for (QOR_T_NMT::LazyTerminate* done = list.first(); done != obj; done = done->next()) {
      try {
        done->terminate();
      } catch (...) {
      }
    }
    return false;
  }
  return true;
}

void terminateLazyObjects() {
  for (QOR_T_NMT::LazyTerminate* obj = QOR_T_NMT::lazyTerminateList().first(); obj != nullptr; obj = obj->next()) {
    try {
      obj->terminate();
    } catch (...) {
    }
  }
}

// Steps 3-10 of the initialisation; false (or an exception) is a failure.
bool bindHost(QORLookupFunction lookup) {
  gLookup = lookup;
  gThrowOnMissing = false;
  for (std::size_t i = 0; i < std::size(kQORBootstrapProcs); ++i) {
    gBootstrap[i] = QORLookupProcedure(kQORBootstrapSuite, kQORBootstrapProcs[i], kQORBootstrapProcs[i]);
    if (gBootstrap[i] == nullptr) return false;
  }
  auto getCounterAddress = reinterpret_cast<QORGetUnregisterCountAddr>(gBootstrap[3]);
  gUnregisterCount = getCounterAddress();
  if (gUnregisterCount == nullptr) return false;  // the host gave no counter to watch

  QORSuite* container = QORGetSuite(QORSuiteId::QORContainer);
  if (container == nullptr) return false;
  gOffsetToPrimaryInstance = container->proc<QORGetOffsetToPrimaryInstProc>(kGetOffsetToPrimaryInstance)();

  QORSuite* errors = QORGetSuite(QORSuiteId::QORError);
  if (errors == nullptr) return false;
  gCoreErrors[0] = QOR_T_NMT::CQORError(0);
  gCoreErrors[1] = QOR_T_NMT::CQORError(1);
  if (gCoreErrors[0].IsNull()) return false;

  if (QORGetSuite(QORSuiteId::QORString) == nullptr) return false;
  if (QORGetSuite(QORSuiteId::QORMemory) == nullptr) return false;
  gThrowOnMissing = true;

  if (!initLazyObjects()) return false;

  if (havePurgeClients()) {
    if (QORSuite* cache = QORGetSuite(QORSuiteId::QORCache)) {
      cache->proc<QORCacheAddRemoveClientPurgeProcV2>(kAddClientPurge)(&purgeCallback, nullptr);
    }
  }
  return true;
}

}  // namespace

const QORSuiteTable& qorSuiteTable(QORSuiteId id) { return kSuiteTables[static_cast<std::size_t>(id)]; }

bool QORClientIsInitialized() { return gLookup != nullptr; }

int32_t QOROffsetToPrimaryInstance() { return gOffsetToPrimaryInstance; }

void* QORLookupProcedure(const char* suite, const char* selector, const char* procType) {
  if (gLookup == nullptr) return nullptr;
  void* proc = gLookup(suite, selector, procType);
  if (proc != nullptr || !gThrowOnMissing || gMakingLookupError) return proc;
  // Making the error object may itself resolve the error suite: lookups
  // made meanwhile answer null instead of throwing again.
  gMakingLookupError = true;
  QOR_T_NMT::CQORError error;
  try {
    error = QOR_T_NMT::CQORError("", "QOR", 0, nullptr, nullptr);
  } catch (...) {
  }
  gMakingLookupError = false;
  throw error;
}

bool QORBuildSuite(QORSuiteId id, QORSuite& suite) {
  const QORSuiteTable& table = qorSuiteTable(id);
  for (std::size_t i = table.count; i-- > 0;) {
    void* proc = QORLookupProcedure(table.name, table.procs[i].selector, table.procs[i].procType);
    if (proc == nullptr) return false;
    suite.slots[i] = proc;
  }
  return true;
}

QORSuite* QORGetSuite(QORSuiteId id) {
  // Unbound: no counter to read, and nothing could be looked up.
  if (gUnregisterCount == nullptr || gLookup == nullptr) return nullptr;
  QORSuite& suite = gSuites[static_cast<std::size_t>(id)];
  const int32_t count = *gUnregisterCount;
  if (suite.resolved && suite.unregisterCount == count) return &suite;
  suite.resolved = false;
  if (!QORBuildSuite(id, suite)) {
    suite.slots[0] = nullptr;
    return nullptr;
  }
  suite.unregisterCount = count;
  suite.resolved = true;
  return &suite;
}

bool QORClientInitialize(QORLookupFunction lookup) {
  if (gLookup != nullptr) return true;
  if (lookup == nullptr) return false;
  bool ok = false;
  try {
    ok = bindHost(lookup);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    // Core errors are released while the host is still reachable.
    releaseCoreErrors();
    forgetHost();
  }
  return ok;
}

void QORClientTerminate() {
  if (gLookup == nullptr) return;
  try {
    if (havePurgeClients()) {
      if (QORSuite* cache = QORGetSuite(QORSuiteId::QORCache)) {
        cache->proc<QORCacheAddRemoveClientPurgeProcV2>(kRemoveClientPurge)(&purgeCallback, nullptr);
      }
    }
  } catch (...) {
  }
  QOR_T_NMT::purgeAllClients();
  terminateLazyObjects();
  releaseCoreErrors();
  // The suites and the counter address belong to this host: a later
  // initialisation (possibly of another host) resolves everything again.
  forgetHost();
}

namespace {

// An atom of text, released when this goes out of scope.
class ScopedAtom {
 public:
  ScopedAtom(QORSuite* atoms, const char* text)
      : atoms_(atoms), atom_(atoms->proc<QORNewStringAtomProc>(kNewStringAtom)(text)) {
    if (atom_ == nullptr) throw std::bad_alloc();
  }
  ~ScopedAtom() { atoms_->proc<QORDeleteStringAtomProc>(kDeleteStringAtom)(atom_); }
  ScopedAtom(const ScopedAtom&) = delete;
  ScopedAtom& operator=(const ScopedAtom&) = delete;
  void* get() const { return atom_; }

 private:
  QORSuite* atoms_;
  void* atom_;
};

}  // namespace

bool resolveMethods(const QORMethodItem* items, std::size_t count, void* instance, bool required, void** out) {
  if (count == 0) return true;
  QORSuite* container = QORGetSuite(QORSuiteId::QORContainer);
  QORSuite* atoms = QORGetSuite(QORSuiteId::QORString);
  if (container == nullptr || atoms == nullptr) throw TYQException("Init failed");
  auto getMethod = container->proc<QORGetMethodV3Proc>(kGetMethod);
  for (std::size_t i = 0; i < count; ++i) {
    void* error = nullptr;
    {
      ScopedAtom procType(atoms, items[i].procType);
      ScopedAtom selector(atoms, items[i].selector);
      out[i] = nullptr;
      error = getMethod(&out[i], instance, selector.get(), procType.get(), required ? 0 : 1);
    }
    if (error != nullptr) throwHostError(error);
    if (required && out[i] == nullptr) return false;
  }
  return true;
}

bool resolveSizedDataStoreMethods(void* instance, bool required, void** out) {
  static const QORMethodItem kGetSize[] = {{"GetSize", "QORSizedDataStoreGetSizeProc"}};
  return resolveMethods(kGetSize, 1, instance, required, out);
}

void throwHostError(void* errorHandle) {
  QOR_T_NMT::CQORError holder(QOR_T_NMT::CQORError::AdoptHandle{}, errorHandle);
  if (holder.ID() == 1 && holder.Component() == "TYQ") throw std::bad_alloc();
  throw holder;
}
