/*
 * Runs the start-up hooks once, in a fixed order, and ends in the menu or at the login. One try
 * covers the hooks up to the session check, so a hook that throws skips those after it and leaves
 * the session unaccepted. The marker file opens the menu by itself, even then. What the run learns
 * about the companion is kept for shutDown.
 */
#include "menu/Startup.h"
#include "os/MessageText.h"
#include "store/SuitePaths.h"

#include <QFileInfo>
#include <exception>

namespace menu {

Startup::Startup(store::Engine& engine, os::MessageSink& messages, StartupHooks hooks)
    : engine_(engine), messages_(messages), hooks_(std::move(hooks)) {}

bool Startup::bypassMarkerPresent() const {
  try {
    return QFileInfo(engine_.suitePath(store::kNoLoginMarker)).isFile();
  } catch (const std::exception&) {
    return false;  // two names differing only in case: no marker we can trust
  }
}

Startup::StartState Startup::runSteps() {
  if (startState_ != StartState::NotStarted) return startState_;
  startState_ = StartState::Login;  // set first: a message box shown below must not start us again

  bool accepted = false;
  try {
    if (hooks_.setUpAlias) hooks_.setUpAlias();
    companionFound_ = false;
    if (hooks_.lookForCompanion) companionFound_ = hooks_.lookForCompanion();
    idleLimit_ = 5;
    if (hooks_.readIdleLimit) idleLimit_ = hooks_.readIdleLimit();
    if (hooks_.checkSession) accepted = hooks_.checkSession(idleLimit_);
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
    accepted = false;
  }
  // Outside the try, so it is also asked after lookForCompanion threw and left companionFound_
  // false.
  if (hooks_.companionFound) companionFound_ = hooks_.companionFound();

  if (bypassMarkerPresent() || accepted) {
    // Set before the heartbeat: a failed write is reported and leaves movePeriodPanel_ false, but
    // the menu still opens.
    startState_ = StartState::Menu;
    try {
      if (hooks_.writeHeartbeat) hooks_.writeHeartbeat();
      movePeriodPanel_ = true;
    } catch (const std::exception& e) {
      messages_.error(os::userMessage(e));
    }
  }
  return startState_;
}

bool Startup::heartbeatTick() {
  // With no hook there is nothing to fail, so the timer may go on.
  if (!hooks_.writeHeartbeat) return true;
  try {
    hooks_.writeHeartbeat();
    return true;
  } catch (const std::exception& e) {
    messages_.error(os::userMessage(e));
    return false;
  }
}

void Startup::shutDown(data::Form1Tables& tables) {
  if (companionFound_ && hooks_.restartCompanion) {
    try {
      hooks_.restartCompanion();
    } catch (const std::exception&) {
      // A companion that cannot be started is not reported.
    }
  }
  // Reached even when the companion's restart threw a standard exception, so the tables still get
  // closed.
  FechaTabelas(tables);
}

void FechaTabelas(data::Form1Tables& tables) {
  tables.Parcelas.close();
  tables.ContasPR.close();
  tables.FormasPg.close();
}

}  // namespace menu
