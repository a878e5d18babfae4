// The script host's own global functions (print) and the run of script files
// in one engine, so that globals persist from file to file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptHostOptions {
  std::string flavour = "javascript";
  std::string now;  // "YYYY-MM-DD HH:MM:SS", local time, or with "Z" for UTC
  bool debugger = false;
  std::vector<std::string> files;
  // --pac FILE URL...: the auto-config answer of FILE for each URL.
  std::string pacFile;
  std::vector<std::string> pacUrls;
};

// Parses the command line; false with a message in `error`.
bool parseScriptHostOptions(int argc, char** argv, ScriptHostOptions& options, std::string& error);
// The time --now names, in milliseconds since 1970 (UTC); false when the
// text is not such a time.
bool parseNowOption(const std::string& text, double& milliseconds);
// The flavour code of a name ("javascript", "jscript", "ecmascript",
// "korrath", any case); 0 for none of them.
uint32_t flavourCodeOf(const std::string& name);
// Runs the files (or the auto-config script for the URLs); answers the exit
// status: 0 all ran to their end, 1 a compile or run-time error, 2 a file
// could not be read.
int runScriptFiles(const ScriptHostOptions& options);
// One line of proxies for an auto-config answer's list: entries joined by
// "; ", "DIRECT" for a direct entry.
std::string proxyListLine(const std::vector<std::string>& list);
