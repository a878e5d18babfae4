// The broker client: binds the component to the host framework through the
// host's lookup function, resolves the host suites (again after the host
// unregisters interfaces), runs the lazily initialised objects and turns host
// error objects into exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostbridge/HostAbi.h"
#include "hostbridge/QORSuites.h"

// The largest suite ("GenStringInterface").
constexpr std::size_t kQORMaxSuiteProcs = 81;

// The host suites; each indexes its row of kSuiteTables (QORClient.cpp),
// which lists them in this order.
enum class QORSuiteId {
  ErrorContainer,
  GenString,
  GenFileSpecPlus,
  ParsedUrl,
  MultiString,
  Mutex,
  QORCache,
  QORContainer,
  QORMemory,
  QORString,
  QORError,
  Count
};

// The procedures of one host suite, slot i holding the procedure of the
// suite's i-th selector; re-resolved when the host's unregister counter
// differs from the value at the last successful resolution.
struct QORSuite {
  void* slots[kQORMaxSuiteProcs];
  int32_t unregisterCount;
  bool resolved;

  template <typename Proc>
  Proc proc(std::size_t slot) const {
    return reinterpret_cast<Proc>(slots[slot]);
  }
};

// Name, size and (selector, procedure type) pairs of a suite.
struct QORSuiteTable {
  const char* name;
  const QORProcName* procs;
  std::size_t count;
};
const QORSuiteTable& qorSuiteTable(QORSuiteId id);

// Binds the client to the host. Answers true when already bound (nothing is
// resolved again), false for a null lookup or an incomplete host; a failure
// leaves the client unbound with nothing of the host held. Never throws.
bool QORClientInitialize(QORLookupFunction lookup);
// Tears down what QORClientInitialize set up and forgets the host: every suite
// is resolved again after the next initialisation. Never throws.
void QORClientTerminate();
// While true, the lookup function is held.
bool QORClientIsInitialized();

// Looks up one procedure: null when unbound; a missing procedure throws
// QOR_T_NMT::CQORError once the start-up suites are resolved, else answers null.
void* QORLookupProcedure(const char* suite, const char* selector, const char* procType);

// Fills suite from the suite table; true when every procedure was found.
bool QORBuildSuite(QORSuiteId id, QORSuite& suite);
// The process-wide suite, resolved as needed; null when it cannot be had
// (always null while unbound).
QORSuite* QORGetSuite(QORSuiteId id);

// The builder and getter of each suite.
inline bool BuildErrorContainerInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::ErrorContainer, s); }
inline bool BuildGenStringInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::GenString, s); }
inline bool BuildGenFileSpecPlusInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::GenFileSpecPlus, s); }
inline bool BuildParsedUrlInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::ParsedUrl, s); }
inline bool BuildMultiStringInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::MultiString, s); }
inline bool BuildMutexInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::Mutex, s); }
inline bool BuildQORCacheInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::QORCache, s); }
inline bool BuildQORContainerInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::QORContainer, s); }
inline bool BuildQORMemoryInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::QORMemory, s); }
inline bool BuildQORStringInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::QORString, s); }
inline bool BuildQORErrorInterface(QORSuite& s) { return QORBuildSuite(QORSuiteId::QORError, s); }
inline QORSuite* GetErrorContainerInterface() { return QORGetSuite(QORSuiteId::ErrorContainer); }
inline QORSuite* GetGenStringInterface() { return QORGetSuite(QORSuiteId::GenString); }
inline QORSuite* GetGenFileSpecPlusInterface() { return QORGetSuite(QORSuiteId::GenFileSpecPlus); }
inline QORSuite* GetParsedUrlInterface() { return QORGetSuite(QORSuiteId::ParsedUrl); }
inline QORSuite* GetMultiStringInterface() { return QORGetSuite(QORSuiteId::MultiString); }
inline QORSuite* GetMutexInterface() { return QORGetSuite(QORSuiteId::Mutex); }
inline QORSuite* GetQORCacheInterface() { return QORGetSuite(QORSuiteId::QORCache); }
inline QORSuite* GetQORContainerInterface() { return QORGetSuite(QORSuiteId::QORContainer); }
inline QORSuite* GetQORMemoryInterface() { return QORGetSuite(QORSuiteId::QORMemory); }
inline QORSuite* GetQORStringInterface() { return QORGetSuite(QORSuiteId::QORString); }
inline QORSuite* GetQORErrorInterface() { return QORGetSuite(QORSuiteId::QORError); }

// The offset to the primary instance the container answered at initialisation.
int32_t QOROffsetToPrimaryInstance();

// One per-instance method to resolve.
struct QORMethodItem {
  const char* selector;
  const char* procType;
};

// Resolves count methods of instance through the container's GetMethod into
// out. A host error is thrown (throwHostError); with required, a missing
// method answers false at once. std::bad_alloc when an atom cannot be made.
bool resolveMethods(const QORMethodItem* items, std::size_t count, void* instance, bool required, void** out);
// The one per-instance method table: "GetSize" of _t_QORSizedDataStoreInterface.
bool resolveSizedDataStoreMethods(void* instance, bool required, void** out);

// Takes ownership of a host error handle and throws it: std::bad_alloc for
// component "TYQ" id 1, else QOR_T_NMT::CQORError.
[[noreturn]] void throwHostError(void* errorHandle);
