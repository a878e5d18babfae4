// Parses vexlink's command line: short options that may be grouped ("-sf")
// or carry their value attached ("-XPUT"), a few long ones, "--" before URLs
// that begin with '-', and the checks that make a command line consistent.
#include "tools/vexlink/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vexlink_cli {

namespace {

// -m beyond this is taken as a mistake, not as "wait for ever".
constexpr double kMaxTimeoutSeconds = 1e9;

constexpr const char* kShortFlags = "iIkvsf";
constexpr const char* kShortWithValue = "XHdToxum";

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
    for (index_ = 0; index_ < args_.size() && error_.empty(); ++index_) {
      const std::string& arg = args_[index_];
      if (endOfOptions_ || arg.empty() || arg[0] != '-') {
        addUrl(arg);
      } else if (arg == "--") {
        endOfOptions_ = true;
      } else if (arg.compare(0, 2, "--") == 0) {
        longOption(arg);
      } else {
        shortGroup(arg);
      }
    }
    if (error_.empty()) checkConsistency();
    ParseResult result;
    result.options = std::move(options_);
    result.error = std::move(error_);
    return result;
  }

 private:
  void fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }

  // The value of an option: the rest of its argument, else the next argument.
  bool takeValue(const std::string& option, const std::string& attached, std::string* value) {
    if (!attached.empty()) {
      *value = attached;
      return true;
    }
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
        if (takeValue(option, arg.substr(j + 1), &value)) shortValue(c, value);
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
      default:
        break;
    }
  }

  void shortValue(char c, const std::string& value) {
    switch (c) {
      case 'X':
        method(value);
        break;
      case 'H':
        header(value);
        break;
      case 'd':
        data(value);
        break;
      case 'T':
        upload(value);
        break;
      case 'o':
        output(value);
        break;
      case 'x':
        proxy(value);
        break;
      case 'u':
        userPassword("-u", value, &options_.serverUser);
        break;
      case 'm':
        timeout(value);
        break;
      default:
        break;
    }
  }

  void longOption(const std::string& arg) {
    std::string value;
    if (arg == "--noproxy") {
      options_.noProxy = true;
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
      fail("an empty URL was given");
    } else if (containsControlOrSpace(url)) {
      fail("bad URL " + quoted(url) + ": blanks and control characters must be percent-encoded");
    } else {
      options_.urls.push_back(url);
    }
  }

  void method(const std::string& value) {
    Transaction transaction;
    if (!transactionForName(value, &transaction)) {
      fail("option -X: unknown method " + quoted(value) + " (known: " + knownMethodList() + ")");
      return;
    }
    options_.method = transaction;
  }

  void header(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      fail("option -H: " + quoted(line) + " is not of the form \"Name: value\"");
      return;
    }
    for (std::size_t i = 0; i < colon; ++i) {
      if (!isTokenChar(line[i])) {
        fail("option -H: bad header name " + quoted(line.substr(0, colon)));
        return;
      }
    }
    if (line.find_first_of("\r\n") != std::string::npos) {
      fail("option -H: a header value cannot contain a line break");
      return;
    }
    options_.headerLines.push_back(line);
  }

  void data(const std::string& value) {
    DataArgument argument;
    if (!value.empty() && value[0] == '@') {
      argument.fromFile = true;
      argument.text = value.substr(1);
      if (argument.text.empty()) {
        fail("option -d: '@' must be followed by a file name (or '-' for standard input)");
        return;
      }
    } else {
      argument.text = value;
    }
    options_.data.push_back(std::move(argument));
  }

  void upload(const std::string& value) {
    if (options_.uploadFile) {
      fail("option -T: given twice (one file is sent to every URL)");
      return;
    }
    options_.uploadFile = value;
  }

  void output(const std::string& value) { options_.outputFiles.push_back(value); }

  void proxy(const std::string& value) {
    if (value.empty() || containsControlOrSpace(value)) {
      fail("option -x: bad proxy " + quoted(value) + " (expected HOST:PORT)");
      return;
    }
    options_.proxy = value;
  }

  void userPassword(const std::string& option, const std::string& value, std::optional<UserPassword>* out) {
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

  void timeout(const std::string& value) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds < 0 ||
        seconds > kMaxTimeoutSeconds || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.')) {
      fail("option -m: " + quoted(value) + " is not a number of seconds");
      return;
    }
    options_.timeoutSeconds = static_cast<long>(std::ceil(seconds));
  }

  void traceLevel(const std::string& value) {
    char* end = nullptr;
    const long level = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || level < kQuietTraceLevel || level > kHighestTraceLevel) {
      fail("option --trace: the level is a number from 1 to 4, not " + quoted(value));
      return;
    }
    options_.traceLevel = static_cast<int>(level);
  }

  void checkConsistency() {
    if (options_.showVersion) return;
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

  const std::vector<std::string>& args_;
  std::size_t index_ = 0;
  bool endOfOptions_ = false;
  Options options_;
  std::string error_;
};

}  // namespace

