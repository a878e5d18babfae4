// The process-wide trace log and its level, the status and method name
// tables, and the scrubbing that replaces credentials and URL user
// information with "[hidden]" before any text reaches the log.
#include "client/TraceLog.h"

#include <cctype>
#include <cstdio>
#include <ostream>

#include "client/ComponentException.h"
#include "platform/NoCase.h"

namespace vantrel {
namespace Vexlink {

// Filters trace text by level, scrubs it and appends it to one in-memory stream. Client lines
// enter through traceLine; the engine's printf-style messages enter through engineTraceCallback,
// which also waits until the log has been marked as captured. Both writers run hideSecrets before
// touching the stream. The stream appears on first use and goes in closeTraceLog, whose closed
// flag makes both writers drop later text.
const char* const kUnhandledException = "Unhandled exception";

namespace {

std::ostrstream* gStream = nullptr;
bool gClosed = false;
int gLevel = kTraceLevelMin;
bool gCaptured = false;

const char* const kStatusNames[] = {"Invalid",
                                    "Idle",
                                    "Connecting",
                                    "Sending request",
                                    "Awaiting response",
                                    "Transferring head",
                                    "Transferring responseData",
                                    "Completed"};
static_assert(sizeof(kStatusNames) / sizeof(kStatusNames[0]) == 8, "one name per status");

const char* const kTransactionNames[] = {"NONE",     "HEAD",      "GET",   "POST", "OPTIONS", "PUT",  "DELETE", "TRACE",
                                         "PROPFIND", "PROPPATCH", "MKCOL", "COPY", "MOVE",    "LOCK", "UNLOCK"};
static_assert(sizeof(kTransactionNames) / sizeof(kTransactionNames[0]) == 15, "one name per transaction");

// The header names whose values are credentials: "Authorization" and
// "Proxy-Authorization" (which ends in the former).
constexpr const char kCredentialHeader[] = "authorization";
constexpr std::size_t kCredentialHeaderLength = sizeof(kCredentialHeader) - 1;

// Every "...Authorization:" header keeps its name; the rest of its line
// becomes " [hidden]".
std::string hideCredentialHeaders(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t hit = findNoCase(text, kCredentialHeader, i);
    if (hit == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    std::size_t j = hit + kCredentialHeaderLength;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == ':') {
      out.append(text, i, j + 1 - i);
      out += ' ';
      out += kHiddenText;
      const std::size_t end = text.find_first_of("\r\n", j + 1);
      i = end == std::string::npos ? text.size() : end;
    } else {
      out.append(text, i, j - i);
      i = j;
    }
  }
  return out;
}

// Where the authority that starts at `start` ends.
std::size_t authorityEnd(const std::string& text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size()) {
    const char c = text[i];
    // Quotes, angle brackets and white space end the authority too, because the URL may sit inside
    // a longer message.
    if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        std::isspace(static_cast<unsigned char>(c))) {
      break;
    }
    ++i;
  }
  return i;
}

// Appends text[start, end) to out with the user information (up to the last
// '@') replaced.
void appendAuthority(const std::string& text, std::size_t start, std::size_t end, std::string& out) {
  // Searching backwards for the last '@' hides a password that itself contains one: "u:p@q@host"
  // becomes "[hidden]@host". The search can run past the front of the range, hence the check
  // against start below.
  const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string::npos && at >= start && at < end) {
    out += kHiddenText;
    out.append(text, at, end - at);
  } else {
    out.append(text, start, end - start);
  }
}

std::string hideUrlUserInfo(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t scheme = text.find("://", i);
    if (scheme == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    const std::size_t start = scheme + 3;
    out.append(text, i, start - i);
    const std::size_t end = authorityEnd(text, start);
    appendAuthority(text, start, end, out);
    i = end;
  }
  return out;
}

}  // namespace

std::ostrstream& traceStream() {
  if (gStream == nullptr) gStream = new std::ostrstream();
  return *gStream;
}

int traceLevel() { return gLevel; }

void setTraceLevel(int level) {
  if (level >= kTraceLevelMin && level <= kTraceLevelMax) gLevel = level;
}

void markTraceCaptured() { gCaptured = true; }

int traceLine(const std::string& text, int level) {
  // The closed check must come before traceStream(), which would otherwise make a new stream after
  // unload. The level is returned even when the line is dropped.
  if (gLevel < level || gClosed) return level;
  try {
    traceStream() << hideSecrets(text) << std::endl;
  } catch (...) {
    // Tracing never fails its caller.
  }
  return level;
}

int traceString(const std::string* text, int level) {
  if (text == nullptr) return level;
  return traceLine(*text, level);
}

int engineTraceCallback(const char* format, va_list arguments) {
  if (gLevel < kTraceLevelEngine || format == nullptr) return 0;
  char buffer[kEngineTraceBufferSize];
  // Longer messages are cut to the buffer size less the terminator, while the returned count is
  // the full formatted length.
  const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
  if (written < 0) return 0;
  if (gCaptured && !gClosed) {
    try {
      traceStream() << hideSecrets(buffer);
    } catch (...) {
    }
  }
  return written;
}

std::string hideSecrets(const std::string& text) { return hideUrlUserInfo(hideCredentialHeaders(text)); }

std::string hideUserInfo(const std::string& urlOrAuthority) {
  if (urlOrAuthority.find("://") != std::string::npos) return hideUrlUserInfo(urlOrAuthority);
  std::string out;
  const std::size_t end = urlOrAuthority.find_first_of("/?#");
  // Without a scheme the authority starts at index 0 and ends at the first '/', '?' or '#', or at
  // the end of the text.
  const std::size_t stop = end == std::string::npos ? urlOrAuthority.size() : end;
  appendAuthority(urlOrAuthority, 0, stop, out);
  out.append(urlOrAuthority, stop, std::string::npos);
  return out;
}

const char* statusName(int status) {
  // The bounds must match the table sizes asserted above; out-of-range codes share entry 0.
  if (status < 0 || status > 7) return kStatusNames[0];
  return kStatusNames[status];
}

const char* transactionName(int transaction) {
  if (transaction < 1 || transaction > 14) return kTransactionNames[0];
  return kTransactionNames[transaction];
}

std::string currentExceptionText() {
  try {
    throw;
  } catch (const ComponentException& failure) {
    return failure.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text != nullptr ? std::string(text) : std::string(kUnhandledException);
  } catch (...) {
    return kUnhandledException;
  }
}

void closeTraceLog() {
  // tearDownLibrary calls this after the engine has ended, so messages from the engine's own
  // shutdown can still be written.
  gClosed = true;
  delete gStream;
  gStream = nullptr;
}

}  // namespace Vexlink
}  // namespace vantrel
