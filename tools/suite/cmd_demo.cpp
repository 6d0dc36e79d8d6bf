// relcp-suite demo: a complete suite folder with the tables of a small
// pharmacy over about two years around today, deterministic for a seed.
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>

#include "data/DemoSuite.h"
#include "login/Usuarios.h"
#include "platform/calendar/Calendar.h"
#include "platform/os/Mensagens.h"
#include "platform/report/StockLayouts.h"
#include "platform/store/Engine.h"
#include "suite/Commands.h"

namespace suite {

namespace {

constexpr const char* kUsuarioDemo = "DEMO";
constexpr const char* kSenhaDemo = "demo";

struct Options {
  QString dir;
  data::DemoOptions demo;
};

bool parse(const QStringList& args, Options& o, QString& err) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&](QString& out) {
      if (i + 1 >= args.size()) {
        err = QString("falta o valor de %1").arg(os::recorte(a));
        return false;
      }
      out = args[++i];
      return true;
    };
    QString v;
    if (a == "--seed") {
      if (!value(v)) return false;
      bool ok = false;
      o.demo.seed = v.toUInt(&ok);
      if (!ok) return err = "semente inválida: " + v, false;
    } else if (a == "--instalments") {
      if (!value(v)) return false;
      bool ok = false;
      o.demo.instalments = v.toLongLong(&ok);
      if (!ok || o.demo.instalments < 1 || o.demo.instalments > 50000000) return err = "número de parcelas inválido: " + v, false;
    } else if (a == "--today") {
      if (!value(v)) return false;
      o.demo.today = calendar::parseDdMmYyyy(v).value_or(QDate());
      if (!o.demo.today.isValid()) return err = "data inválida: " + v + " (use DD/MM/AAAA)", false;
    } else if (a == "--bypass") {
      o.demo.bypass = true;
    } else if (a.startsWith("--")) {
      return err = "opção desconhecida: " + a, false;
    } else if (o.dir.isEmpty()) {
      o.dir = a;
    } else {
      return err = "argumento a mais: " + a, false;
    }
  }
  if (o.dir.isEmpty()) return err = "informe a pasta da suíte", false;
  return true;
}

}  // namespace

int cmdDemo(const QStringList& args) {
  Options o;
  QString err;
  if (!parse(args, o, err)) {
    std::fprintf(stderr,
                 "relcp-suite demo: %s\nuso: relcp-suite demo PASTA [--seed N] [--instalments N] [--today DD/MM/AAAA] "
                 "[--bypass]\n",
                 err.toLocal8Bit().constData());
    return 2;
  }
  try {
    if (!QDir().mkpath(o.dir)) throw std::runtime_error("não foi possível criar a pasta " + o.dir.toStdString());
    const QString dir = QFileInfo(o.dir).absoluteFilePath();
    store::Engine engine(dir);
    const data::DemoCounts counts = data::makeDemoSuite(engine, o.demo);
    report::installStockLayouts(engine.suitePath("rpt"));
    // Users to log in with: one with the right to this module, one without.
    login::AdicionaUsuario(engine, kUsuarioDemo, kSenhaDemo, true);
    login::AdicionaUsuario(engine, "VISITA", "visita", false);
    std::printf("Suíte de demonstração criada em %s\n  %zu contas, %zu parcelas, %zu transferências (semente %u)\n%s\n",
                QDir::toNativeSeparators(dir).toLocal8Bit().constData(), counts.contas, counts.parcelas,
                counts.transfers, unsigned(o.demo.seed),
                o.demo.bypass ? "  login dispensado (SaltaRelF.db)" : "  login: usuário DEMO, senha demo");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relcp-suite demo: %s\n", os::mensagemDe(e).toUtf8().constData());
    return 1;
  }
}

}  // namespace suite
