// The address of a channel's socket (POSIX): one place that fills it, for
// the listening end, the calling end and the check of an abandoned socket.
#pragma once

#include <sys/un.h>

#include <cstring>
#include <string_view>

namespace os {

// Whether `caminho` fits a socket's address (with its final zero).
inline bool fitsInAddress(std::string_view caminho) { return caminho.size() < sizeof(sockaddr_un::sun_path); }

// False when `caminho` is empty or does not fit the address.
inline bool channelAddress(std::string_view caminho, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (caminho.empty() || !fitsInAddress(caminho)) return false;
  std::memcpy(addr.sun_path, caminho.data(), caminho.size());
  return true;
}

}  // namespace os
