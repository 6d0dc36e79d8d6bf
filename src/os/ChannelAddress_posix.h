// The address of a channel's socket (POSIX): one place that fills it, for
// the listening end, the calling end and the check of an abandoned socket.
#pragma once

#include <sys/un.h>

#include <cstring>
#include <string_view>

namespace os {

// Whether `path` fits a socket's address (with its final zero).
inline bool fitsInAddress(std::string_view path) { return path.size() < sizeof(sockaddr_un::sun_path); }

// False when `path` is empty or does not fit the address.
inline bool channelAddress(std::string_view path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || !fitsInAddress(path)) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace os
