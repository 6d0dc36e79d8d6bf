#include "app/Synchronizer.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "os/MessageText.h"
#include "os/QtFile.h"
#include "os/Process.h"
#include "os/TopLevelWindow.h"

namespace app {

void PedeFechamentoSincr(store::Engine& engine) {
  const QString path = engine.suitePath(kCloseRequestFile);
  // The synchroniser may read the file at any moment: it sees the old one or the new one, never half.
  QString why;
  if (os::writeSuiteFile(path, QByteArray(kCloseRequestLine), &why)) return;
  throw std::runtime_error(
      os::cannotWrite("o pedido de fechamento do sincronizador " + QDir::toNativeSeparators(path), why).toStdString());
}

bool findSynchronizer(store::Engine& engine, bool* wasFound) {
  if (wasFound) *wasFound = false;
  if (!os::topLevelWindowExists(kSynchronizerClass)) return false;
  if (wasFound) *wasFound = true;
  PedeFechamentoSincr(engine);
  return true;
}

void restartSynchronizer(store::Engine& engine) noexcept {
  try {
    const QString program = engine.suitePath(kSynchronizerProgram);
    if (!QFileInfo(program).isFile()) return;
    (void)os::startDetached(program);
  } catch (...) {
    // Two names differing only in case, say: the synchroniser is simply not started.
  }
}

bool Synchronizer::lookFor() { return findSynchronizer(engine_, &wasFound_); }

void Synchronizer::relaunch() noexcept {
  if (wasFound_) restartSynchronizer(engine_);
}

}  // namespace app
