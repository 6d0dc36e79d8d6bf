#include "os/UserId.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>

#include <vector>

namespace os {

namespace {

// The name in the (rare) case that the token cannot be read; letters and
// digits only, as it ends up inside other names.
std::string userName() {
  wchar_t name[257];
  DWORD n = 257;
  std::string out;
  if (GetUserNameW(name, &n))
    for (DWORD i = 0; i + 1 < n; ++i)
      if ((name[i] >= L'a' && name[i] <= L'z') || (name[i] >= L'A' && name[i] <= L'Z') || (name[i] >= L'0' && name[i] <= L'9'))
        out += char(name[i]);
  return out.empty() ? "usuario" : out;
}

// The SID of a process's user as text; "" when it cannot be read.
std::string sidOfProcess(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> buf(size);
  std::string out;
  if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
    char* text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return out;
}

}  // namespace

// The SID (S-1-5-21-...) and not the name: two domains may have users of
// the same name on one terminal server.
std::string userId() {
  const std::string sid = sidOfProcess(GetCurrentProcess());
  return sid.empty() ? userName() : sid;
}

bool peerIsThisUser(std::intptr_t descriptor, bool weAreServer, std::string* who) {
  HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
  ULONG pid = 0;
  const BOOL ok = weAreServer ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid);
  std::string sid;
  if (ok) {
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      sid = sidOfProcess(process);
      CloseHandle(process);
    }
  }
  if (who) *who = sid.empty() ? "usuário desconhecido" : sid;
  const std::string mine = sidOfProcess(GetCurrentProcess());
  return !sid.empty() && sid == mine;
}

}  // namespace os
