// The one-time set-ups every later call relies on: the protocol engine's (by
// the first protocol component) and the HTTP layer's (by the first create,
// pump, setProxyScriptURL or HttpImpl), the process-wide objects they make,
// and the tear-down when the library is unloaded.
#pragma once

#include "hostbridge/KroGen.h"

namespace vantrel {
namespace Vexlink {

// The host's event time-out the engine gets: one hour.
constexpr int kHostEventTimeoutMs = 3600000;
// Request-body write delays of the HTTP module, in milliseconds.
constexpr int kBodyWriteLagMs = 20;
constexpr int kBodyWriteMaxMs = 200;

// Sets the protocol engine up once; throws a std::string when it cannot,
// and the next protocol component tries again.
void initProtocolEngineLayer();
bool protocolEngineReady();

// Sets the HTTP layer up once, under the set-up mutex; false when it cannot
// (the next caller tries again).
bool initHttpLayer();
bool httpLayerReady();

// The empty byte buffer answered for an object without private state.
kro::gen::MultiString& emptyMultiString();

// The process-wide host mutexes, each made on first use with Mutex(0).
enum class ProcessMutex { HttpLayerSetUp, ProxyScriptUrl, CertificateErrorCallback, Count };
kro::gen::Mutex& processMutex(ProcessMutex which);

// Waits for a host mutex without limit and releases it when it goes.
class MutexHold {
 public:
  explicit MutexHold(kro::gen::Mutex& mutex) : mutex_(mutex) { mutex_.Wait(-1); }
  ~MutexHold() {
    try {
      mutex_.Release();
    } catch (...) {
    }
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  kro::gen::Mutex& mutex_;
};

// The TLS part of the HTTP layer's set-up: the certificate hooks, and the
// "secure_tcp" transport with the "https" protocol.
void registerCertificateHooks();
void registerSecureTransport();

// What the library tears down at unload, in order: the HTTP layer (the
// auto-config engine, the object lists; objects still on them stay), the
// protocol engine and its objects, the trace log, the mutexes. Host objects
// are deleted only while the host is bound; otherwise they are left alone,
// so no host call follows the last VexlinkHttpTerminate.
void tearDownLibrary();

}  // namespace Vexlink
}  // namespace vantrel
