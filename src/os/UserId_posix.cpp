/*
 * Gives the process's real uid as decimal text, and asks the kernel whose uid is behind a
 * connected local socket: SO_PEERCRED on Linux, getpeereid elsewhere.
 */
#include "os/UserId.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace os {

std::string userId() { return std::to_string(static_cast<unsigned long long>(::getuid())); }

bool peerIsThisUser(std::intptr_t descriptor, bool, std::string* who) {
  const int fd = int(descriptor);
  if (fd < 0) return false;
  uid_t peer;
#if defined(SO_PEERCRED) && defined(__linux__)
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // A short answer counts as failure: uid bytes left unfilled in the zeroed cred could read as 0,
  // root.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    if (who) *who = "usuário desconhecido";
    return false;
  }
  peer = cred.uid;
#else
  gid_t group;
  if (::getpeereid(fd, &peer, &group) != 0) {
    if (who) *who = "usuário desconhecido";
    return false;
  }
#endif
  // Filled on a match too, so only the return value tells a stranger.
  if (who) *who = "uid " + std::to_string(static_cast<unsigned long long>(peer));
  // The effective user: the one whose files and sockets this process makes.
  return peer == ::geteuid();
}

}  // namespace os
