/*
 * Generates demo suites into temporary folders and checks that they are repeatable, stay inside
 * their own folder and hold the variety of records the reports need. `make` runs the generator
 * with a fixed size and a fixed today, so that seed, folder and marker option are all that vary.
 * Two tests compare raw table contents through `contents`, and the last reads the result through
 * Form1Tables, as the window does.
 */
#include <QDate>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "calendar/Calendar.h"
#include "demo/DemoSuite.h"
#include "data/Form1Tables.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/DateFormat.h"
#include "store/Engine.h"

namespace {

// Every value of a table, as text, in file order.
std::string contents(const QString& file) {
  // Opens the file directly, not through an engine, so no alias setting can redirect the read.
  // Each value is written with its kind first, so values of different kinds differ in the text
  // even when their numbers agree.
  auto t = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
  std::string out;
  for (uint32_t r = 0; r < t->recordCount(); ++r) {
    for (int f = 0; f < int(t->info().fields.size()); ++f) {
      const px::Value v = t->record(r).value(f);
      out += std::to_string(int(v.kind)) + ':' + std::to_string(v.i) + ':' + std::to_string(v.d) + ':' + v.s + '|';
    }
    out += '\n';
  }
  return out;
}

class DemoSuiteTest : public ::testing::Test {
 protected:
  // The engine lives only for this call, so each run starts from the configuration stored in the
  // folder.
  demo::DemoCounts make(const QString& dir, uint32_t seed, bool bypass = false) {
    store::Engine engine(dir);
    demo::DemoOptions o;
    o.seed = seed;
    o.instalments = 1500;
    o.today = today;
    o.bypass = bypass;
    return demo::makeDemoSuite(engine, o);
  }
  const QDate today{2025, 6, 15};
  QTemporaryDir a, b;
};

TEST_F(DemoSuiteTest, SameSeedSameTablesOtherSeedOtherTables) {
  const demo::DemoCounts ca = make(a.path(), 11);
  make(b.path(), 11);
  EXPECT_EQ(ca.instalments, 1500u);
  for (const char* f : {"DADOS/Parcelas.DB", "DADOS/ContasPR.db", "DADOS/Transfer.DB", "DADOS/FormasPg.db",
                        "Parsist.DB", "Usuarios.DB"})
    EXPECT_EQ(contents(a.path() + "/" + f), contents(b.path() + "/" + f)) << f;
  // Runs over the suite already in `b`, so the new seed must replace the earlier tables.
  make(b.path(), 12);
  EXPECT_NE(contents(a.path() + "/DADOS/Parcelas.DB"), contents(b.path() + "/DADOS/Parcelas.DB"));
}

TEST_F(DemoSuiteTest, WritesOnlyIntoItsOwnFolderWhateverTheConfigurationSays) {
  // A folder whose configuration points the aliases at another suite.
  make(b.path(), 5);
  const std::string other = contents(b.path() + "/DADOS/Parcelas.DB");
  {
    // The block ends this engine after saving, so `make` below meets the misleading aliases as
    // stored configuration.
    store::Engine engine(a.path());
    for (const char* alias : {"NUVFDADOS", "ZEDUZIRI"}) {
      store::ParamList p = engine.aliasParams(alias);
      for (auto& [k, v] : p)
        if (k == "PATH") v = b.path() + (QString(alias) == "ZEDUZIRI" ? "" : "/DADOS");
      engine.setAliasParams(alias, p);
    }
    engine.saveConfig();
  }
  // Seed 6 differs from the 5 used for `b`: if the generator followed the aliases, the other
  // suite's contents would change and the comparison would notice.
  make(a.path(), 6);
  EXPECT_EQ(contents(b.path() + "/DADOS/Parcelas.DB"), other);
  EXPECT_TRUE(QFile::exists(a.path() + "/DADOS/Parcelas.DB"));
  EXPECT_TRUE(QFile::exists(a.path() + "/Usuarios.DB"));
  store::Engine engine(a.path());
  EXPECT_EQ(engine.resolveDatabase("NUVFDADOS"), a.path() + "/DADOS");
}

TEST_F(DemoSuiteTest, TheWindowsTablesOpenAndHoldWhatTheReportsNeed) {
  make(a.path(), 3, true);
  EXPECT_TRUE(QFile::exists(a.path() + "/SaltaRelF.db"));
  store::Engine engine(a.path());
  data::Form1Tables t(engine);
  const double now = calendar::dayNumber(today);

  // Instalments: paid, scheduled (with and without QAut), open and overdue.
  int paid = 0, scheduledS = 0, scheduled = 0, open = 0, overdue = 0;
  QSet<int> accounts;
  t.Parc.setIndexName("DataVenc");
  t.Parc.open();
  double last = -1;
  for (t.Parc.first(); !t.Parc.eof(); t.Parc.next()) {
    const double due = t.Parc.asDateTime("DataVencim"), pagto = t.Parc.asDateTime("DataPagto");
    ASSERT_GE(due, last);
    last = due;
    accounts.insert(t.Parc.asInteger("CodigoCPR"));
    // A blank payment date reads as 0. Without payment, an instalment due yesterday is overdue and
    // one due today still open. A payment dated today counts as paid, one dated tomorrow as
    // scheduled.
    if (pagto == 0) (due < now ? overdue : open)++;
    else if (pagto <= now) paid++;
    else (t.Parc.asString("QAut") == "S" ? scheduledS : scheduled)++;
  }
  EXPECT_GT(paid, 500);
  EXPECT_GT(scheduledS, 0);
  EXPECT_GT(scheduled, 0);
  EXPECT_GT(open, 0);
  EXPECT_GT(overdue, 0);
  EXPECT_GT(last, now + 30);                // instalments due months ahead
  t.Parc.findNearest({now - 600});
  EXPECT_FALSE(t.Parc.eof());               // and some from long ago

  // Payables with their forms; a few receivables; a few bad payment forms.
  t.ContasPR.setIndexName("CodigoCPR");
  t.ContasPR.open();
  t.FormasPg.setIndexName("Descricao");
  t.FormasPg.open();
  int receivables = 0, emptyForm = 0, unknownForm = 0, multi = 0;
  for (t.ContasPR.first(); !t.ContasPR.eof(); t.ContasPR.next()) {
    if (t.ContasPR.asString("Natureza") != "P") {
      ++receivables;
      continue;
    }
    const QString cond = t.ContasPR.asString("CondPagto");
    if (cond.isEmpty()) ++emptyForm;
    else if (!t.FormasPg.findKey({cond})) ++unknownForm;
    else if (t.FormasPg.asInteger("QdeParcelas") > 1) ++multi;
  }
  EXPECT_GT(receivables, 0);
  EXPECT_GT(emptyForm + unknownForm, 0);
  EXPECT_GT(multi, 0);
  t.ContasPR.setFilter("Natureza = 'P'");
  int payables = 0;
  // findKey adds 1 for each account that is a payable. The sum below fails if an instalment names
  // an unknown account, which lowers it, or if a receivable has no instalment, which raises it.
  for (int code : accounts) payables += t.ContasPR.findKey({code});
  EXPECT_EQ(payables + receivables, int(accounts.size()));

  // Transfers between the cash box and two bank accounts.
  QSet<QString> ctas;
  t.Transfer.setIndexName("DataTransf");
  t.Transfer.open();
  for (t.Transfer.first(); !t.Transfer.eof(); t.Transfer.next())
    ctas << t.Transfer.asString("CtaOrigem") << t.Transfer.asString("CtaDestino");
  // Origins and destinations go into one set, so three distinct names must cover both sides of the
  // transfers.
  EXPECT_EQ(ctas.size(), 3);
  EXPECT_TRUE(ctas.contains("CAIXA"));

  // Parameter tables, empty work tables; Periodo holds its one record, as a
  // real suite's does (the panel edits it in place): this month.
  t.Parsist.open();
  EXPECT_EQ(t.Parsist.asInteger("OP57"), 0);  // stand-alone workstation
  t.Parsist2.open();
  t.PathCent.open();
  t.Usuarios.open();
  for (store::Table* w : {&t.TabCPR, &t.DespCons}) {
    w->open();
    EXPECT_EQ(w->recordCount(), 0) << w->name().toStdString();
  }
  t.Periodo.open();
  ASSERT_EQ(t.Periodo.recordCount(), 1);
  EXPECT_EQ(t.Periodo.asDateTime("DataInicial"), calendar::dayNumber(QDate(2025, 6, 1)));
  EXPECT_EQ(t.Periodo.asDateTime("DataFinal"), calendar::dayNumber(QDate(2025, 6, 30)));
  EXPECT_TRUE(QFile::exists(engine.configPath()));

  // Made again without the option, the marker goes.
  make(a.path(), 3, false);
  EXPECT_FALSE(QFile::exists(a.path() + "/SaltaRelF.db"));
}

}  // namespace
