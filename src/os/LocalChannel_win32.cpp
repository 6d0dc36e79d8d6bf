#include "os/LocalChannel.h"

namespace os {

// Named pipes live in the system's own name space: no folder to keep private,
// nothing left behind by a program that died.
std::string channelPath(const std::string& base, std::string*) { return base; }

ChannelHolder channelHolder(const std::string&, std::string*) { return ChannelHolder::None; }

bool removeAbandonedChannel(const std::string&, std::string*) { return true; }

}  // namespace os
