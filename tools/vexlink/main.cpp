// vexlink: the command-line host of the component.
#include <cstdio>
#include <cstring>

#include "client/Entry.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      const unsigned int v = VexlinkHttpVersion();
      std::printf("%u.0.0.%u\n", vantrel::Vexlink::versionMajor(v), vantrel::Vexlink::versionBuild(v));
      return 0;
    }
  }
  std::fprintf(stderr, "usage: vexlink [options] URL...\n");
  return 2;
}
