// vexlink: the command-line host of the component. Fetches each URL in turn
// with the options of common HTTP command-line clients (run it without
// arguments for the list).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "client/Entry.h"
#include "tools/vexlink/ExitStatus.h"
#include "tools/vexlink/Options.h"
#include "tools/vexlink/Run.h"

namespace {

void printVersion() { std::printf("%s\n", vantrel::Vexlink::kVersionText); }

}  // namespace

int main(int argc, char** argv) {
  using namespace vexlink_cli;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::fputs(usageText(), stderr);
    return kExitUsage;
  }
  const ParseResult parsed = parseCommandLine(arguments);
  if (!parsed.ok()) {
    std::fprintf(stderr, "vexlink: %s\nusage: vexlink [options] URL... (run vexlink alone to list the options)\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.showVersion) {
    printVersion();
    return kExitSuccess;
  }
  try {
    return runTransfers(parsed.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexlink: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vexlink: the component failed unexpectedly\n");
  }
  return kExitFailure;
}
