/*
 * Checks the window's tables against a suite folder that is written to disk afresh for each test.
 * SetUp creates one file per layout, filled from records(), and only then builds Form1Tables over
 * the same engine. The tests open its tables and check indexes, filters, key searches, master
 * links, write access and the errors for missing files and fields. Expected counts and orders come
 * from the few rows in records(), so a change there reaches several tests.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "calendar/Calendar.h"
#include "data/Form1Tables.h"
#include "data/Schema.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/DateFormat.h"
#include "store/Engine.h"
#include "helpers/ErrorKindOf.h"

// Has to stay outside the unnamed namespace: gtest finds it by argument-dependent lookup, which
// searches the global namespace where QString lives. The quotes make empty strings and outer
// blanks visible in a failure.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using px::Value;
using store::DataSetState;

using testutil::errorKindOf;


// A suite folder with every table of the window, as the suite lays them out.
class Form1TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("Dados");  // the suite's own spelling; the module names it DADOS
    engine = std::make_unique<store::Engine>(dir.path());
    engine->dateFormat() = store::DateFormat::brazilian();
    // Each layout gets a file, even where records() returns nothing, so that tables without sample
    // rows can still be opened.
    for (const data::TableLayout& l : data::suiteLayouts()) {
      data::writeSuiteTable(*engine, l, records(l.file));
    }
    tables = std::make_unique<data::Form1Tables>(*engine);
  }

  // Gives the sample rows of one file. `row` places values by field name, in the order of the
  // layout, and leaves the other fields as default Values. A name the layout lacks matches no
  // field and is dropped silently.
  std::vector<std::vector<Value>> records(const QString& file) const {
    auto row = [&](std::initializer_list<std::pair<const char*, Value>> values) {
      const data::TableLayout* l = data::layoutOf(file);
      std::vector<Value> r(l->fields.size());
      for (const auto& [name, v] : values)
        for (size_t k = 0; k < l->fields.size(); ++k)
          if (l->fields[k].name == name) r[k] = v;
      return r;
    };
    if (file == "ContasPR.db")
      return {row({{"CodigoCPR", Value::integer(1)}, {"Natureza", Value::text("P")}, {"CondPagto", Value::text("PIX")},
                   {"Observacao", Value::text("Aluguel")}}),
              row({{"CodigoCPR", Value::integer(2)}, {"Natureza", Value::text("R")}, {"CondPagto", Value::text("PIX")}})};
    // The rows are stored out of due-date order (May, June, April), so a walk in ascending order
    // proves that the index is at work. Account 1 owns two instalments and account 2 one.
    if (file == "Parcelas.DB")
      return {row({{"CodigoParc", Value::integer(1)}, {"CodigoCPR", Value::integer(2)},
                   {"DataVencim", Value::date(calendar::paradoxDay(QDate(2024, 5, 1)))}}),
              row({{"CodigoParc", Value::integer(2)}, {"CodigoCPR", Value::integer(1)},
                   {"DataVencim", Value::date(calendar::paradoxDay(QDate(2024, 6, 1)))}, {"QAut", Value::text("S")}}),
              row({{"CodigoParc", Value::integer(3)}, {"CodigoCPR", Value::integer(1)},
                   {"DataVencim", Value::date(calendar::paradoxDay(QDate(2024, 4, 1)))}, {"DataPagto", Value::date(calendar::paradoxDay(QDate(2024, 4, 2)))}})};
    if (file == "FormasPg.db")
      return {row({{"CodigoFP", Value::integer(1)}, {"Descricao", Value::text("PIX")}, {"QdeParcelas", Value::integer(1)}}),
              row({{"CodigoFP", Value::integer(2)}, {"Descricao", Value::text("BOLETO 28/56")},
                   {"QdeParcelas", Value::integer(2)}})};
    if (file == "Parsist.DB") return {row({{"OP57", Value::integer(1)}, {"Op16", Value::integer(0)}})};
    if (file == "Parsist2.DB") return {row({{"Op109", Value::text("10")}})};
    if (file == "PathCent.DB") return {row({{"NUVFDADOS", Value::text("\\\\SRV\\DADOS")}})};
    return {};
  }

  // Members are destroyed in reverse order: the tables go before the engine they were built on,
  // and the folder is removed last.
  QTemporaryDir dir;
  std::unique_ptr<store::Engine> engine;
  std::unique_ptr<data::Form1Tables> tables;
};

TEST_F(Form1TablesTest, EveryComponentOpensWithTheIndexesTheModuleSelects) {
  data::Form1Tables& t = *tables;
  struct Use {
    store::Table* table;
    QStringList indexes;
  } uses[] = {
      {&t.ContasPR, {"CodigoCPR", ""}}, {&t.FormasPg, {"Descricao"}},     {&t.Parc, {"DataVenc", "DataPagto", ""}},
      {&t.Transfer, {"DataTransf"}},    {&t.TabCPR, {"Descricao", "NConta", "Meio", ""}},
      {&t.DespCons, {"ValorDesp", ""}}, {&t.Periodo, {""}},               {&t.Parsist, {""}},
      {&t.Parsist2, {""}},              {&t.PathCent, {""}},              {&t.Usuarios, {""}},
      {&t.Clientes, {""}},              {&t.Forneced, {""}},              {&t.ParLocal, {""}},
      {&t.ContaPad, {""}},              {&t.Contas, {}},                  {&t.Saldos, {""}},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.table->name().toStdString());
    for (const QString& ix : u.indexes) {
      u.table->setIndexName(ix);
      ASSERT_NO_THROW(u.table->open());
      u.table->close();
    }
    // Opens once more under the index selected last. For Contas, whose list is empty, this is the
    // only opening.
    ASSERT_NO_THROW(u.table->open());
    u.table->close();
  }
  // The parameter tables are read at their first record.
  t.Parsist.open();
  EXPECT_EQ(t.Parsist.asInteger("OP57"), 1);
  t.Parsist2.open();
  EXPECT_EQ(t.Parsist2.asString("Op109"), "10");
}

TEST_F(Form1TablesTest, ParcSeesQAutAndTheDateIndexesAscend) {
  store::Table& parc = tables->Parc;
  parc.setIndexName("DataVenc");
  parc.open();
  std::vector<QString> seen;
  for (parc.first(); !parc.eof(); parc.next()) seen.push_back(parc.asString("DataVencim") + parc.asString("QAut"));
  EXPECT_EQ(seen, (std::vector<QString>{"01/04/2024", "01/05/2024", "01/06/2024S"}));
  // Changing the index of an open table also moves it off the end that the loop reached.
  // Instalments 1 and 2 have no payment date and 3 was paid on 2 April, so the first record is
  // number 1.
  parc.setIndexName("DataPagto");  // the blank payment dates come first
  EXPECT_EQ(parc.asInteger("CodigoParc"), 1);
}

TEST_F(Form1TablesTest, FilteredPayablesAndPaymentFormLookups) {
  data::Form1Tables& t = *tables;
  t.ContasPR.setFilter("Natureza = 'P'");
  t.ContasPR.setIndexName("CodigoCPR");
  t.ContasPR.open();
  EXPECT_TRUE(t.ContasPR.findKey({1}));
  EXPECT_FALSE(t.ContasPR.findKey({2}));  // a receivable
  t.FormasPg.setIndexName("Descricao");
  EXPECT_EQ(t.FormasPg.indexFieldNames(), "");  // the index replaces the window's ordering by CodigoFP
  t.FormasPg.open();
  // Only payable 1 passes the filter, so its CondPagto, PIX, is what gets looked up after the
  // failed search. The last check shows that key searches tell capitals from small letters.
  EXPECT_TRUE(t.FormasPg.findKey({t.ContasPR.asString("CondPagto")}));
  EXPECT_EQ(t.FormasPg.asString("QdeParcelas"), "1");
  EXPECT_FALSE(t.FormasPg.findKey({"pix"}));
}

TEST_F(Form1TablesTest, WorkTablesAreLocalAndWritableBusinessTablesAreNot) {
  data::Form1Tables& t = *tables;
  // Pointing the data alias elsewhere does not move the workstation's own tables.
  store::ParamList list = engine->aliasParams(data::kAliasDados);
  for (auto& [k, v] : list)
    if (k == "PATH") v = "/nao/existe";
  // The change is made before any table is open. TabCPR and Periodo must still open, while Parc
  // follows the alias to a folder that does not exist.
  engine->session(data::kSessao2).modifyAlias(data::kAliasDados, list);
  t.TabCPR.open();
  t.Periodo.open();
  EXPECT_EQ(errorKindOf([&] { t.Parc.open(); }), px::ErrorKind::NotFound);

  t.TabCPR.append();
  t.TabCPR.setAsDateTime("DataVenc", calendar::dayNumber(QDate(2024, 3, 5)));
  t.TabCPR.setAsString("DataPagto", "");
  // Text longer than the field is cut, not refused: 70 characters go in and 60 come back after the
  // post.
  t.TabCPR.setAsString("Descricao", QString(70, 'x'));
  t.TabCPR.setAsString("NumDocumento", "2147483647");
  t.TabCPR.post();
  EXPECT_EQ(t.TabCPR.asString("Descricao").size(), 60);
  EXPECT_TRUE(t.TabCPR.isNull("DataPagto"));
  // The period panel edits the one record, starting it on an empty table.
  t.Periodo.edit();
  EXPECT_EQ(t.Periodo.state(), DataSetState::Insert);
  // A two-digit year is accepted on the way in, and the text read back has four digits.
  t.Periodo.setAsString("DataInicial", "01/03/24");
  t.Periodo.post();
  EXPECT_EQ(t.Periodo.asString("DataInicial"), "01/03/2024");

  for (store::Table* ro : {&t.ContasPR, &t.Parsist, &t.Usuarios}) {
    SCOPED_TRACE(ro->name().toStdString());
    EXPECT_TRUE(ro->readOnly());
    // ContasPR lies in the data folder, whose alias now leads nowhere, so opening it would fail
    // before edit could be refused. Its flag alone is checked.
    if (ro != &t.ContasPR) {
      ro->open();
      EXPECT_EQ(errorKindOf([&] { ro->edit(); }), px::ErrorKind::State);
    }
  }
  for (store::Table* rw : {&t.TabCPR, &t.Periodo, &t.DespCons}) EXPECT_FALSE(rw->readOnly());
}

TEST_F(Form1TablesTest, WorkIndexesKeepEqualKeysTogether) {
  store::Table& tab = tables->TabCPR;
  tab.open();
  // Description, account, payment date.
  const char* rows[][3] = {{"Luz", "BB", "09/06/2026"},       {"Aluguel", "CAIXA", "05/06/2026"},
                           {"Luz", "CAIXA", "05/06/2026"},    {"Água", "BB", "02/06/2026"},
                           {"Aluguel", "BB", "09/06/2026"},   {"Gás", "caixa", "01/06/2026"},
                           {"Tarifa", "CAIXA", "01/06/2026"}};
  for (auto& r : rows) {
    tab.append();
    tab.setAsString("Descricao", r[0]);
    tab.setAsString("NumCta", r[1]);
    tab.setAsString("DataPagto", r[2]);
    tab.post();
  }
  auto walk = [&](const char* field) {
    QStringList out;
    for (tab.first(); !tab.eof(); tab.next()) out << tab.asString(field);
    return out.join(",");
  };
  tab.setIndexName("Descricao");
  // "Água" comes last because the order goes by character code, where the accented capital lies
  // after the plain letters. Equal descriptions are both kept.
  EXPECT_EQ(walk("Descricao"), "Aluguel,Aluguel,Gás,Luz,Luz,Tarifa,Água");
  // One account's rows together (letter case counts), in date order, equal
  // dates in the order of appending.
  tab.setIndexName("NConta");
  // BB gives Água (02/06), then Luz and Aluguel (both 09/06, Luz appended first). CAIXA gives
  // Tarifa (01/06), then Aluguel and Luz (both 05/06). The lower-case caixa forms a group of its
  // own at the end.
  EXPECT_EQ(walk("Descricao"), "Água,Luz,Aluguel,Tarifa,Aluguel,Luz,Gás");

  store::Table& desp = tables->DespCons;
  desp.open();
  for (double v : {30.0, 10.0, 20.0}) {
    desp.append();
    desp.setAsString("Despesa", QString::number(v));
    desp.setAsFloat("Valor", v);
    desp.post();
  }
  desp.setIndexName("ValorDesp");
  QStringList order;
  for (desp.first(); !desp.eof(); desp.next()) order << desp.asString("Despesa");
  EXPECT_EQ(order.join(","), "10,20,30");
}

TEST_F(Form1TablesTest, DeclaredMasterLinkFollowsThePayable) {
  data::Form1Tables& t = *tables;
  t.ContasPR.open();
  t.Parcelas.open();
  EXPECT_EQ(t.Parcelas.recordCount(), 2);  // account 1
  // Moving the master is enough: the open detail table narrows to the new account without being
  // reopened.
  t.ContasPR.next();
  EXPECT_EQ(t.Parcelas.recordCount(), 1);  // account 2
  t.Fpg.open();
  EXPECT_EQ(t.Fpg.asString("Descricao"), "PIX");
}

TEST_F(Form1TablesTest, MissingFieldIsAnErrorWhenAskedNotAtOpen) {
  // An instalments file without QAut, as older suites have it.
  px::PxTable::create(os::fsPath((engine->resolveDatabase(data::kAliasDados) + "/Parcelas.DB")),
                      {{"CodigoParc", px::FieldType::Long, 4}, {"DataVencim", px::FieldType::Date, 4}}, {},
                      {{Value::integer(1), Value::date(calendar::paradoxDay(QDate(2024, 1, 1)))}});
  store::Table& parc = tables->Parc;
  parc.setIndexName("DataVenc");
  ASSERT_NO_THROW(parc.open());
  EXPECT_EQ(parc.asInteger("CodigoParc"), 1);
  // Written out instead of using errorKindOf because the message is checked too: it must name the
  // missing field.
  try {
    parc.asString("QAut");
    ADD_FAILURE() << "no error";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::NotFound);
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf("QAut"), -1) << e.what();
  }
  EXPECT_EQ(errorKindOf([&] { parc.setIndexName("DataPagto"); }), px::ErrorKind::NotFound);  // its field is missing
  // A refused index change must leave the earlier index in force.
  EXPECT_EQ(parc.indexName(), "DataVenc");
}

}  // namespace
