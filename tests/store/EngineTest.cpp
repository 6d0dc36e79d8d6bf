/*
 * Checks the store engine on a suite folder: where aliases lead, what the configuration file
 * changes, what sessions do to their tables, and how file names match. Changes made through a
 * session reach the engine that owns it, and saving writes them to the configuration file. An
 * engine reads that file when it is constructed, so the tests write the file first and then build
 * a second store::Engine on the folder to see the effect. Failures arrive as px::EngineError,
 * compared by kind or by message.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "StoreFixture.h"
#include "os/QtFile.h"

using namespace storetest;
using px::ErrorKind;

namespace {

class EngineTest : public Suite {};

QString param(const store::ParamList& list, const QString& name) {
  for (const auto& [k, v] : list)
    if (k == name) return v;
  return "<none>";
}

TEST_F(EngineTest, DefaultsWithoutConfigurationFile) {
  EXPECT_FALSE(QFile::exists(engine->configPath()));
  EXPECT_EQ(engine->resolveDatabase("NUVFDADOS"), dir.path() + "/DADOS");
  EXPECT_EQ(engine->resolveDatabase("zeduziri"), dir.path());  // alias names ignore case
  EXPECT_EQ(param(engine->driverParams("PARADOX"), "NET DIR"), "C:\\");
  EXPECT_EQ(param(engine->driverParams("PARADOX"), "LEVEL"), "7");
  // Fixed Windows folders under c:\zeduziri map into the suite folder.
  EXPECT_EQ(engine->resolveDatabase("C:\\ZEDUZIRI\\DADOS"), dir.path() + "/DADOS");
  // Case is ignored in the rest of the path as well as in the prefix: dados comes back spelled
  // DADOS.
  EXPECT_EQ(engine->resolveDatabase("c:\\zeduziri\\dados"), dir.path() + "/DADOS");
  EXPECT_EQ(engine->resolveDatabase("C:\\ZedUziri"), dir.path());
  EXPECT_EQ(engine->resolveDatabase("c:/\\zeduziri\\\\dados\\"), dir.path() + "/DADOS");  // separators repeated
  // A folder whose name only starts like it is not the suite's.
  EXPECT_EQ(engine->resolveDatabase("C:\\ZEDUZIRIS\\DADOS"), "C:/ZEDUZIRIS/DADOS");
  EXPECT_EQ(errorKindOf([&] { engine->aliasParams("OUTRO"); }), ErrorKind::NotFound);
}

TEST_F(EngineTest, AliasAndDriverChangesSaveAndLoadBack) {
  store::Session& s2 = engine->session("Sessao2");
  // Compares addresses: names differing only in case must give the same session object, not an
  // equal copy.
  EXPECT_EQ(&engine->session("SESSAO2"), &s2);
  store::ParamList list = s2.aliasParams("NUVFDADOS");
  ASSERT_FALSE(list.empty());
  for (auto& [k, v] : list)
    if (k == "PATH") v = "C:\\ZedUziri\\Outra";
  list.push_back({"NOVO", "ignorado"});  // names the alias lacks are ignored
  s2.modifyAlias("NUVFDADOS", list);
  // Unescaped, the folder is \\servidor\net. XYZ is a name the driver lacks, so it is dropped like
  // NOVO above, and reading the file back finds neither.
  s2.modifyDriverParams("PARADOX", {{"NET DIR", "\\\\servidor\\net"}, {"LEVEL", "7"}, {"XYZ", "1"}});
  s2.setNetFileDir("\\\\servidor\\net");
  s2.saveConfigFile();
  ASSERT_TRUE(QFile::exists(engine->configPath()));

  // Another program on the same suite reads what was saved, in order.
  store::Engine other(dir.path());
  const store::ParamList back = other.aliasParams("NUVFDADOS");
  EXPECT_EQ(back, engine->aliasParams("NUVFDADOS"));
  EXPECT_EQ(param(back, "NOVO"), "<none>");
  EXPECT_EQ(param(other.driverParams("PARADOX"), "NET DIR"), "\\\\servidor\\net");
  EXPECT_EQ(param(other.driverParams("PARADOX"), "XYZ"), "<none>");
  // PATH was set to C:\ZedUziri\Outra; resolving swaps the C:\ZedUziri part for the suite folder.
  EXPECT_EQ(other.resolveDatabase("NUVFDADOS"), dir.path() + "/Outra");
  EXPECT_EQ(other.aliasParams("ZEDUZIRI"), engine->aliasParams("ZEDUZIRI"));
  EXPECT_EQ(errorKindOf([&] { s2.modifyAlias("NAOHA", {}); }), ErrorKind::NotFound);
}

TEST_F(EngineTest, DateFormsComeFromTheConfigurationWhenItSetsThem) {
  // Without a setting the system locale decides (Brazilian forms under C).
  EXPECT_EQ(store::Engine(dir.path()).dateFormat().shortDateFormat, store::DateFormat::fromSystem().shortDateFormat);
  // Writes a full configuration first, so that the lines appended below add a section to it and
  // the aliases stay in the file.
  engine->saveConfig();
  {
    // The inner block ends the life of f, which flushes and closes the file before the next engine
    // reads it.
    QFile f(engine->configPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[FORMATS]\nSHORT DATE=yyyy/mm/dd\nDATE SEPARATOR=-\nDECIMAL SEPARATOR=.\n");
  }
  store::Engine other(dir.path());
  EXPECT_EQ(other.dateFormat().shortDate(day(2024, 3, 5)), "2024-03-05");
  other.saveConfig();  // the setting survives a save by another program
  store::Engine third(dir.path());
  EXPECT_EQ(third.dateFormat().shortDate(day(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(third.dateFormat().decimalSeparator, '.');
  EXPECT_EQ(third.resolveDatabase("NUVFDADOS"), dir.path() + "/DADOS");
}

TEST_F(EngineTest, ConfigurationThatLeavesOutAnAliasOrDriverKeepsItsDefault) {
  // A file written by hand only to set the date forms, and one naming only
  // another driver: the suite's aliases and the Paradox driver stay usable.
  {
    QFile f(engine->configPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[FORMATS]\nSHORT DATE=dd/mm/yyyy\n[DRIVER OUTRO]\nX=1\n[ALIAS ZEDUZIRI]\nPATH = C:\\ZedUziri\\Zz\n");
  }
  store::Engine other(dir.path());
  EXPECT_EQ(other.resolveDatabase("NUVFDADOS"), dir.path() + "/DADOS");
  EXPECT_EQ(other.resolveDatabase("ZEDUZIRI"), dir.path() + "/Zz");  // names read without their spaces
  EXPECT_EQ(param(other.driverParams("PARADOX"), "LEVEL"), "7");
  // The file names no PARADOX section, so the network folder is still the default.
  EXPECT_EQ(other.session("Sessao2").netFileDir(), "C:\\");
}

// What in the configuration would fail later, naming a field or nothing,
// is refused naming the file and the setting.
TEST_F(EngineTest, ConfigurationErrorsNameTheFile) {
  struct Case {
    const char* what;
    QByteArray text;
    const char* words;  // nullptr: read
    bool onResolve = false;  // the error comes when the alias is used
  };
  // A date form needs day, month and year once each, in any of the orders tried here. A time form
  // takes nn for minutes, so hh:mm:ss is refused for its month. Digits and letters cannot be
  // separators.
  const Case cases[] = {
      {"day first, two-digit year", "[FORMATS]\nSHORT DATE=d/m/yy\nLONG TIME=hh:nn\n", nullptr},
      {"year first with its own separator", "[FORMATS]\nSHORT DATE=yyyy-mm-dd\nDATE SEPARATOR=.\n", nullptr},
      {"date form of letters no date has", "[FORMATS]\nSHORT DATE=zz/qq\n", "SHORT DATE=zz/qq"},
      {"date form without the year", "[FORMATS]\nSHORT DATE=dd/mm\n", "SHORT DATE=dd/mm"},
      {"date form with the day twice", "[FORMATS]\nSHORT DATE=dd/mm/dd\n", "SHORT DATE=dd/mm/dd"},
      {"time form with a month", "[FORMATS]\nLONG TIME=hh:mm:ss\n", "LONG TIME=hh:mm:ss"},
      {"digit as the date separator", "[FORMATS]\nDATE SEPARATOR=1\n", "DATE SEPARATOR=1"},
      {"letter as the decimal separator", "[FORMATS]\nDECIMAL SEPARATOR=x\n", "DECIMAL SEPARATOR=x"},
      {"alias without its path", "[ALIAS NUVFDADOS]\nTYPE=STANDARD\n", "não tem caminho (PATH)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile f(engine->configPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.text);
    }
    try {
      store::Engine other(dir.path());
      // An alias without PATH does not stop the engine from being built; the error waits until the
      // alias is resolved.
      if (c.onResolve) other.resolveDatabase("NUVFDADOS");
      EXPECT_EQ(c.words, nullptr) << "read";
    } catch (const px::EngineError& e) {
      const QString msg = QString::fromUtf8(e.what());
      // A null here means that a form expected to be read was refused, so the test stops before
      // using the words.
      ASSERT_NE(c.words, nullptr) << e.what();
      EXPECT_TRUE(msg.contains("relcp-engine.cfg")) << e.what();
      EXPECT_TRUE(msg.contains(QString::fromUtf8(c.words))) << e.what();
    }
  }
}

// A table missing because its alias points nowhere names the folder, the
// alias and the file to correct; one merely missing says only that.
TEST_F(EngineTest, TableInAMissingAliasFolderNamesTheConfiguration) {
  makeWork();
  // Builds a new engine on each call, so it sees the configuration as it is at that moment.
  // Returns the error text, or "opened" when there was no error.
  auto missing = [&](const QString& file) {
    try {
      store::Engine other(dir.path());
      auto t = std::make_unique<store::Table>(other, "T");
      t->setDatabaseName("NUVFDADOS");
      t->setTableName(file);
      t->open();
    } catch (const px::EngineError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::NotFound);
      return QString::fromUtf8(e.what());
    }
    return QString("opened");
  };
  const QString plain = missing("Nenhuma.db");
  EXPECT_TRUE(plain.startsWith("Tabela não encontrada: ")) << plain.toStdString();
  EXPECT_FALSE(plain.contains("relcp-engine.cfg")) << plain.toStdString();
  {
    QFile f(engine->configPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[ALIAS NUVFDADOS]\nTYPE=STANDARD\nPATH=C:\\ZEDUZIRI\\Sumiu\n");
  }
  // Work.db does exist in DADOS; it is missing only because the alias now leads to the folder
  // Sumiu.
  const QString msg = missing("Work.db");
  EXPECT_TRUE(msg.startsWith("Tabela não encontrada: ")) << msg.toStdString();
  EXPECT_TRUE(msg.contains("Sumiu")) << msg.toStdString();
  EXPECT_TRUE(msg.contains("alias NUVFDADOS")) << msg.toStdString();
  EXPECT_TRUE(msg.contains("relcp-engine.cfg")) << msg.toStdString();
}

TEST_F(EngineTest, SavedConfigurationFollowsTheSuiteFolderWhenCopied) {
  engine->saveConfig();
  QTemporaryDir copy;
  ASSERT_TRUE(QFile::copy(engine->configPath(), copy.path() + "/relcp-engine.cfg"));
  store::Engine moved(copy.path());
  // The copy holds nothing but the configuration file, so this also shows that an alias resolves
  // without its folder existing. A path saved as the old folder's full path would fail here.
  EXPECT_EQ(moved.resolveDatabase("NUVFDADOS"), copy.path() + "/DADOS");
  EXPECT_EQ(moved.resolveDatabase("ZEDUZIRI"), copy.path());
}

TEST_F(EngineTest, SessionOffClosesItsTablesAndNewOpensUseNewSettings) {
  makeWork();
  QDir(dir.path()).mkpath("Outra");
  QFile::copy(dados("Work.db"), dir.path() + "/Outra/Work.db");
  auto a = table("Work.db");
  a->setSessionName("Sessao2");
  auto b = table("Work.db");  // default session
  a->open();
  b->open();
  // Left unposted on purpose: closing the session must drop this record, and the last check of the
  // test counts on it.
  a->append();
  a->setAsString("Texto", "não gravado");

  store::Session& s2 = engine->session("Sessao2");
  store::ParamList list = s2.aliasParams("NUVFDADOS");
  for (auto& [k, v] : list)
    if (k == "PATH") v = dir.path() + "/Outra";
  // The tables already open are not moved by the new path; each takes it at its next open.
  s2.modifyAlias("NUVFDADOS", list);
  s2.setActive(false);
  EXPECT_FALSE(a->active());
  EXPECT_TRUE(b->active());
  s2.setActive(true);
  a->open();
  a->append();
  a->setAsString("Texto", "na outra");
  a->post();
  a->close();
  b->close();
  b->open();
  // The one record is "na outra", posted through a. Table b reaches it only because it was closed
  // and opened again after the alias changed.
  EXPECT_EQ(b->recordCount(), 1);  // the default session follows the alias too
  // Opens the original file by its path, past any alias: 0 records shows that neither the dropped
  // text nor the posted one went there.
  EXPECT_EQ(px::PxTable::open(os::fsPath(dados("Work.db")), px::OpenMode::ReadOnly)->recordCount(), 0u);
}

TEST_F(EngineTest, FileNamesIgnoreCaseButTwinsAreAnError) {
  makeWork();
  QDir(dir.path()).mkpath("Sub");
  QFile::copy(dados("Work.db"), dir.path() + "/Sub/Par.db");
  EXPECT_EQ(engine->tablePath("NUVFDADOS", "WORK.DB"), dados("Work.db"));
  EXPECT_EQ(engine->tablePath("nuvfdados", "work"), dados("Work.db"));
  EXPECT_EQ(engine->suitePath("sub/PAR.DB"), dir.path() + "/Sub/Par.db");
  EXPECT_EQ(engine->suitePath("sub/nova.db"), dir.path() + "/Sub/nova.db");  // absent parts keep their spelling

  // Needs a file system that tells case apart. Elsewhere PAR.DB names the existing Par.db,
  // QFile::copy does not overwrite it, and there are no twins to find.
  QFile::copy(dados("Work.db"), dir.path() + "/Sub/PAR.DB");
  // The same error must come by suite path, by table path and on opening a table. Par.db is
  // refused although it matches one of the twins exactly.
  for (auto f : std::vector<std::function<void()>>{
           [&] { engine->suitePath("Sub/par.db"); },
           [&] { engine->tablePath("C:\\ZEDUZIRI\\SUB", "Par.db"); },
           [&] {
             auto t = table("par.db", dir.path() + "/Sub");
             t->open();
           }}) {
    try {
      f();
      ADD_FAILURE() << "no error for two files differing only in case";
    } catch (const px::EngineError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InvalidArgument);
      EXPECT_NE(QString::fromUtf8(e.what()).indexOf("diferem apenas em maiúsculas e minúsculas"), -1) << e.what();
    }
  }
}

TEST_F(EngineTest, IndexDefinitionsMatchTablesIgnoringCaseAndExtension) {
  engine->registerIndex({"Parcelas.DB", "DataVenc", {"DataVencim"}});
  ASSERT_NE(engine->findIndex("parcelas.db", "datavenc"), nullptr);
  EXPECT_EQ(engine->findIndex("PARCELAS", "DataVenc")->fields, QStringList{"DataVencim"});
  // The search goes by index name, and only DataVenc has been registered for this table.
  EXPECT_EQ(engine->findIndex("Parcelas.DB", "DataPagto"), nullptr);
  engine->registerIndex({"Parcelas.DB", "DataVenc", {"DataPagto"}});  // replaces
  EXPECT_EQ(engine->findIndex("Parcelas.DB", "DataVenc")->fields, QStringList{"DataPagto"});
}

}  // namespace
