// Parses vexlink's command line: short options that may be grouped ("-sf")
// or carry their value attached ("-XPUT"), the long names common clients give
// them ("--request PUT"), "--" before URLs that begin with '-', and the checks
// that make a command line consistent.
#include "tools/vexlink/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vexlink_cli {

namespace {

// -m beyond this is taken as a mistake, not as "wait for ever".
constexpr double kMaxTimeoutSeconds = 1e9;

constexpr const char* kShortFlags = "iIkvsfh";
constexpr const char* kShortWithValue = "XHdToxum";

// The long names of the short options, spelt as common clients spell them;
// each takes its value from the next argument when the short one takes one.
struct LongName {
  const char* name;
  char shortOption;
};

constexpr LongName kLongNames[] = {
    {"--request", 'X'},  {"--header", 'H'},  {"--data", 'd'},   {"--upload-file", 'T'}, {"--output", 'o'},
    {"--include", 'i'},  {"--head", 'I'},    {"--proxy", 'x'},  {"--user", 'u'},        {"--insecure", 'k'},
    {"--max-time", 'm'}, {"--verbose", 'v'}, {"--silent", 's'}, {"--fail", 'f'},        {"--help", 'h'},
};

// "--noproxy *" turns every proxy off; a host list is not taken (see noProxy).
constexpr const char* kEveryHost = "*";

// "-o -" sends the body to standard output.
constexpr const char* kStandardOutput = "-";

// Without the cast, bytes from 0x80 on would be negative where char is signed and count as control
// characters; as it is, UTF-8 text passes.
bool isControlOrSpace(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7f;
}

bool containsControlOrSpace(const std::string& text) {
  for (char c : text) {
    if (isControlOrSpace(c)) return true;
  }
  return false;
}

// A header name is an RFC 9110 token.
bool isTokenChar(char c) {
  if (isControlOrSpace(c) || static_cast<unsigned char>(c) >= 0x80) return false;
  return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : args_(arguments) {}

  ParseResult run() {
    // Stops at the first error, so for "-q --bogus" only -q is reported.
    for (index_ = 0; index_ < args_.size() && error_.empty(); ++index_) {
      const std::string& arg = args_[index_];
      // Options and URLs may be mixed in any order. An empty argument is sent to addUrl too, which
      // refuses it.
      if (endOfOptions_ || arg.empty() || arg[0] != '-') {
        addUrl(arg);
      } else if (arg == "--") {
        // Must be tested before the "--" prefix below, which it would match as well. After it
        // everything is a URL, even a second "--".
        endOfOptions_ = true;
      } else if (arg.compare(0, 2, "--") == 0) {
        longOption(arg);
      } else {
        shortGroup(arg);
      }
    }
    // Runs after the last argument because the order is free: in "-o a URL" the URL count is not
    // known yet when -o is read.
    if (error_.empty()) checkConsistency();
    ParseResult result;
    // On an error the options hold whatever was read before it, so the error has to be looked at
    // first.
    result.options = std::move(options_);
    result.error = std::move(error_);
    return result;
  }

 private:
  void fail(const std::string& message) {
    // The first message wins; later calls change nothing.
    if (error_.empty()) error_ = message;
  }

  // The value of an option: the rest of its argument, else the next argument.
  bool takeValue(const std::string& option, const std::string& attached, std::string* value) {
    // An empty attached text means that nothing was attached. Long options pass "" for this
    // reason, so their value is always the next argument and "--trace=3" is an unknown option.
    if (!attached.empty()) {
      *value = attached;
      return true;
    }
    // The next argument is taken whatever it looks like: "-o -s" names a file "-s" and does not
    // turn on silent mode.
    if (index_ + 1 >= args_.size()) {
      fail("option " + option + ": requires a value");
      return false;
    }
    *value = args_[++index_];
    return true;
  }

  void shortGroup(const std::string& arg) {
    if (arg.size() == 1) {
      fail("option '-' is unknown (a URL that begins with '-' goes after \"--\")");
      return;
    }
    for (std::size_t j = 1; j < arg.size() && error_.empty(); ++j) {
      const char c = arg[j];
      const std::string option = std::string("-") + c;
      if (std::strchr(kShortFlags, c) != nullptr) {
        shortFlag(c);
      } else if (std::strchr(kShortWithValue, c) != nullptr) {
        std::string value;
        if (takeValue(option, arg.substr(j + 1), &value)) shortValue(option, c, value);
        return;
      } else {
        fail("option " + option + ": is unknown");
      }
    }
  }

  void shortFlag(char c) {
    switch (c) {
      case 'i':
        options_.includeHeaders = true;
        break;
      case 'I':
        options_.headOnly = true;
        break;
      case 'k':
        options_.insecure = true;
        break;
      case 'v':
        options_.traceLevel = kVerboseTraceLevel;
        break;
      case 's':
        options_.silent = true;
        break;
      case 'f':
        options_.failOnHttpError = true;
        break;
      case 'h':
        options_.showHelp = true;
        break;
      default:
        break;
    }
  }

  // The option as it was typed (short or long) names it in messages.
  void shortValue(const std::string& option, char c, const std::string& value) {
    switch (c) {
      case 'X':
        method(option, value);
        break;
      case 'H':
        header(option, value);
        break;
      case 'd':
        data(option, value);
        break;
      case 'T':
        upload(option, value);
        break;
      case 'o':
        output(value);
        break;
      case 'x':
        proxy(option, value);
        break;
      case 'u':
        userPassword(option, value, &options_.serverUser);
        break;
      case 'm':
        maxTime(option, value);
        break;
      default:
        break;
    }
  }

  // A long name of a short option: true when arg is one.
  bool longNameOfShort(const std::string& arg) {
    for (const LongName& entry : kLongNames) {
      if (arg != entry.name) continue;
      std::string value;
      if (std::strchr(kShortFlags, entry.shortOption) != nullptr) {
        shortFlag(entry.shortOption);
      } else if (takeValue(arg, "", &value)) {
        shortValue(arg, entry.shortOption, value);
      }
      return true;
    }
    return false;
  }

  void longOption(const std::string& arg) {
    std::string value;
    if (longNameOfShort(arg)) return;
    if (arg == "--noproxy") {
      if (takeValue(arg, "", &value)) noProxy(value);
    } else if (arg == "--version") {
      options_.showVersion = true;
    } else if (arg == "--proxy-user") {
      if (takeValue(arg, "", &value)) userPassword(arg, value, &options_.proxyUser);
    } else if (arg == "--cacert") {
      if (takeValue(arg, "", &value)) caCert(value);
    } else if (arg == "--trace") {
      if (takeValue(arg, "", &value)) traceLevel(value);
    } else {
      fail("option " + arg + ": is unknown");
    }
  }

  void addUrl(const std::string& url) {
    if (url.empty()) {
      // Typical for a shell variable that is unset but quoted.
      fail("an empty URL was given");
    } else if (containsControlOrSpace(url)) {
      fail("bad URL " + quoted(url) + ": blanks and control characters must be percent-encoded");
    } else {
      options_.urls.push_back(url);
    }
  }

  void method(const std::string& option, const std::string& value) {
    Transaction transaction;
    if (!transactionForName(value, &transaction)) {
      fail("option " + option + ": unknown method " + quoted(value) + " (known: " + knownMethodList() + ")");
      return;
    }
    options_.method = transaction;
  }

  void header(const std::string& option, const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      fail("option " + option + ": " + quoted(line) + " is not of the form \"Name: value\"");
      return;
    }
    for (std::size_t i = 0; i < colon; ++i) {
      if (!isTokenChar(line[i])) {
        fail("option " + option + ": bad header name " + quoted(line.substr(0, colon)));
        return;
      }
    }
    if (line.find_first_of("\r\n") != std::string::npos) {
      fail("option " + option + ": a header value cannot contain a line break");
      return;
    }
    options_.headerLines.push_back(line);
  }