Transaction Options::effectiveMethod() const {
  using Http = vantrel::Vexlink::Http;
  if (method) return *method;
  if (headOnly) return Http::HEAD;
  if (uploadFile) return Http::PUT;
  if (!data.empty()) return Http::POST;
  return Http::GET;
}

std::string Options::requestHeaders() const {
  std::string text;
  for (const std::string& line : headerLines) text += line + "\r\n";
  return text;
}

std::string Options::outputFileFor(std::size_t urlIndex) const {
  return urlIndex < outputFiles.size() ? outputFiles[urlIndex] : std::string();
}

ParseResult parseCommandLine(const std::vector<std::string>& arguments) { return Parser(arguments).run(); }

const char* usageText() {
  return "usage: vexlink [options] URL...\n"
         "Runs one request per URL, in order, on one connection where the server keeps it open,\n"
         "and prints each response body to standard output.\n"
         "  -X METHOD             HEAD, GET, POST, OPTIONS, PUT, DELETE, TRACE, PROPFIND,\n"
         "                        PROPPATCH, MKCOL, COPY, MOVE, LOCK or UNLOCK\n"
         "  -H \"Name: value\"      add a request header (repeatable)\n"
         "  -d TEXT, -d @FILE     send TEXT, or the bytes of FILE unchanged (@- reads standard\n"
         "                        input), as the body; POST unless -X; several -d join with '&'\n"
         "  -T FILE               send FILE as the body (- reads standard input); PUT unless -X\n"
         "  -o FILE               write the body to FILE (the n-th -o for the n-th URL); headers\n"
         "                        asked for with -i or -I still go to standard output\n"
         "  -i                    print the status line and headers before the body\n"
         "  -I                    send HEAD and print the status line and headers\n"
         "  -x HOST:PORT          send the requests through this proxy\n"
         "  --noproxy             use no proxy at all\n"
         "  -u USER:PASSWORD      answer the server's authentication challenges\n"
         "  --proxy-user USER:PASSWORD\n"
         "                        answer the proxy's authentication challenges\n"
         "  -k                    accept a certificate whose chain fails verification (one that\n"
         "                        names another host is still refused)\n"
         "  --cacert FILE         trust the CA certificates in FILE\n"
         "  -m SECONDS            give up when the server sends nothing for this long\n"
         "  -v                    copy the component's trace (level 3) to standard error\n"
         "  --trace LEVEL         the same at LEVEL: 1 nothing, 2 errors, 3 activity, 4 all\n"
         "  -s                    silent: no progress bar and no error messages\n"
         "  -f                    print no body and exit 22 when the server answers 400 or more\n"
         "  --version             print the component's version\n"
         "Exit status: 0 when every request got a response; 22 for -f; 2 for a bad command\n"
         "line; 2 to 8 for the component's errors 601 to 607 (1 + code - 600); 1 otherwise.\n";
}

}  // namespace vexlink_cli
