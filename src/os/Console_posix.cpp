/*
 * Serves the console functions on POSIX, where arguments and streams already carry plain bytes:
 * texts pass through unconverted and binaryStdout() has nothing to switch.
 */
#include "os/Console.h"

#include <unistd.h>

#include <cstdio>

namespace os {

std::vector<std::filesystem::path> argumentPaths(int argc, char** argv) {
  std::vector<std::filesystem::path> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

void binaryStdout() {}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void printError(const std::string& utf8) {
  std::fputs(utf8.c_str(), stderr);
  std::fputc('\n', stderr);
}

void printOut(const std::string& utf8) {
  std::fputs(utf8.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace os