  void data(const std::string& option, const std::string& value) {
    DataArgument argument;
    if (!value.empty() && value[0] == '@') {
      argument.fromFile = true;
      argument.text = value.substr(1);
      if (argument.text.empty()) {
        fail("option " + option + ": '@' must be followed by a file name (or '-' for standard input)");
        return;
      }
    } else {
      argument.text = value;
    }
    options_.data.push_back(std::move(argument));
  }

  void upload(const std::string& option, const std::string& value) {
    if (options_.uploadFile) {
      fail("option " + option + ": given twice (one file is sent to every URL)");
      return;
    }
    options_.uploadFile = value;
  }

  // Paired with URLs by count, not by place on the command line; see outputFileFor.
  void output(const std::string& value) { options_.outputFiles.push_back(value); }

  void proxy(const std::string& option, const std::string& value) {
    if (value.empty() || containsControlOrSpace(value)) {
      fail("option " + option + ": bad proxy " + quoted(value) + " (expected HOST:PORT)");
      return;
    }
    options_.proxy = value;
  }

  void userPassword(const std::string& option, const std::string& value, std::optional<UserPassword>* out) {
    // Splits at the first colon, so "alice:a:b" is user "alice" with password "a:b". Either side
    // may be empty.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) {
      fail("option " + option + ": expected USER:PASSWORD");
      return;
    }
    *out = UserPassword{value.substr(0, colon), value.substr(colon + 1)};
  }

  void caCert(const std::string& value) {
    if (value.empty()) {
      fail("option --cacert: requires a file name");
      return;
    }
    options_.caCertFile = value;
  }

  // The component reads no per-host bypass list from its object, only from
  // the Internet settings, so a curl-style host list would be ignored in
  // silence: it is refused instead.
  void noProxy(const std::string& value) {
    if (value != kEveryHost) {
      fail("option --noproxy: only '*' (no proxy for any host) is taken, not " + quoted(value) +
           "; per-host bypasses come from the Internet settings (their ProxyOverride list)");
      return;
    }
    options_.noProxy = true;
  }

  void maxTime(const std::string& option, const std::string& value) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0 ||
        seconds > kMaxTimeoutSeconds || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.')) {
      fail("option " + option + ": " + quoted(value) + " is not a number of seconds");
      return;
    }
    options_.maxTimeSeconds = seconds;
  }

  void traceLevel(const std::string& value) {
    char* end = nullptr;
    const long level = std::strtol(value.c_str(), &end, 10);
    // No errno check is needed: on overflow strtol returns the largest or smallest long, which the
    // range test refuses.
    if (value.empty() || *end != '\0' || level < kQuietTraceLevel || level > kHighestTraceLevel) {
      fail("option --trace: the level is a number from 1 to 4, not " + quoted(value));
      return;
    }
    options_.traceLevel = static_cast<int>(level);
  }

  void checkConsistency() {
    if (options_.showVersion || options_.showHelp) return;
    if (options_.urls.empty()) {
      fail("no URL given");
    } else if (!options_.data.empty() && options_.uploadFile) {
      fail("-d and -T cannot be used together");
    } else if (options_.headOnly && options_.hasBody()) {
      fail("-I cannot be used with -d or -T");
    } else if (options_.headOnly && options_.method && *options_.method != Http::HEAD) {
      fail(std::string("-I cannot be used with -X ") + transactionName(*options_.method));
    } else if (options_.hasBody() && !transactionCarriesBody(options_.effectiveMethod())) {
      fail(std::string(transactionName(options_.effectiveMethod())) + " sends no request body: -d and -T need one of " +
           bodyMethodList());
    } else if (options_.outputFiles.size() > options_.urls.size()) {
      fail("more -o options than URLs");
    }
  }

  using Http = vantrel::Vexlink::Http;

  // A reference, so the argument list must outlive the parser.
  const std::vector<std::string>& args_;
  std::size_t index_ = 0;
  bool endOfOptions_ = false;
  Options options_;
  std::string error_;
};

}  // namespace

