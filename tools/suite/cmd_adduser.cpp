// relcp-suite adduser: a user in the suite's Usuarios, as the suite's user
// administration writes one.
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "login/Credentials.h"
#include "login/Usuarios.h"
#include "os/CommandLine.h"
#include "os/MessageText.h"
#include "store/Engine.h"
#include "suite/Commands.h"

namespace suite {

namespace {


int usageError(const QString& text) {
  std::fprintf(stderr, "relcp-suite adduser: %s\nuso: %s\n", text.toLocal8Bit().constData(), kUsageAddUser);
  return 2;
}

}  // namespace

// Returns 2 when the arguments are unusable, before the suite is touched, 1 when opening the suite
// or adding the user throws, and 0 once the user is added.
int cmdAddUser(const QStringList& args) {
  os::CommandLine p;
  p.addSuite();
  p.add("sem-direito");
  if (!p.parse(args)) return usageError(p.error());
  const QStringList pos = p.positional();
  if (pos.size() < 2) return usageError("informe o nome e a senha");
  // A name with spaces has to be quoted: ANA MARIA x arrives as three arguments and is refused at
  // x, rather than taking MARIA as the password.
  if (pos.size() > 2) return usageError("argumento a mais: " + pos[2]);

  const QString dir = p.suiteDir();
  try {
    // Checked before the engine is constructed, so a mistyped folder never reaches it.
    if (!QFileInfo(dir).isDir()) throw login::UserRefused("pasta da suíte não encontrada: " + QDir::toNativeSeparators(dir).toStdString());
    store::Engine engine(QFileInfo(dir).absoluteFilePath());
    // The flag is negated: without --sem-direito the user gets the right to this module.
    login::addUser(engine, pos[0], pos[1], !p.isSet("sem-direito"));
    std::printf("Usuário %s incluído%s\n", login::upperCase(pos[0]).toLocal8Bit().constData(),
                p.isSet("sem-direito") ? " (sem direito a este módulo)" : "");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relcp-suite adduser: %s\n", os::userMessage(e).toUtf8().constData());
    return 1;
  }
}

}  // namespace suite
