#include "app/Ganchos.h"

#include "login/ArquivosSessao.h"

namespace app {

menu::StartupHooks ganchosDoPrograma(login::ContextoLogin& ctx) {
  menu::StartupHooks h;
  h.leLimiteOcioso = [&ctx] { return login::LeLimiteOcioso(ctx); };
  h.verificaSessao = [&ctx](int limite) { return login::VerificaSessao(ctx, limite); };
  h.escreveUltimaAtividade = [&ctx] { login::EscreveUltimaAtividade(ctx.engine, ctx.clock); };
  return h;
}

}  // namespace app