// -X wins over what the other options imply, so "-X POST -T file" sends POST. The order below
// matters less after checkConsistency, which has already refused -I with a body and -d with -T.
Transaction Options::effectiveMethod() const {
  using Http = vantrel::Vexlink::Http;
  if (method) return *method;
  if (headOnly) return Http::HEAD;
  if (uploadFile) return Http::PUT;
  if (!data.empty()) return Http::POST;
  return Http::GET;
}

// Keeps the order and any duplicates of -H, and ends every line, the last included, with CR LF.
// Without -H the result is empty.
std::string Options::requestHeaders() const {
  std::string text;
  for (const std::string& line : headerLines) text += line + "\r\n";
  return text;
}

std::string Options::outputFileFor(std::size_t urlIndex) const {
  if (urlIndex >= outputFiles.size() || outputFiles[urlIndex] == kStandardOutput) return std::string();
  return outputFiles[urlIndex];
}

std::optional<double> Options::transactionLimitSeconds() const {
  if (!maxTimeSeconds || *maxTimeSeconds == 0) return std::nullopt;
  return maxTimeSeconds;
}

std::optional<long> Options::componentTimeoutSeconds() const {
  const std::optional<double> limit = transactionLimitSeconds();
  if (!limit) return std::nullopt;
  return static_cast<long>(std::ceil(*limit));
}

