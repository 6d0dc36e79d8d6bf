// The start-up sequence of the main window and its closing, without widgets.
// Alias set-up, the companion program, the idle limit, the session hand-over
// and the heartbeat file are separate pieces of the shell: each is a hook
// here, and a hook left empty skips its step.
//
// Thread-safety: none; the window's thread only.
#pragma once

#include <QString>
#include <functional>

#include "data/Form1Tables.h"
#include "os/Clock.h"
#include "os/MessageSink.h"
#include "store/Engine.h"

namespace menu {

struct StartupHooks {
  std::function<void()> setUpAlias;           // step 1
  std::function<bool()> lookForCompanion;     // step 2: true when the companion runs (and was asked to close)
  std::function<int()> readIdleLimit;            // step 3: minutes
  std::function<bool(int)> checkSession;        // step 4: true when the hand-over is accepted
  std::function<void()> writeHeartbeat;   // heartbeat file (step 5 and the timer)
  std::function<void()> restartCompanion;    // at closing, when step 2 found the companion
  // Whether step 2 found the companion, even when asking it to close then
  // failed (the hook threw before it could answer); unset: its answer.
  std::function<bool()> companionFound;
};

class Startup {
 public:
  Startup(store::Engine& engine, os::MessageSink& messages, StartupHooks hooks = {});

  enum class StartState { NotStarted, Menu, Login };

  // FormActivate: runs the sequence the first time only; later calls return
  // the state reached then. Never throws: errors go to the error box.
  StartState runSteps();

  StartState startState() const { return startState_; }
  bool companionFound() const { return companionFound_; }
  int idleLimit() const { return idleLimit_; }
  // False when the heartbeat write of step 5 failed: the period panel then
  // stays at its design place for the rest of the run.
  bool movePeriodPanel() const { return movePeriodPanel_; }
  bool bypassMarkerPresent() const;

  // Timer1Timer: the heartbeat, switched off for good after a write error.
  // Returns false once the timer is to stay off.
  bool heartbeatTick();

  // FormClose: the companion restarts when step 2 found it, then FechaTabelas.
  void shutDown(data::Form1Tables& tables);

  StartupHooks& hooks() { return hooks_; }

 private:
  store::Engine& engine_;
  os::MessageSink& messages_;
  StartupHooks hooks_;
  StartState startState_ = StartState::NotStarted;
  bool companionFound_ = false;
  int idleLimit_ = 5;
  bool movePeriodPanel_ = false;
};

// Closes Parcelas, ContasPR and FormasPg, in this order; closed ones stay closed.
void FechaTabelas(data::Form1Tables& tables);

}  // namespace menu
