// The process-wide trace log: one in-memory text stream, one trace level
// (1-4), the line helpers every client operation writes through, and the
// scrubbing that keeps secrets (credentials, URL user information) out of it.
#pragma once

#include <cstdarg>
#include <string>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

constexpr int kTraceLevelMin = 1;
constexpr int kTraceLevelMax = 4;
constexpr int kTraceLevelErrors = 2;
constexpr int kTraceLevelActivity = 3;
constexpr int kTraceLevelEngine = 4;
// The engine's messages are formatted into a buffer of this size.
constexpr std::size_t kEngineTraceBufferSize = 2048;

// What a secret is replaced with in the log.
constexpr const char* kHiddenText = "[hidden]";

// The stream, made on first use.
std::ostrstream& traceStream();
int traceLevel();
// Ignores levels outside 1..4.
void setTraceLevel(int level);
// Called by the first getTraceLog; the engine's messages are written only after it.
void markTraceCaptured();

// Writes text and a line end when the level is at least `level`; answers
// `level`. Every text passes through hideSecrets first: this is the only way
// into the log.
int traceLine(const std::string& text, int level);
// The same for a string; nothing for null.
int traceString(const std::string* text, int level);
// The engine's trace-output callback (HTTraceCallback).
int engineTraceCallback(const char* format, va_list arguments);

// text with every Authorization and Proxy-Authorization value and the user
// information of every "scheme://user:password@" URL replaced by "[hidden]".
std::string hideSecrets(const std::string& text);
// A URL, or a proxy text without a scheme ("user:password@host:port"), with
// its user information replaced by "[hidden]".
std::string hideUserInfo(const std::string& urlOrAuthority);

// "Invalid" ... "Completed" by status; "Invalid" outside 0..7.
const char* statusName(int status);
// "NONE" ... "UNLOCK" by transaction code; "NONE" outside 1..14.
const char* transactionName(int transaction);

// The text of the exception being handled: the client's own ComponentException,
// or a std::string or C text that a host callback threw; else "Unhandled
// exception". Call only inside a catch block.
std::string currentExceptionText();
extern const char* const kUnhandledException;

// Forgets the stream at unload; later lines are dropped.
void closeTraceLog();

}  // namespace Vexlink
}  // namespace vantrel