// The temporary Parser lives until the end of this statement, so its reference to the arguments
// stays valid throughout.
ParseResult parseCommandLine(const std::vector<std::string>& arguments) { return Parser(arguments).run(); }

const char* usageText() {
  return "usage: vexlink [options] URL...\n"
         "Runs one request per URL, in order, on one connection where the server keeps it open,\n"
         "and prints each response body to standard output.\n"
         "  -X, --request METHOD  HEAD, GET, POST, OPTIONS, PUT, DELETE, TRACE, PROPFIND,\n"
         "                        PROPPATCH, MKCOL, COPY, MOVE, LOCK or UNLOCK\n"
         "  -H, --header \"Name: value\"\n"
         "                        add a request header (repeatable)\n"
         "  -d, --data TEXT       send TEXT as the body, or with @FILE the bytes of FILE unchanged\n"
         "                        (@- reads standard input); POST unless -X; several -d join with '&'\n"
         "  -T, --upload-file FILE\n"
         "                        send FILE as the body (- reads standard input); PUT unless -X\n"
         "  -o, --output FILE     write the body to FILE (the n-th -o for the n-th URL; - is\n"
         "                        standard output); headers asked for with -i or -I still go to\n"
         "                        standard output\n"
         "  -i, --include         print the status line and headers before the body\n"
         "  -I, --head            send HEAD and print the status line and headers\n"
         "  -x, --proxy HOST:PORT\n"
         "                        send the requests through this proxy\n"
         "  --noproxy '*'         use no proxy at all (per-host bypasses come from the Internet\n"
         "                        settings)\n"
         "  -u, --user USER:PASSWORD\n"
         "                        answer the server's authentication challenges\n"
         "  --proxy-user USER:PASSWORD\n"
         "                        answer the proxy's authentication challenges\n"
         "  -k, --insecure        accept a certificate whose chain fails verification (one that\n"
         "                        names another host is still refused)\n"
         "  --cacert FILE         trust the CA certificates in FILE\n"
         "  -m, --max-time SECONDS\n"
         "                        end each transaction that takes longer (fractions count; 0 is\n"
         "                        no limit)\n"
         "  -v, --verbose         copy the component's trace (level 3) to standard error\n"
         "  --trace LEVEL         the same at LEVEL: 1 nothing, 2 errors, 3 activity, 4 all\n"
         "  -s, --silent          silent: no progress bar and no error messages\n"
         "  -f, --fail            print and save no body and exit 22 when the server answers 400\n"
         "                        or more\n"
         "  --version             print the component's version and the libraries it runs on\n"
         "  -h, --help            print this summary\n"
         "Exit status: 0 when every request got a response; 22 for -f; 2 for a bad command\n"
         "line; 2 to 8 for the component's errors 601 to 607 (1 + code - 600); 1 otherwise.\n";
}

}  // namespace vexlink_cli
