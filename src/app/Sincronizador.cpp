#include "app/Sincronizador.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "os/ArquivoInteiro.h"
#include "os/Process.h"
#include "os/TopLevelWindow.h"

namespace app {

void PedeFechamentoSincr(store::Engine& engine) {
  const QString path = engine.suitePath(kPedidoFechamento);
  // The synchroniser may read the file at any moment: it sees the old one or the new one, never half.
  QString erro;
  if (os::gravaInteiro(path, QByteArray(kLinhaPedido), &erro)) return;
  throw std::runtime_error(QString("Não foi possível gravar o pedido de fechamento do sincronizador %1: %2")
                               .arg(QDir::toNativeSeparators(path), erro)
                               .toStdString());
}

bool ProcuraSincronizador(store::Engine& engine, bool* encontrado) {
  if (encontrado) *encontrado = false;
  if (!os::topLevelWindowExists(kClasseSincronizador)) return false;
  if (encontrado) *encontrado = true;
  PedeFechamentoSincr(engine);
  return true;
}

void ReiniciaSincronizador(store::Engine& engine) noexcept {
  try {
    const QString programa = engine.suitePath(kProgramaSincronizador);
    if (!QFileInfo(programa).isFile()) return;
    (void)os::startDetached(programa);
  } catch (...) {
    // Two names differing only in case, say: the synchroniser is simply not started.
  }
}

bool Sincronizador::procura() { return ProcuraSincronizador(engine_, &encontrado_); }

void Sincronizador::reinicia() noexcept {
  if (encontrado_) ReiniciaSincronizador(engine_);
}

}  // namespace app
