// How a finished transaction turns into vexlink's exit status and its
// messages: HTTP statuses succeed (or give 22 with -f from 400 on), the
// component's error codes 601-607 give 1 + (code - 600).
#pragma once

#include <string>

#include "client/ComponentErrors.h"

namespace vexlink_cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;     // anything that is neither an HTTP status nor a component error
constexpr int kExitUsage = 2;       // a bad command line
constexpr int kExitHttpError = 22;  // -f and a status of 400 or more

using vantrel::Vexlink::kFirstComponentError;
using vantrel::Vexlink::kLastComponentError;
constexpr int kFirstFailingHttpStatus = 400;

bool isComponentError(int responseCode);
bool isHttpStatus(int responseCode);

// The exit status for one transaction's response code.
int exitStatusFor(int responseCode, bool failOnHttpError);

// "vexlink: error 602: Could not connect to server. (http://host/x)": the URL
// of the transaction, shown without its user information.
std::string componentErrorMessage(int responseCode, const std::string& text, const std::string& url);

}  // namespace vexlink_cli
