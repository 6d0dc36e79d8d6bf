#include "login/Login.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include "login/ArquivosSessao.h"
#include "login/Credenciais.h"
#include "login/RegistroAcesso.h"
#include "calendar/Calendar.h"
#include "os/Mensagens.h"

namespace login {

namespace {

// Closes a table when the scope ends, whatever happened.
struct Fecha {
  store::Table& t;
  ~Fecha() {
    try {
      t.close();
    } catch (const std::exception&) {
    }
  }
};

bool acha(store::Table& usuarios, const QString& chave) { return usuarios.findKey({chave.left(60)}); }

int segundosDoDia(double diaOuHora) {
  const double frac = diaOuHora - std::floor(diaOuHora);
  return int(std::llround(frac * 86400.0)) % 86400;
}

}  // namespace

QString mensagemNaoAutorizado(const QString& nome) { return "Usuário " + nome + " não autorizado"; }

ResultadoLogin ValidaLogin(ContextoLogin& ctx, const QString& nome, const QString& senha,
                           const std::function<void()>& entra) {
  ResultadoLogin r;
  store::Table& usuarios = ctx.tables.Usuarios;
  try {
    Fecha fecha{usuarios};
    RegistroAcesso log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.pastaDoPrograma);
    log.prepara();

    if (nome.isEmpty()) {
      ctx.messages.message(QString::fromUtf8(kMensagemSemNome));
      r.foco = Foco::Nome;
      return r;
    }
    usuarios.open();
    const QString usuario = maiusculas(nome).left(60);
    const QString chave = Embaralha(maiusculas(nome)).left(60);
    if (!acha(usuarios, chave)) {
      ctx.messages.message(mensagemNaoAutorizado(nome));
      r.foco = Foco::Nome;
      return r;
    }
    // The whole scramble against 20 stored letters: more than ten characters never match.
    if (usuarios.asString("Senha").left(20) != Embaralha(maiusculas(senha))) {
      ctx.messages.message(QString::fromUtf8(kMensagemSenha));
      r.foco = Foco::Senha;
      return r;
    }
    const QString acesso = usuarios.asString("Acesso").left(50);
    usuarios.close();
    if (!TemDireitoAoModulo(acesso, usuario)) {
      ctx.messages.message(mensagemNaoAutorizado(nome));
      r.foco = Foco::Nome;
      return r;
    }

    ctx.tables.Parsist2.open();
    ctx.tables.Parsist.open();
    if (entra) entra();
    r.entrou = true;
    EscreveLogon(ctx.engine, ctx.clock, chave, usuario);
    EscreveUltimaAtividade(ctx.engine, ctx.clock);
    if (log.ligado()) log.registra(usuario);
    r.completo = true;
  } catch (const std::exception& e) {
    ctx.messages.error(os::mensagemDe(e));
  }
  return r;
}

int LeLimiteOcioso(ContextoLogin& ctx) {
  store::Table& t = ctx.tables.Parsist2;
  t.open();
  Fecha fecha{t};
  const QString texto = t.asString("Op109");
  if (texto.isEmpty()) return 5;
  bool ok = false;
  const int v = texto.trimmed().toInt(&ok);
  return ok ? v : 5;
}

bool RevalidaSessao(ContextoLogin& ctx, const QString& chave, const QString& nome) {
  RegistroAcesso log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.pastaDoPrograma);
  log.prepara();
  if (chave.isEmpty()) return false;
  store::Table& usuarios = ctx.tables.Usuarios;
  Fecha fecha{usuarios};
  usuarios.open();
  const QString usuario = maiusculas(nome).left(60);
  if (!acha(usuarios, chave)) return false;
  const QString acesso = usuarios.asString("Acesso").left(50);
  usuarios.close();
  if (!TemDireitoAoModulo(acesso, usuario)) return false;
  if (log.ligado()) log.registra(usuario);
  return true;
}

bool VerificaSessao(ContextoLogin& ctx, int limiteMinutos) {
  const QString logon = ctx.engine.suitePath(kArquivoLogon);
  const QString ultativ = ctx.engine.suitePath(kArquivoUltAtiv);
  if (!QFileInfo::exists(logon)) return false;
  auto apagaAmbos = [&] {
    QFile::remove(logon);
    QFile::remove(ultativ);
  };
  const store::DateFormat& fmt = ctx.engine.dateFormat();
  auto data = [&](const QString& texto) {
    const auto d = fmt.parseDate(texto);
    if (!d) throw ErroDeArquivo(QString("'%1' não é uma data válida").arg(texto).toStdString());
    return *d;
  };
  auto hora = [&](const QString& texto) {
    const auto h = fmt.parseTime(texto);
    if (!h) throw ErroDeArquivo(QString("'%1' não é uma hora válida").arg(texto).toStdString());
    return segundosDoDia(*h);
  };

  const Logon l = leLogon(logon);
  const double dataLogon = data(l.data);
  int ultima = hora(l.hora);
  if (dataLogon != calendar::dayNumber(ctx.clock.today())) {
    apagaAmbos();
    return false;
  }
  if (QFileInfo::exists(ultativ)) {
    const UltimaAtividade u = leUltimaAtividade(ultativ);
    data(u.data);  // must convert; not compared
    ultima = hora(u.hora);
  }
  // "00:mm:00" cannot hold a negative limit; 60 and more are longer timeouts.
  if (limiteMinutos < 0)
    throw ErroDeArquivo(("'00" + QString(fmt.timeSeparator) + QString::number(limiteMinutos).rightJustified(2, '0') +
                         QString(fmt.timeSeparator) + "00' não é uma hora válida")
                            .toStdString());
  const qint64 agora = ctx.clock.now().time().msecsSinceStartOfDay() / 1000;
  const qint64 maisCedo = agora - qint64(limiteMinutos) * 60;  // negative: reaches back past midnight
  if (ultima >= maisCedo) return RevalidaSessao(ctx, l.chave, l.nome);
  apagaAmbos();
  return false;
}

}  // namespace login
