// The host's certificate-error callback: asked about a server certificate
// chain that fails verification, it may accept the chain for this process.
// The slot itself belongs to the certificate checker (auth/CertDecision).
#include "auth/CertErrorInfo.h"
#include "client/Setup.h"
#include "client/TraceLog.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

void Http::setCertificateErrorCallback(CertificateErrorCallback callback, unsigned long userData) {
  try {
    MutexHold hold(processMutex(ProcessMutex::CertificateErrorCallback));
    storeCertificateErrorCallback(callback, userData);
  } catch (...) {
    traceLine("[Http::setCertificateErrorCallback()] " + currentExceptionText(), kTraceLevelErrors);
  }
}

}  // namespace Vexlink
}  // namespace vantrel
