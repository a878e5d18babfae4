// The protocol engine's and the HTTP layer's one-time set-ups, run on first
// use and kept until the library is unloaded, and the one tear-down function
// that undoes them, in order, at unload.
#include "client/Setup.h"

#include <string>

#include "client/ComponentException.h"
#include "client/LiveObjects.h"
#include "client/ProtocolComponentImpl.h"
#include "client/TraceLog.h"
#include "engine/HTAlert.h"
#include "engine/HTBufWrt.h"
#include "engine/HTFilter.h"
#include "engine/HTFormat.h"
#include "engine/HTHost.h"
#include "engine/HTLib.h"
#include "engine/HTEvtLst.h"
#include "engine/HTNet.h"
#include "engine/HTProt.h"
#include "engine/HTReader.h"
#include "engine/HTReq.h"
#include "engine/HTTChunk.h"
#include "engine/HTTP.h"
#include "engine/HTTrans.h"
#include "engine/HTZip.h"
#include "hostbridge/QORClient.h"
#include "proxy/AutoConfig.h"

namespace vantrel {
namespace Vexlink {

namespace {

constexpr const char* kApplicationName = "Vantrel Vexlink";
constexpr const char* kApplicationVersion = "2.9";
constexpr double kCodingQuality = 1.0;
constexpr uint16_t kHttpPort = 80;

bool gEngineReady = false;
// The engine's registrations are made once: a set-up that failed later on
// (making its objects) does not register the filters a second time.
bool gEngineRegistered = false;
bool gHttpReady = false;
bool gHttpRegistered = false;

kro::gen::MultiString* gEmpty = nullptr;
kro::gen::Mutex* gMutexes[static_cast<int>(ProcessMutex::Count)] = {};

// The after-filter on every status: marks the object whose request the
// engine has just ended.
int finishFilter(HTRequest* request, HTResponse*, void*, int) {
  auto* state = static_cast<ProtocolComponentImpl*>(HTRequest_context(request));
  if (state != nullptr && state->intact()) state->finished = true;
  return 0;
}

void registerEngine() {
  HTLibInit(kApplicationName, kApplicationVersion);
  HTEventInit();
  HTTrace_setCallback(engineTraceCallback);
  HTAlert_setInteractive(0);
  HTNet_addBefore(HTProxyFilter, nullptr, nullptr, HT_FILTER_LATE);
  HTNet_addAfter(finishFilter, nullptr, nullptr, HT_ALL, HT_FILTER_LAST);
  HTHost_setEventTimeout(kHostEventTimeoutMs);
  HTTransport_add("buffered_tcp", HT_TP_SINGLE, HTReader_new, HTBufferedSocketWriter_new);
}

void registerHttp() {
  HTFormat_addTransferCoding("deflate", nullptr, HTZLib_inflate, kCodingQuality);
  HTFormat_addTransferCoding("chunked", HTChunkEncoder, HTChunkDecoder, kCodingQuality);
  HTProtocol_add("http", "buffered_tcp", kHttpPort, 0, HTLoadHTTP, nullptr);
  HTTP_setBodyWriteDelay(kBodyWriteLagMs, kBodyWriteMaxMs);
}

// Host objects may be deleted only while the host is bound.
bool hostBound() { return QORClientIsInitialized(); }

void tearDownHttpLayer() {
  gHttpReady = false;
  try {
    releaseProxyScriptEngine();
  } catch (...) {
  }
  destroyObjectLists();
}

void tearDownEngine() {
  if (!gEngineReady) return;
  gEngineReady = false;
  try {
    HTLibTerminate();
    // Without the host the buffer is left as it is (and still referenced).
    if (hostBound()) {
      delete gEmpty;
      gEmpty = nullptr;
    }
  } catch (...) {
  }
}

void tearDownMutexes() {
  if (!hostBound()) return;
  for (auto*& mutex : gMutexes) {
    try {
      delete mutex;
    } catch (...) {
    }
    mutex = nullptr;
  }
}

__attribute__((destructor)) void unloadLibrary() { tearDownLibrary(); }

}  // namespace

void initProtocolEngineLayer() {
  if (gEngineReady) return;
  try {
    if (!gEngineRegistered) {
      registerEngine();
      gEngineRegistered = true;
    }
    emptyMultiString();
    traceStream();
    gEngineReady = true;
  } catch (...) {
    gEngineReady = false;
    throw ComponentException("Could not initialize the protocol engine: " + currentExceptionText());
  }
}

bool protocolEngineReady() { return gEngineReady; }

bool initHttpLayer() {
  try {
    MutexHold hold(processMutex(ProcessMutex::HttpLayerSetUp));
    if (gHttpReady) return true;
    try {
      registerCertificateHooks();
      registerSecureTransport();
      if (!gHttpRegistered) {
        registerHttp();
        gHttpRegistered = true;
      }
      ensureObjectLists();
      gHttpReady = true;
    } catch (...) {
      gHttpReady = false;
    }
    return gHttpReady;
  } catch (...) {
    // The set-up mutex could not be had (the host is not bound).
    return false;
  }
}

bool httpLayerReady() { return gHttpReady; }

kro::gen::MultiString& emptyMultiString() {
  if (gEmpty == nullptr) gEmpty = new kro::gen::MultiString();
  return *gEmpty;
}

kro::gen::Mutex& processMutex(ProcessMutex which) {
  kro::gen::Mutex*& mutex = gMutexes[static_cast<int>(which)];
  if (mutex == nullptr) mutex = new kro::gen::Mutex(0);
  return *mutex;
}

void tearDownLibrary() {
  tearDownHttpLayer();
  tearDownEngine();
  closeTraceLog();
  tearDownMutexes();
}

}  // namespace Vexlink
}  // namespace vantrel
