#include "app/Hooks.h"

#include <memory>

#include "app/AliasSetup.h"
#include "app/Synchronizer.h"
#include "login/SessionFiles.h"

namespace app {

menu::StartupHooks programHooks(login::LoginContext& ctx) {
  menu::StartupHooks h;
  h.setUpAlias = [&ctx] { configureAlias(ctx.engine, ctx.tables); };
  // The indicator is set before the close request is written: a failed
  // write still restarts the companion at the end.
  auto sinc = std::make_shared<Synchronizer>(ctx.engine);
  h.lookForCompanion = [sinc] { return sinc->lookFor(); };
  h.companionFound = [sinc] { return sinc->wasFound(); };
  h.restartCompanion = [sinc] { sinc->relaunch(); };
  h.readIdleLimit = [&ctx] { return login::idleLimitMinutes(ctx); };
  h.checkSession = [&ctx](int limit) { return login::verifySession(ctx, limit); };
  h.writeHeartbeat = [&ctx] { login::writeLastActivity(ctx.engine, ctx.clock); };
  return h;
}

}  // namespace app
