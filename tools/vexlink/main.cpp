// vexlink: the command-line host of the component. Fetches each URL in turn
// with the options of common HTTP command-line clients (vexlink --help lists
// them).
#include <openssl/crypto.h>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "client/Entry.h"
#include "tools/vexlink/ExitStatus.h"
#include "tools/vexlink/Options.h"
#include "tools/vexlink/Run.h"

namespace {

// The component's version, then the versions of the libraries loaded with
// it (those it runs on, not those it was built against).
void printVersion() {
  std::printf("%s\n", vantrel::Vexlink::kVersionText);
  std::printf("OpenSSL/%s zlib/%s\n", OpenSSL_version(OPENSSL_VERSION_STRING), zlibVersion());
}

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
    std::fprintf(stderr, "vexlink: %s\nusage: vexlink [options] URL... (vexlink --help lists the options)\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options.showHelp) {
    std::fputs(usageText(), stdout);
    return kExitSuccess;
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
