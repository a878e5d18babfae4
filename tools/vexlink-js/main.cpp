// vexlink-js: runs script files in the component's JavaScript engine.
#include <iostream>
#include <string>

#include "ScriptHost.h"

int main(int argc, char** argv) {
  ScriptHostOptions options;
  std::string error;
  if (!parseScriptHostOptions(argc, argv, options, error)) {
    std::cerr << "vexlink-js: " << error << "\n"
              << "usage: vexlink-js [--flavor NAME] [--now \"YYYY-MM-DD HH:MM:SS\"] [--debugger] FILE...\n"
              << "       vexlink-js [--flavor NAME] [--now TIME] --pac FILE URL...\n";
    return 2;
  }
  return runScriptFiles(options);
}
