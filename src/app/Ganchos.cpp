#include "app/Ganchos.h"

#include <memory>

#include "app/ConfiguraAlias.h"
#include "app/Sincronizador.h"
#include "login/ArquivosSessao.h"

namespace app {

menu::StartupHooks ganchosDoPrograma(login::ContextoLogin& ctx) {
  menu::StartupHooks h;
  h.configuraAlias = [&ctx] { ConfiguraAlias(ctx.engine, ctx.tables); };
  // Set before the close request is written: a failed write still restarts it at the end.
  auto achou = std::make_shared<bool>(false);
  h.procuraSincronizador = [&ctx, achou] {
    *achou = false;
    return ProcuraSincronizador(ctx.engine, achou.get());
  };
  h.companheiroEncontrado = [achou] { return *achou; };
  h.reiniciaSincronizador = [&ctx] { ReiniciaSincronizador(ctx.engine); };
  h.leLimiteOcioso = [&ctx] { return login::LeLimiteOcioso(ctx); };
  h.verificaSessao = [&ctx](int limite) { return login::VerificaSessao(ctx, limite); };
  h.escreveUltimaAtividade = [&ctx] { login::EscreveUltimaAtividade(ctx.engine, ctx.clock); };
  return h;
}

}  // namespace app
