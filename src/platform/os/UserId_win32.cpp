#include "platform/os/UserId.h"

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

}  // namespace

// The SID (S-1-5-21-...) and not the name: two domains may have users of
// the same name on one terminal server.
std::string userId() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return userName();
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
  return out.empty() ? userName() : out;
}

}  // namespace os
