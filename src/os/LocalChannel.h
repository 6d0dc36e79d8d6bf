// Where the report viewer's channel lives: a name only this user can reach,
// and what may be done with whatever already holds it.
#pragma once

#include <string>

namespace os {

// The channel's full name for `base`. POSIX: a socket path inside the user's
// private folder, $XDG_RUNTIME_DIR when it is a folder of ours that only we
// can enter (0700), else <temp>/relcp-<uid>, made 0700 when absent and, when
// present, used only if it is a real folder (no link) of ours with mode 0700;
// when it is not (another user may have made it first), <home>/.relcp-viewer-<host>
// under the same rules.
// A base holding '/' is a path already and is taken as it is. Windows: the
// base itself (a named pipe, which the server opens for this user only).
// "" when no private folder can be had; `error` then says why (Portuguese,
// naming the folder).
std::string channelPath(const std::string& base, std::string* error);

enum class ChannelHolder {
  None,       // nothing holds the name
  OurSocket,  // a socket of this user (maybe left by a viewer that died)
  Other,      // any other file, a link, another user's socket: never removed
};
// What holds a channel's name now; for Other, `what` says what it is.
ChannelHolder channelHolder(const std::string& name, std::string* what = nullptr);

// Removes `name` only while it is a socket of this user that nobody listens
// on (a connection is refused outright: a busy listener only makes one wait).
// False, with the reason in `error`, when it is something else, is in use, or
// could not be removed; it is then left as it is.
bool removeAbandonedChannel(const std::string& name, std::string* error = nullptr);

}  // namespace os
