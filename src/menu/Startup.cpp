#include "menu/Startup.h"
#include "os/Mensagens.h"

#include <QFileInfo>
#include <exception>

namespace menu {

Startup::Startup(store::Engine& engine, os::MessageSink& messages, StartupHooks hooks)
    : engine_(engine), messages_(messages), hooks_(std::move(hooks)) {}

bool Startup::marcadorPresente() const {
  try {
    return QFileInfo(engine_.suitePath(kMarcadorSemLogin)).isFile();
  } catch (const std::exception&) {
    return false;  // two names differing only in case: no marker we can trust
  }
}

Startup::Estado Startup::executa() {
  if (estado_ != Estado::NaoIniciado) return estado_;
  estado_ = Estado::Login;  // set first: a message box shown below must not start us again

  bool aceito = false;
  try {
    if (hooks_.configuraAlias) hooks_.configuraAlias();
    companheiro_ = false;
    if (hooks_.procuraSincronizador) companheiro_ = hooks_.procuraSincronizador();
    limite_ = 5;
    if (hooks_.leLimiteOcioso) limite_ = hooks_.leLimiteOcioso();
    if (hooks_.verificaSessao) aceito = hooks_.verificaSessao(limite_);
  } catch (const std::exception& e) {
    messages_.error(os::mensagemDe(e));
    aceito = false;
  }
  if (hooks_.companheiroEncontrado) companheiro_ = hooks_.companheiroEncontrado();

  if (marcadorPresente() || aceito) {
    estado_ = Estado::Menu;
    try {
      if (hooks_.escreveUltimaAtividade) hooks_.escreveUltimaAtividade();
      movePainel_ = true;
    } catch (const std::exception& e) {
      messages_.error(os::mensagemDe(e));
    }
  }
  return estado_;
}

bool Startup::batimento() {
  if (!hooks_.escreveUltimaAtividade) return true;
  try {
    hooks_.escreveUltimaAtividade();
    return true;
  } catch (const std::exception& e) {
    messages_.error(os::mensagemDe(e));
    return false;
  }
}

void Startup::fecha(data::Form1Tables& tables) {
  if (companheiro_ && hooks_.reiniciaSincronizador) {
    try {
      hooks_.reiniciaSincronizador();
    } catch (const std::exception&) {
      // A companion that cannot be started is not reported.
    }
  }
  FechaTabelas(tables);
}

void FechaTabelas(data::Form1Tables& tables) {
  tables.Parcelas.close();
  tables.ContasPR.close();
  tables.FormasPg.close();
}

}  // namespace menu
