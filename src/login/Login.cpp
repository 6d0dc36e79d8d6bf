#include "login/Login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include "login/SessionFiles.h"
#include "login/Credentials.h"
#include "login/AccessLog.h"
#include "login/Usuarios.h"
#include "calendar/Calendar.h"
#include "os/MessageText.h"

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

QString notAuthorizedMessage(const QString& nome) { return "Usuário " + nome + " não autorizado"; }

LoginResult ValidaLogin(LoginContext& ctx, const QString& nome, const QString& senha,
                           const std::function<void()>& entra) {
  LoginResult r;
  store::Table& usuarios = ctx.tables.Usuarios;
  try {
    Fecha shutDown{usuarios};
    AccessLog log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.programFolder);
    log.prepareLog();

    if (nome.isEmpty()) {
      ctx.messages.message(QString::fromUtf8(kNoNameMessage));
      r.foco = Focus::Name;
      return r;
    }
    usuarios.open();
    const QString usuario = upperCase(nome).left(60);
    // Names count up to 30 characters: the scramble of a longer text differs
    // in every letter, so the name is cut before it is scrambled.
    const QString chave = Embaralha(upperCase(nome).left(kMaxName));
    if (!acha(usuarios, chave)) {
      ctx.messages.message(notAuthorizedMessage(nome));
      r.foco = Focus::Name;
      return r;
    }
    // The whole scramble against 20 stored letters: more than ten characters never match.
    if (usuarios.asString("Senha").left(20) != Embaralha(upperCase(senha))) {
      ctx.messages.message(QString::fromUtf8(kWrongPasswordMessage));
      r.foco = Focus::Password;
      return r;
    }
    const QString acesso = usuarios.asString("Acesso").left(50);
    usuarios.close();
    if (!hasModuleRight(acesso, usuario)) {
      ctx.messages.message(notAuthorizedMessage(nome));
      r.foco = Focus::Name;
      return r;
    }

    ctx.tables.Parsist2.open();
    ctx.tables.Parsist.open();
    if (entra) entra();
    r.entrou = true;
    writeLogon(ctx.engine, ctx.clock, chave, usuario);
    writeLastActivity(ctx.engine, ctx.clock);
    if (log.isOn()) log.addEntry(usuario);
    r.completo = true;
  } catch (const std::exception& e) {
    ctx.messages.error(os::userMessage(e));
  }
  return r;
}

int idleLimitMinutes(LoginContext& ctx) {
  store::Table& t = ctx.tables.Parsist2;
  t.open();
  Fecha shutDown{t};
  const QString texto = t.asString("Op109");
  if (texto.isEmpty()) return 5;
  bool ok = false;
  const int v = texto.trimmed().toInt(&ok);
  return ok ? v : 5;
}

bool RevalidaSessao(LoginContext& ctx, const QString& chave, const QString& nome) {
  AccessLog log(ctx.engine, ctx.tables, ctx.clock, ctx.messages, ctx.programFolder);
  log.prepareLog();
  if (chave.isEmpty()) return false;
  store::Table& usuarios = ctx.tables.Usuarios;
  Fecha shutDown{usuarios};
  usuarios.open();
  const QString usuario = upperCase(nome).left(60);
  if (!acha(usuarios, chave)) return false;
  const QString acesso = usuarios.asString("Acesso").left(50);
  usuarios.close();
  if (!hasModuleRight(acesso, usuario)) return false;
  if (log.isOn()) log.addEntry(usuario);
  return true;
}

bool verifySession(LoginContext& ctx, int limiteMinutos) {
  const QString logon = ctx.engine.suitePath(kLogonFile);
  const QString ultativ = ctx.engine.suitePath(kLastActivityFile);
  if (!QFileInfo::exists(logon)) return false;
  auto apagaAmbos = [&] {
    QFile::remove(logon);
    QFile::remove(ultativ);
  };
  const store::DateFormat& fmt = ctx.engine.dateFormat();
  // The message names the file: the user must know which one to look at or remove.
  auto danificado = [](const QString& arquivo, const QString& texto, const char* oQue) {
    return SessionFileError(QString("O arquivo %1 está danificado: '%2' não é uma %3 válida.")
                                .arg(QDir::toNativeSeparators(arquivo), os::clipEcho(texto), QString::fromUtf8(oQue))
                                .toStdString());
  };
  auto data = [&](const QString& texto, const QString& arquivo) {
    const auto d = fmt.parseDate(texto);
    if (!d) throw danificado(arquivo, texto, "data");
    return *d;
  };
  auto hora = [&](const QString& texto, const QString& arquivo) {
    const auto h = fmt.parseTime(texto);
    if (!h) throw danificado(arquivo, texto, "hora");
    return segundosDoDia(*h);
  };

  const Logon l = readLogon(logon);
  const double dataLogon = data(l.data, logon);
  int ultima = hora(l.hora, logon);
  if (dataLogon != calendar::dayNumber(ctx.clock.today())) {
    apagaAmbos();
    return false;
  }
  if (QFileInfo::exists(ultativ)) {
    const LastActivity u = readLastActivity(ultativ);
    data(u.data, ultativ);  // must convert; not compared
    ultima = hora(u.hora, ultativ);
  }
  // "00:mm:00" cannot hold a negative limit; 60 and more are longer timeouts.
  if (limiteMinutos < 0)
    throw SessionFileError(("'00" + QString(fmt.timeSeparator) + QString::number(limiteMinutos).rightJustified(2, '0') +
                         QString(fmt.timeSeparator) + "00' não é uma hora válida")
                            .toStdString());
  const qint64 agora = ctx.clock.now().time().msecsSinceStartOfDay() / 1000;
  const qint64 maisCedo = agora - qint64(limiteMinutos) * 60;  // negative: reaches back past midnight
  if (ultima >= maisCedo) return RevalidaSessao(ctx, l.chave, l.nome);
  apagaAmbos();
  return false;
}

}  // namespace login
