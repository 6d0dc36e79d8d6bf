// relcp-suite demo: a complete suite folder with the tables of a small
// pharmacy over about two years around today, deterministic for a seed.
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

#include "store/SuitePaths.h"
#include "demo/DemoSuite.h"
#include "login/Usuarios.h"
#include "calendar/Calendar.h"
#include "os/CommandLine.h"
#include "os/MessageText.h"
#include "reports/StockLayouts.h"
#include "store/Engine.h"
#include "suite/Commands.h"

namespace suite {

namespace {

constexpr const char* kDemoUser = "DEMO";
constexpr const char* kDemoPassword = "demo";

struct Options {
  QString dir;
  demo::DemoOptions demo;
};

bool parse(const QStringList& args, Options& o, QString& err) {
  os::CommandLine cl;
  cl.add("seed", "N");
  cl.add("instalments", "N");
  cl.add("today", "DD/MM/AAAA");
  cl.add("bypass");
  if (!cl.parse(args)) return err = cl.error(), false;
  if (cl.isSet("seed")) {
    bool ok = false;
    o.demo.seed = cl.value("seed").toUInt(&ok);
    if (!ok) return err = "semente inválida: " + os::clipEcho(cl.value("seed")), false;
  }
  if (cl.isSet("instalments")) {
    bool ok = false;
    o.demo.instalments = cl.value("instalments").toLongLong(&ok);
    if (!ok || o.demo.instalments < 1 || o.demo.instalments > 50000000)
      return err = "número de parcelas inválido: " + os::clipEcho(cl.value("instalments")), false;
  }
  if (cl.isSet("today")) {
    o.demo.today = calendar::parseDdMmYyyy(cl.value("today")).value_or(QDate());
    if (!o.demo.today.isValid()) return err = "data inválida: " + os::clipEcho(cl.value("today")) + " (use DD/MM/AAAA)", false;
  }
  o.demo.bypass = cl.isSet("bypass");
  const QStringList pos = cl.positional();
  if (pos.isEmpty()) return err = "informe a pasta da suíte", false;
  if (pos.size() > 1) return err = "argumento a mais: " + pos[1], false;
  o.dir = pos[0];
  return true;
}

}  // namespace

int cmdDemo(const QStringList& args) {
  Options o;
  QString err;
  if (!parse(args, o, err)) {
    std::fprintf(stderr, "relcp-suite demo: %s\nuso: %s\n", err.toLocal8Bit().constData(), kUsageDemo);
    return 2;
  }
  // A suite is only ever made in a new or empty folder: the one named may be
  // the real suite's, and what is in it (users, tables) is not ours to replace.
  const QFileInfo target(o.dir);
  if (target.exists() || target.isSymLink()) {
    const bool emptyDir =
        target.isDir() && QDir(o.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    if (!emptyDir) {
      std::fprintf(stderr,
                   "relcp-suite demo: %s já existe e não é uma pasta vazia; nada foi alterado. "
                   "Informe uma pasta nova ou vazia.\n",
                   QDir::toNativeSeparators(target.absoluteFilePath()).toLocal8Bit().constData());
      return 1;
    }
  }
  try {
    if (!QDir().mkpath(o.dir)) throw std::runtime_error("não foi possível criar a pasta " + o.dir.toStdString());
    const QString dir = QFileInfo(o.dir).absoluteFilePath();
    store::Engine engine(dir);
    const demo::DemoCounts counts = demo::makeDemoSuite(engine, o.demo);
    reports::installStockLayouts(engine.suitePath(store::kReportFolder));
    // Users to log in with: one with the right to this module, one without.
    login::addUser(engine, kDemoUser, kDemoPassword, true);
    login::addUser(engine, "VISITA", "visita", false);
    std::printf("Suíte de demonstração criada em %s\n  %zu contas, %zu parcelas, %zu transferências (semente %u)\n%s\n",
                QDir::toNativeSeparators(dir).toLocal8Bit().constData(), counts.payables, counts.instalments,
                counts.transfers, unsigned(o.demo.seed),
                o.demo.bypass ? "  login dispensado (SaltaRelF.db)" : "  login: usuário DEMO, senha demo");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relcp-suite demo: %s\n", os::userMessage(e).toUtf8().constData());
    return 1;
  }
}

}  // namespace suite
