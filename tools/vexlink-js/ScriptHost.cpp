// The script host: one JavaScript engine with the language's globals and a
// native print, evaluating files in order; errors are reported with the file
// and the line (counted from 1).
#include "ScriptHost.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "proxy/AutoConfig.h"
#include "script/core/Engine.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/Platform.h"

namespace {

double gFixedNow = 0;
double fixedClock() { return gFixedNow; }

// print(...): the arguments' string forms, one blank between, a line feed.
void hostPrint(sCallContext* c) {
  std::string line;
  for (int32_t i = 0; i < jsArgumentCount(c); i++) {
    if (i) line += ' ';
    line += jsToString(c, jsArgument(c, i)).toNarrow(systemEncoder());
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

const sNativeMember kHostMembers[] = {
    {"print", 1, 0x20, hostPrint},
    {nullptr, 0, 0, nullptr},
};

class HostGlobals : public sDispatcher {
 public:
  HostGlobals() {
    addClassName(u"ScriptHost");
    addTable(0, kHostMembers);
  }
};

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  text = all.str();
  return true;
}

}  // namespace

uint32_t flavourCodeOf(const std::string& name) {
  const std::string n = lower(name);
  if (n == "javascript") return kFlavourMozi;
  if (n == "jscript") return kFlavourMicr;
  if (n == "ecmascript") return kFlavourEcma;
  if (n == "korrath") return kFlavourKrth;
  return 0;
}

bool parseNowOption(const std::string& text, double& milliseconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char zone = 0;
  int used = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n%c", &year, &month, &day, &hour, &minute, &second, &used,
                      &zone);
  if (n < 6) return false;
  bool utc = n == 7 && zone == 'Z' && text.size() == static_cast<size_t>(used) + 1;
  if (n == 7 && !utc) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  const time_t seconds = utc ? timegm(&fields) : std::mktime(&fields);
  if (seconds == static_cast<time_t>(-1) && !(utc && year == 1969)) return false;
  milliseconds = static_cast<double>(seconds) * 1000.0;
  return true;
}

bool parseScriptHostOptions(int argc, char** argv, ScriptHostOptions& options, std::string& error) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--flavor") {
      if (!value(options.flavour)) return false;
      if (!flavourCodeOf(options.flavour)) {
        error = "unknown flavor " + options.flavour;
        return false;
      }
    } else if (arg == "--now") {
      if (!value(options.now)) return false;
      double ms = 0;
      if (!parseNowOption(options.now, ms)) {
        error = "--now takes \"YYYY-MM-DD HH:MM:SS\" (a trailing Z for UTC)";
        return false;
      }
    } else if (arg == "--debugger") {
      options.debugger = true;
    } else if (arg == "--pac") {
      if (!value(options.pacFile)) return false;
      while (i + 1 < argc) options.pacUrls.push_back(argv[++i]);
      if (options.pacUrls.empty()) {
        error = "--pac needs a script file and at least one URL";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.files.empty() && options.pacFile.empty()) {
    error = "no script file given";
    return false;
  }
  return true;
}

std::string proxyListLine(const std::vector<std::string>& list) {
  std::string line;
  for (size_t i = 0; i < list.size(); i++) {
    if (i) line += "; ";
    line += list[i].empty() ? "DIRECT" : list[i];
  }
  return line;
}

namespace {

void reportError(const std::string& file, const sErrorInfo& error) {
  std::fflush(stdout);
  std::cerr << "vexlink-js: " << file << ":" << (error.line + 1) << ": error " << error.code << ": "
            << error.message.toNarrow(systemEncoder()) << "\n";
}

int runFiles(const ScriptHostOptions& options, vantrel::Vexlink::AutoConfigEngine& autoConfig) {
  sRunEngine* engine = autoConfig.engine();
  if (!autoConfig.prepare(-1)) {
    reportError("globals", engine->getError());
    return 1;
  }
  for (const std::string& file : options.files) {
    std::string bytes;
    if (!readFile(file, bytes)) {
      std::cerr << "vexlink-js: cannot read " << file << "\n";
      return 2;
    }
    sUniString text(bytes.data(), static_cast<int32_t>(bytes.size()), systemEncoder());
    sXValue result;
    if (!engine->evaluate(text, result, -1, 0, nullptr)) {
      reportError(file, engine->getError());
      return 1;
    }
  }
  return 0;
}

int runPac(const ScriptHostOptions& options, vantrel::Vexlink::AutoConfigEngine& autoConfig) {
  std::string script;
  if (!readFile(options.pacFile, script)) {
    std::cerr << "vexlink-js: cannot read " << options.pacFile << "\n";
    return 2;
  }
  for (const std::string& url : options.pacUrls) {
    const std::string answer = autoConfig.findProxy(script, url, vantrel::Vexlink::hostOfUrl(url));
    std::cout << proxyListLine(vantrel::Vexlink::parseProxyAnswer(answer)) << "\n";
  }
  return 0;
}

}  // namespace

int runScriptFiles(const ScriptHostOptions& options) {
  if (!options.now.empty()) {
    parseNowOption(options.now, gFixedNow);
    platformSetClock(fixedClock);
  }
  // The host's functions intern their names: the library runs first.
  if (!sInitialize(nullptr, 0)) {
    std::cerr << "vexlink-js: the script engine could not start\n";
    return 1;
  }
  int status = 1;
  {
    HostGlobals host;
    vantrel::Vexlink::AutoConfigEngine autoConfig(&host, options.debugger ? kEngineDebuggerObject : 0);
    if (sRunEngine* engine = autoConfig.engine()) {
      engine->setFlavourCode(flavourCodeOf(options.flavour));
      status = options.pacFile.empty() ? runFiles(options, autoConfig) : runPac(options, autoConfig);
    } else {
      std::cerr << "vexlink-js: no engine\n";
    }
    std::fflush(stdout);
    std::cout.flush();
  }
  sTerminate();
  return status;
}
