// Who runs this program, as text fit for a name private to the user (a local
// socket, a temporary file): the uid on POSIX, the user's SID on Windows.
#pragma once

#include <string>

namespace os {

std::string userId();

}  // namespace os
