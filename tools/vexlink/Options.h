// The command line of vexlink: the options it accepts, in the conventions of
// common HTTP command-line clients, parsed into one Options value. Parsing
// reads no file and touches no component state, so it can be tested alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/vexlink/Methods.h"

namespace vexlink_cli {

// The levels that --trace accepts; -v means kVerboseTraceLevel.
constexpr int kQuietTraceLevel = 1;
constexpr int kHighestTraceLevel = 4;
constexpr int kVerboseTraceLevel = 3;

struct UserPassword {
  std::string user;
  std::string password;
};

// One -d argument: literal text, or the name of a file whose bytes are sent
// ("@FILE"; "@-" is standard input).
struct DataArgument {
  std::string text;
  bool fromFile = false;
};

struct Options {
  std::vector<std::string> urls;
  std::optional<Transaction> method;       // -X
  std::vector<std::string> headerLines;    // -H, each "Name: value"
  std::vector<DataArgument> data;          // -d, in order
  std::optional<std::string> uploadFile;   // -T
  std::vector<std::string> outputFiles;    // -o, the n-th for the n-th URL
  bool includeHeaders = false;             // -i
  bool headOnly = false;                   // -I
  std::optional<std::string> proxy;        // -x
  bool noProxy = false;                    // --noproxy "*"
  std::optional<UserPassword> serverUser;  // -u
  std::optional<UserPassword> proxyUser;   // --proxy-user
  bool insecure = false;                   // -k
  std::optional<std::string> caCertFile;   // --cacert
  std::optional<double> maxTimeSeconds;    // -m, the whole transaction; 0 means no limit
  int traceLevel = kQuietTraceLevel;       // -v, --trace
  bool silent = false;                     // -s
  bool failOnHttpError = false;            // -f
  bool showVersion = false;                // --version
  bool showHelp = false;                   // -h, --help

  // The method sent: -X, else HEAD for -I, PUT for -T, POST for -d, else GET.
  Transaction effectiveMethod() const;
  bool hasBody() const { return !data.empty() || uploadFile.has_value(); }
  // The -H lines as the component takes extra headers: each line ends in CRLF.
  std::string requestHeaders() const;
  // The -o file of the n-th URL; "" when its body goes to standard output
  // (no -o for it, or "-o -").
  std::string outputFileFor(std::size_t urlIndex) const;
  // The limit of a whole transaction, when -m sets one.
  std::optional<double> transactionLimitSeconds() const;
  // The component's own time-out beside it: -m rounded up to whole seconds,
  // none for -m 0 (the component would take 0 as "time out at once").
  std::optional<long> componentTimeoutSeconds() const;
};

struct ParseResult {
  Options options;
  std::string error;  // what is wrong with the command line; "" when nothing
  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name.
ParseResult parseCommandLine(const std::vector<std::string>& arguments);

// The option summary printed for -h and --help (and, on standard error, when
// vexlink runs without arguments).
const char* usageText();

}  // namespace vexlink_cli
