// Who runs this program, as text fit for a name private to the user (a local
// socket, a temporary file): the uid on POSIX, the user's SID on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace os {

std::string userId();

// Whether the process at the other end of a connected local socket (POSIX:
// its descriptor; Windows: the named pipe's handle) runs as this user. The
// system's own word about the peer, not what the peer says. `weAreServer`
// tells which end we hold (Windows asks for the other end's process by
// side). False when the peer cannot be told; `who` then or on a stranger
// gets the peer's user as text ("uid 65534", a SID), for messages.
bool peerIsThisUser(std::intptr_t descriptor, bool weAreServer, std::string* who = nullptr);

}  // namespace os
