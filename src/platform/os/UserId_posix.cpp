#include "platform/os/UserId.h"

#include <unistd.h>

namespace os {

std::string userId() { return std::to_string(static_cast<unsigned long long>(::getuid())); }

}  // namespace os
