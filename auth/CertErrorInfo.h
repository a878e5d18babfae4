// What the host's certificate-error callback is shown about a chain that
// failed verification (the Http::Certificate* types): one entry per depth of
// the chain, linked by depth, and the process-wide slot of the callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

using CertificateEntry = Http::CertificateEntry;
using CertificateProperty = Http::CertificateProperty;
using CertificateErrorInfo = Http::CertificateErrorInfo;
using CertificateErrorCallback = Http::CertificateErrorCallback;
using CertificateProperties = std::vector<CertificateProperty>;

// The first word of the callback's argument, and the last.
constexpr int32_t kCertificateErrorInfoSize = 16;

// Setting an id that is present replaces its text; otherwise it is appended.
void setCertificateProperty(CertificateProperties& properties, int32_t id, std::string text);
// The text of id, or null when it is not set.
const std::string* findCertificateProperty(const CertificateProperties& properties, int32_t id);

// The process-wide callback slot (no callback until the host sets one);
// Http::setCertificateErrorCallback stores into it under its own mutex.
void storeCertificateErrorCallback(CertificateErrorCallback callback, unsigned long userData);
CertificateErrorCallback certificateErrorCallback();
unsigned long certificateErrorUserData();

}  // namespace Vexlink
}  // namespace vantrel
