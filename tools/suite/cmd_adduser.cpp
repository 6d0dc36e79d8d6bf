// relcp-suite adduser: a user in the suite's Usuarios, as the suite's user
// administration writes one.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "login/Credenciais.h"
#include "login/Usuarios.h"
#include "platform/os/Mensagens.h"
#include "platform/store/Engine.h"
#include "suite/Commands.h"

namespace suite {

namespace {

constexpr const char* kUso = "uso: relcp-suite adduser [--suite PASTA] NOME SENHA [--sem-direito]\n";

int erroDeUso(const QString& text) {
  std::fprintf(stderr, "relcp-suite adduser: %s\n%s", text.toLocal8Bit().constData(), kUso);
  return 2;
}

}  // namespace

int cmdAddUser(const QStringList& args) {
  QCommandLineParser p;
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption suiteOpt("suite", "pasta da suíte", "PASTA");
  const QCommandLineOption semDireito("sem-direito", "sem o direito a este módulo");
  p.addOption(suiteOpt);
  p.addOption(semDireito);
  if (!p.parse(QStringList{"adduser"} + args)) return erroDeUso(p.errorText());
  const QStringList pos = p.positionalArguments();
  if (pos.size() < 2) return erroDeUso("informe o nome e a senha");
  if (pos.size() > 2) return erroDeUso("argumento a mais: " + pos[2]);

  const QString dir = p.isSet(suiteOpt) ? p.value(suiteOpt) : store::defaultSuiteDir({});
  try {
    if (!QFileInfo(dir).isDir()) throw login::UsuarioRecusado("pasta da suíte não encontrada: " + QDir::toNativeSeparators(dir).toStdString());
    store::Engine engine(QFileInfo(dir).absoluteFilePath());
    login::AdicionaUsuario(engine, pos[0], pos[1], !p.isSet(semDireito));
    std::printf("Usuário %s incluído%s\n", login::maiusculas(pos[0]).toLocal8Bit().constData(),
                p.isSet(semDireito) ? " (sem direito a este módulo)" : "");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relcp-suite adduser: %s\n", os::mensagemDe(e).toUtf8().constData());
    return 1;
  }
}

}  // namespace suite
