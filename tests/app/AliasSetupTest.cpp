// Alias set-up on real parameter tables written by our engine in a suite
// folder of its own; what it saves is read back by a second engine, as the
// next program on the workstation would.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "helpers/FileLimit.h"
#include "app/AliasSetup.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/Engine.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using px::Value;

Value text(const QString& s) { return Value::text(s.toStdString()); }

QString param(const store::ParamList& list, const QString& name) {
  for (const auto& [k, v] : list)
    if (k == name) return v;
  return "<nenhum>";
}

constexpr const char* kNetDir = "\\\\SERVIDOR\\ZEDUZIRI\\NET";

class AliasSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(central.isValid());
    QDir(dir.path()).mkpath("Dados");  // the suite's spelling; the alias says DADOS or Dados
    newProgram();
  }

  // A program starting on the suite as its configuration now is.
  void newProgram() {
    tables.reset();
    engine = std::make_unique<store::Engine>(dir.path());
    tables = std::make_unique<data::Form1Tables>(*engine);
    engine->session(data::kSessao2);  // the window makes it before the start-up runs
  }

  // Parsist with its OP57; PathCent with one record naming `dataDir` and kNetDir.
  void writeParams(Value op57, const QString& dataDir) {
    data::writeSuiteTable(*engine, *data::layoutOf("Parsist.DB"), {{op57, Value::integer(0), text("Drogaria")}});
    data::writeSuiteTable(*engine, *data::layoutOf("PathCent.DB"), {{text(dataDir), text(kNetDir)}});
  }
  void networkParams() { writeParams(Value::integer(1), central.path()); }

  // A table of the suite's layout written straight into `folder`.
  static void writeTableIn(const QString& folder, const char* file, const std::vector<std::vector<Value>>& recs) {
    const data::TableLayout* l = data::layoutOf(file);
    px::CreateOptions opt;
    opt.keyFieldCount = l->keyFields;
    px::PxTable::create(os::fsPath((folder + '/' + file)), l->fields, opt, recs);
  }

  // The message of the error the set-up ends with ("" when it ends well).
  QString configure() {
    try {
      app::configureAlias(*engine, *tables);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  store::Session& sessao2() { return engine->session(data::kSessao2); }
  QString driverNetDir(store::Engine& e) { return param(e.driverParams("PARADOX"), "NET DIR"); }

  QTemporaryDir dir;
  QTemporaryDir central;  // the network share
  std::unique_ptr<store::Engine> engine;
  std::unique_ptr<data::Form1Tables> tables;
};

TEST_F(AliasSetupTest, NetworkInstallationPointsTheAliasAtTheSharedFolderAndSavesIt) {
  networkParams();
  data::writeSuiteTable(*engine, *data::layoutOf("FormasPg.db"), {});
  writeTableIn(central.path(), "FormasPg.db", {{Value::integer(1), text("PIX"), Value::integer(1), Value::integer(0)}});
  tables->FormasPg.open();  // a table of Sessao2 open on the local folder
  const store::ParamList before = engine->aliasParams("NUVFDADOS");

  ASSERT_EQ(configure(), "");

  // Only the PATH line changed, in its place; the driver's other lines stay.
  store::ParamList expected = before;
  for (auto& [k, v] : expected)
    if (k == "PATH") v = central.path();
  EXPECT_EQ(engine->aliasParams("NUVFDADOS"), expected);
  EXPECT_EQ(sessao2().netFileDir(), kNetDir);
  const store::ParamList driver = engine->driverParams("PARADOX");
  EXPECT_EQ(param(driver, "NET DIR"), kNetDir);
  EXPECT_EQ(param(driver, "LEVEL"), "7");
  EXPECT_EQ(param(driver, "LANGDRIVER"), "ascii");
  EXPECT_FALSE(tables->PathCent.active());
  EXPECT_FALSE(tables->Parsist.active());

  // Sessao2 was restarted: its table was closed, and opens anew on the share.
  EXPECT_FALSE(tables->FormasPg.active());
  tables->FormasPg.open();
  EXPECT_EQ(tables->FormasPg.recordCount(), 1);
  EXPECT_EQ(tables->FormasPg.asString("Descricao"), "PIX");
  // The workstation's own work table stays local.
  EXPECT_EQ(engine->tablePath(tables->TabCPR.databaseName(), "TABCPR.db"), engine->suitePath("DADOS/TABCPR.db"));

  store::Engine next(dir.path());
  EXPECT_EQ(next.resolveDatabase("NUVFDADOS"), central.path());
  EXPECT_EQ(next.resolveDatabase("ZEDUZIRI"), dir.path());
  EXPECT_EQ(next.session("Sessao2").netFileDir(), kNetDir);
  EXPECT_EQ(driverNetDir(next), kNetDir);
}

TEST_F(AliasSetupTest, StandAloneWorkstationGetsTheLocalFolderBack) {
  struct Case {
    const char* name;
    Value op57;
    bool pathCentUnread;  // not read in this mode
  };
  const Case cases[] = {{"OP57 = 0", Value::integer(0), false},
                        {"OP57 vazio", Value::null(), false},
                        {"OP57 = 2", Value::integer(2), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What a network start left behind.
    networkParams();
    ASSERT_EQ(configure(), "");
    ASSERT_EQ(store::Engine(dir.path()).resolveDatabase("NUVFDADOS"), central.path());

    writeParams(c.op57, "ignorado");
    if (c.pathCentUnread)
      px::PxTable::create(os::fsPath(engine->tablePath("ZEDUZIRI", "PathCent.DB")),
                          {{"Outro", px::FieldType::Alpha, 10}});
    ASSERT_EQ(configure(), "");
    EXPECT_EQ(param(engine->aliasParams("NUVFDADOS"), "PATH"), "C:\\ZedUziri\\Dados");
    EXPECT_EQ(sessao2().netFileDir(), "C:\\");
    EXPECT_FALSE(tables->PathCent.active());

    store::Engine next(dir.path());
    EXPECT_EQ(next.resolveDatabase("NUVFDADOS"), dir.path() + "/Dados");  // inside the running suite
    EXPECT_EQ(driverNetDir(next), "C:\\");
    EXPECT_EQ(param(next.driverParams("PARADOX"), "LEVEL"), "7");
    EXPECT_EQ(next.session("Sessao2").netFileDir(), "C:\\");
  }
}

TEST_F(AliasSetupTest, OnlyTheFirstLineStartingWithCapitalPathIsRewritten) {
  struct Case {
    const char* name;
    store::ParamList alias;
    QString dirAfter;  // where the alias leads afterwards
  };
  const QString oldDir = dir.path() + "/Velha";
  const Case cases[] = {
      // Nothing to rewrite: the list goes back unchanged.
      {"sem linha PATH", {{"TYPE", "STANDARD"}, {"DEFAULT DRIVER", "PARADOX"}}, ""},
      // The longer name is the one rewritten; the real PATH line after it, sent
      // back as it was, keeps the alias where it was.
      {"nome mais longo antes", {{"TYPE", "STANDARD"}, {"PATHANTIGO", "C:\\X"}, {"PATH", oldDir}}, oldDir},
      {"path em minúsculas", {{"TYPE", "STANDARD"}, {"path", oldDir}}, oldDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(dir.path() + "/relcp-engine.cfg");
    newProgram();
    networkParams();
    engine->setAliasParams("NUVFDADOS", c.alias);

    ASSERT_EQ(configure(), "");
    EXPECT_EQ(engine->aliasParams("NUVFDADOS"), c.alias);
    // The network settings are written all the same.
    store::Engine next(dir.path());
    EXPECT_EQ(next.aliasParams("NUVFDADOS"), c.alias);
    EXPECT_EQ(driverNetDir(next), kNetDir);
    if (!c.dirAfter.isEmpty()) {
      EXPECT_EQ(next.resolveDatabase("NUVFDADOS"), c.dirAfter);
    }
  }
}

TEST_F(AliasSetupTest, AnErrorEndsTheStepWhereItHappensAndNothingIsUndone) {
  struct Case {
    const char* name;
    std::function<void()> prepareLog;
    const char* message;  // part of the error's text
    bool aliasChanged;
  };
  const auto withoutFile = [this](const char* file) {
    return [this, file] {
      networkParams();
      QFile::remove(engine->tablePath("ZEDUZIRI", file));
    };
  };
  const auto pathCent = [this](std::vector<px::FieldDef> fields, std::vector<Value> rec) {
    return [this, fields, rec] {
      networkParams();
      px::PxTable::create(os::fsPath(engine->tablePath("ZEDUZIRI", "PathCent.DB")), fields, {}, {rec});
    };
  };
  const Case cases[] = {
      {"Parsist ausente", withoutFile("Parsist.DB"), "Parsist", false},
      {"PathCent ausente", withoutFile("PathCent.DB"), "PathCent", false},
      {"alias com lista vazia",
       [this] {
         networkParams();
         engine->setAliasParams("NUVFDADOS", {});
       },
       "A lista de parâmetros do alias NUVFDADOS está vazia.", false},
      {"PathCent sem NUVFDADOS", pathCent({{"NetFileDir", px::FieldType::Alpha, 80}}, {text(kNetDir)}), "NUVFDADOS",
       false},
      // The alias is already modified when the missing field is asked for.
      {"PathCent sem NetFileDir", pathCent({{"NUVFDADOS", px::FieldType::Alpha, 80}}, {text(central.path())}),
       "NetFileDir", true},
      {"caminho com quebra de linha",
       pathCent({{"NUVFDADOS", px::FieldType::Alpha, 80}, {"NetFileDir", px::FieldType::Alpha, 80}},
                {text(central.path() + "\n[ALIAS ZEDUZIRI]\nPATH=/etc"), text(kNetDir)}),
       "quebra de linha", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newProgram();
    c.prepareLog();
    const QString pathBefore = param(engine->aliasParams("NUVFDADOS"), "PATH");

    const QString error = configure();
    EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
    EXPECT_EQ(param(engine->aliasParams("NUVFDADOS"), "PATH"), c.aliasChanged ? central.path() : pathBefore);
    EXPECT_EQ(driverNetDir(*engine), "C:\\");
    EXPECT_EQ(sessao2().netFileDir(), "C:\\");
    EXPECT_FALSE(QFile::exists(engine->configPath()));
  }
}

// The configuration is replaced whole: a disk that fills up while it is
// written leaves the previous file, and every program still starts on it.
TEST_F(AliasSetupTest, SavingThatFailsKeepsThePreviousFileAndTheModificationInMemory) {
  writeParams(Value::integer(0), "");
  ASSERT_EQ(configure(), "");
  QFile f(engine->configPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

  networkParams();
  QString error;
  {
    FileLimit diskLimit(16);
    error = configure();
  }

  EXPECT_TRUE(error.startsWith("Não foi possível gravar a configuração do motor de tabelas")) << error.toStdString();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);  // no temporary file left
  // What was done before the save stays done in this run.
  EXPECT_EQ(engine->resolveDatabase("NUVFDADOS"), central.path());
  EXPECT_EQ(sessao2().netFileDir(), kNetDir);
  EXPECT_EQ(driverNetDir(*engine), kNetDir);
  EXPECT_TRUE(tables->PathCent.active());  // the step ended before closing its tables

  store::Engine next(dir.path());
  EXPECT_EQ(next.resolveDatabase("NUVFDADOS"), dir.path() + "/Dados");
  EXPECT_EQ(driverNetDir(next), "C:\\");
}

// A network installation whose PathCent names a folder that is not there: the
// folder is saved as written, the reports say which folder they could not
// read, and the next start with PathCent corrected points the alias right.
TEST_F(AliasSetupTest, AWrongSharedFolderIsSavedAndTheReportsNameIt) {
  const QString wrongDir = central.path() + "/NaoExiste";
  writeParams(Value::integer(1), wrongDir);
  ASSERT_EQ(configure(), "");
  EXPECT_EQ(store::Engine(dir.path()).resolveDatabase("NUVFDADOS"), wrongDir);
  try {
    tables->Parc.open();
    ADD_FAILURE() << "Parc opened";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::NotFound);
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir::toNativeSeparators(wrongDir))) << e.what();
  }

  newProgram();
  writeTableIn(central.path(), "Parcelas.DB", {});
  networkParams();
  ASSERT_EQ(configure(), "");
  tables->Parc.open();
  EXPECT_EQ(tables->Parc.recordCount(), 0);
  EXPECT_EQ(store::Engine(dir.path()).resolveDatabase("NUVFDADOS"), central.path());
}

}  // namespace
