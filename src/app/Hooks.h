// The start-up steps of the real program, each a piece of the shell or of
// the login, put into the window's start-up sequence.
#pragma once

#include "login/Login.h"
#include "menu/Startup.h"

namespace app {

// Alias set-up, the companion synchroniser, idle limit, hand-over check
// and the heartbeat file.
menu::StartupHooks programHooks(login::LoginContext& ctx);

}  // namespace app
