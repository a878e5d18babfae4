// The exit status of one transaction and the message of a component error.
#include "tools/vexlink/ExitStatus.h"

#include "tools/vexlink/UrlDisplay.h"

namespace vexlink_cli {

namespace {

constexpr int kLowestHttpStatus = 100;
constexpr int kHighestHttpStatus = 599;
constexpr int kComponentErrorBase = 600;

}  // namespace

bool isComponentError(int responseCode) {
  return responseCode >= kFirstComponentError && responseCode <= kLastComponentError;
}

bool isHttpStatus(int responseCode) { return responseCode >= kLowestHttpStatus && responseCode <= kHighestHttpStatus; }

int exitStatusFor(int responseCode, bool failOnHttpError) {
  // 601 gives 1 + 1 = 2, the same number as kExitUsage, and 607 gives 8.
  if (isComponentError(responseCode)) return 1 + (responseCode - kComponentErrorBase);
  // Catches what lies outside both ranges, such as 0, 99 or 600.
  if (!isHttpStatus(responseCode)) return kExitFailure;
  // Only 100 to 599 gets here: with -f, 404 gives 22 and 399 gives 0; without -f both give 0.
  if (failOnHttpError && responseCode >= kFirstFailingHttpStatus) return kExitHttpError;
  return kExitSuccess;
}

std::string componentErrorMessage(int responseCode, const std::string& text, const std::string& url) {
  return "vexlink: error " + std::to_string(responseCode) + ": " + text + " (" + withoutUserInformation(url) + ")";
}

}  // namespace vexlink_cli
