/*
 * Starts, ends and awaits a child process running this same executable on Windows. start() builds
 * one quoted command line from UTF-8 arguments; in the child, runRoleIfAsked splits it again and
 * calls the role. A Child owns a process handle, which stays open after wait() until the
 * destructor closes it.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "helpers/ChildProcess.h"

namespace testutil {

namespace {

std::wstring wide(const std::string& s) {
  // UTF-8 text never needs more UTF-16 units than it has bytes, so this size is enough; the resize
  // below cuts it to what was written.
  std::wstring w(s.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), int(w.size()));
  w.resize(size_t(n > 0 ? n : 0));
  return w;
}

std::string narrow(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring quote(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      // Two backslashes before a quote become five: four read back as two, and the fifth escapes
      // the quote.
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    out.push_back(c);
    slashes = 0;
  }
  // Doubled because the closing quote follows: a single final backslash would escape it.
  out.append(slashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

HANDLE native(long long id) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(id)); }

}  // namespace

Child Child::start(const std::string& role, const std::vector<std::string>& args) {
  wchar_t self[32768];
  const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  if (n == 0 || n >= 32768) throw std::runtime_error("GetModuleFileNameW");
  std::wstring cmd = quote(self) + L" --papel " + quote(wide(role));
  for (const auto& a : args) cmd += L" " + quote(wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, so it gets cmd's own buffer, not a constant.
  if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("CreateProcessW");
  CloseHandle(pi.hThread);
  Child c;
  c.id_ = reinterpret_cast<intptr_t>(pi.hProcess);
  return c;
}

Child::Child(Child&& o) noexcept : id_(o.id_), done_(o.done_), status_(o.status_) { o.id_ = -1; }

Child::~Child() {
  if (id_ < 0) return;
  if (!done_) {
    kill();
    wait();
  }
  CloseHandle(native(id_));
}

void Child::kill() {
  // The same status the POSIX wait() gives for SIGKILL, 128 + 9.
  if (id_ >= 0 && !done_) TerminateProcess(native(id_), 137);
}

int Child::wait() {
  if (done_ || id_ < 0) return status_;
  WaitForSingleObject(native(id_), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(native(id_), &code);
  done_ = true;
  status_ = int(code);
  return status_;
}

bool runRoleIfAsked(int, char**, int& status) {
  // Roles expect UTF-8, which main's argv need not be, so the arguments are taken from the wide
  // command line instead.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  if (args.size() < 3 || args[1] != "--papel") return false;
  const RoleFn* fn = detail::findRole(args[2]);
  if (!fn) {
    status = 99;
    return true;
  }
  status = (*fn)(std::vector<std::string>(args.begin() + 3, args.end()));
  return true;
}

}  // namespace testutil
