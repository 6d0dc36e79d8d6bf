#include "app/Ganchos.h"

#include <memory>

#include "app/ConfiguraAlias.h"
#include "app/Sincronizador.h"
#include "login/ArquivosSessao.h"

namespace app {

menu::StartupHooks ganchosDoPrograma(login::ContextoLogin& ctx) {
  menu::StartupHooks h;
  h.configuraAlias = [&ctx] { ConfiguraAlias(ctx.engine, ctx.tables); };
  // The indicator is set before the close request is written: a failed
  // write still restarts the companion at the end.
  auto sinc = std::make_shared<Sincronizador>(ctx.engine);
  h.procuraSincronizador = [sinc] { return sinc->procura(); };
  h.companheiroEncontrado = [sinc] { return sinc->encontrado(); };
  h.reiniciaSincronizador = [sinc] { sinc->reinicia(); };
  h.leLimiteOcioso = [&ctx] { return login::LeLimiteOcioso(ctx); };
  h.verificaSessao = [&ctx](int limite) { return login::VerificaSessao(ctx, limite); };
  h.escreveUltimaAtividade = [&ctx] { login::EscreveUltimaAtividade(ctx.engine, ctx.clock); };
  return h;
}

}  // namespace app
