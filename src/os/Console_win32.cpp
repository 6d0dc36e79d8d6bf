/*
 * Reads the arguments as wide text and writes messages by one of two routes: wide characters to a
 * real console, untouched UTF-8 bytes to a file or pipe.
 */
#include "os/Console.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace os {

std::vector<std::filesystem::path> argumentPaths(int argc, char** argv) {
  std::vector<std::filesystem::path> out;
  int n = 0;
  if (wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) out.emplace_back(w[i]);
    LocalFree(w);
    return out;
  }
  // Reached only when the wide command line could not be split.
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void binaryStdout() {
  // Text already buffered must leave under the old mode, before the switch.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

// To the console as wide text when `which` is one; redirected, the bytes as
// they are, UTF-8 like the program's other output.
void printTo(DWORD which, std::FILE* stream, const std::string& utf8) {
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  // GetConsoleMode fails on a file or pipe, which sends redirected output to fwrite below.
  if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    // One wide unit per byte is always enough: "é" takes two bytes and one unit.
    std::wstring w(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), int(w.size()));
    DWORD put;
    if (n > 0 && WriteConsoleW(h, w.data(), DWORD(n), &put, nullptr)) return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}

}  // namespace

void printError(const std::string& utf8) { printTo(STD_ERROR_HANDLE, stderr, utf8 + "\n"); }

void printOut(const std::string& utf8) { printTo(STD_OUTPUT_HANDLE, stdout, utf8); }

}  // namespace os
