// vexlink: the command-line host of the component.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("3.0.0.278");
      return 0;
    }
  }
  std::fprintf(stderr, "usage: vexlink [options] URL...\n");
  return 2;
}
