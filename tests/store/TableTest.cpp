#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "os/QtFile.h"

using namespace storetest;
using store::DataSetState;
using px::ErrorKind;

namespace {

// The error kind a write stops with, none when it goes through.
template <class Write>
std::optional<ErrorKind> outcome(Write&& write) {
  try {
    write();
  } catch (const store::Error& e) {
    return e.kind();
  }
  return std::nullopt;
}

class TableTest : public Suite {
 protected:
  void SetUp() override {
    Suite::SetUp();
    engine->registerIndex({"Parcelas.DB", "DataVenc", {"DataVencim"}});
    engine->registerIndex({"Parcelas.DB", "DataPagto", {"DataPagto"}});
    engine->registerIndex({"Parcelas.DB", "Meio", {"Meio"}});
    engine->registerIndex({"Parcelas.DB", "CodCPR", {"CodigoCPR"}});
    engine->registerIndex({"Parcelas.DB", "Sumido", {"NaoExiste"}});
    engine->registerIndex({"ContasPR.db", "CodigoCPR", {"CodigoCPR"}});
  }

  // Eight instalments in file order; codes 1..8.
  void standardParcelas() {
    makeParcelas({
        {i(1), i(10), d(2024, 3, 5), nul(), n(100), t("Boleto")},
        {i(2), i(11), d(2024, 3, 1), d(2024, 3, 1), n(50.5), t("ALUGUEL")},
        {i(3), i(10), nul(), nul(), n(1), t("")},
        {i(4), i(12), d(2024, 3, 5), d(2024, 2, 28), n(70), t("Aluguel")},
        {i(5), i(11), d(2024, 2, 10), nul(), n(20), t("Aluguel")},
        {i(6), i(10), d(2024, 3, 5), nul(), n(30), t("ALUGUEL")},
        {i(7), i(12), d(2024, 4, 1), d(2024, 4, 2), n(40), t("Boleto")},
        {i(8), i(13), d(2024, 3, 2), nul(), n(10), t("Aluguel")},
    });
  }

  // The same, open in due-date order.
  std::unique_ptr<store::Table> standardParcelasByDueDate() {
    standardParcelas();
    auto p = table("Parcelas.DB");
    p->setIndexName("DataVenc");
    p->open();
    return p;
  }
};

TEST_F(TableTest, WalksInFileOrderAndReadsEveryKind) {
  standardParcelas();
  auto p = table("parcelas.db");  // name matched ignoring case
  EXPECT_EQ(p->state(), DataSetState::Inactive);
  p->open();
  EXPECT_EQ(p->state(), DataSetState::Browse);
  EXPECT_EQ(p->recordCount(), 8);
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_TRUE(p->eof());

  p->first();
  EXPECT_EQ(p->asInteger("CodigoCPR"), 10);
  EXPECT_DOUBLE_EQ(p->asDateTime("DataVencim"), day(2024, 3, 5));
  EXPECT_EQ(p->asString("DataVencim"), "05/03/2024");  // the workstation's short date form
  EXPECT_EQ(p->asString("valorparcela"), "100");        // field names ignore case
  // Empty fields read as "", 0 and date 0.
  EXPECT_TRUE(p->isNull("DataPagto"));
  EXPECT_EQ(p->asString("DataPagto"), "");
  EXPECT_EQ(p->asDateTime("DataPagto"), 0);
  EXPECT_EQ(p->asFloat("DataPagto"), 0);
  p->next();
  EXPECT_EQ(p->asString("ValorParcela"), "50,5");
  p->next();
  EXPECT_EQ(p->asString("Meio"), "");
  EXPECT_EQ(p->asInteger("Meio"), 0);

  // A missing field is an error when asked for, not at open.
  EXPECT_EQ(errorKindOf([&] { p->asString("QAut"); }), ErrorKind::NotFound);
  // Text that is not a number cannot be read as one.
  p->first();
  EXPECT_EQ(errorKindOf([&] { p->asInteger("Meio"); }), ErrorKind::InvalidArgument);
  p->close();
  EXPECT_FALSE(p->active());
  EXPECT_EQ(errorKindOf([&] { p->first(); }), ErrorKind::State);
}

// Names are looked up once per opened file: a table reopened on a file
// whose fields moved reads them where they are now.
TEST_F(TableTest, FieldNamesFollowTheFileAcrossReopens) {
  using px::FieldType;
  make("Formas.DB", {{"Codigo", FieldType::Long, 4}, {"Descricao", FieldType::Alpha, 20}}, {{i(7), t("Boleto")}});
  auto f = table("Formas.DB");
  f->open();
  f->first();
  EXPECT_EQ(f->asString("Descricao"), "Boleto");
  EXPECT_EQ(f->asInteger("codigo"), 7);
  EXPECT_EQ(errorKindOf([&] { f->asString("Intervalo"); }), ErrorKind::NotFound);
  EXPECT_EQ(errorKindOf([&] { f->asString("Intervalo"); }), ErrorKind::NotFound);  // still missing
  f->close();

  make("Formas.DB",
       {{"Intervalo", FieldType::Long, 4}, {"Descricao", FieldType::Alpha, 20}, {"Codigo", FieldType::Long, 4}},
       {{i(30), t("Cheque"), i(9)}});
  f->open();
  f->first();
  EXPECT_EQ(f->asString("Descricao"), "Cheque");
  EXPECT_EQ(f->asInteger("codigo"), 9);
  EXPECT_EQ(f->asInteger("Intervalo"), 30);
}

TEST_F(TableTest, EmptyTableIsAtEndAtOnce) {
  makeParcelas({});
  auto p = table("Parcelas.DB");
  p->setIndexName("DataVenc");
  p->open();
  EXPECT_TRUE(p->eof());
  EXPECT_EQ(p->recordCount(), 0);
  p->first();
  EXPECT_TRUE(p->eof());
  EXPECT_EQ(p->asString("Meio"), "");
  EXPECT_FALSE(p->findKey({day(2024, 1, 1)}));
  p->findNearest({day(2024, 1, 1)});
  EXPECT_TRUE(p->eof());
}

TEST_F(TableTest, IndexOrderIsStableWithBlanksFirstAndCaseCounting) {
  auto p = standardParcelasByDueDate();
  // Equal due dates keep file order (1, 4, 6); the blank date comes first.
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"3", "5", "2", "8", "1", "4", "6", "7"}));

  // Switching the index on the open table reorders at once, from the first record.
  p->next();
  p->setIndexName("Meio");
  EXPECT_EQ(p->asString("CodigoParc"), "3");
  // Byte order: upper case before lower case; equal texts stand together.
  EXPECT_EQ(column(*p, "Meio"),
            (std::vector<QString>{"", "ALUGUEL", "ALUGUEL", "Aluguel", "Aluguel", "Aluguel", "Boleto", "Boleto"}));
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"3", "2", "6", "4", "5", "8", "1", "7"}));
  EXPECT_TRUE(p->findKey({"Aluguel"}));
  EXPECT_EQ(p->asString("CodigoParc"), "4");
  EXPECT_FALSE(p->findKey({"aluguel"}));
  EXPECT_EQ(p->asString("CodigoParc"), "4");  // a failed search does not move

  // An ordering by field list replaces the index name, and conversely.
  p->setIndexFieldNames("CodigoCPR;DataVencim");
  EXPECT_EQ(p->indexName(), "");
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"3", "1", "6", "5", "2", "4", "7", "8"}));
  EXPECT_TRUE(p->findKey({11, day(2024, 3, 1)}));
  EXPECT_EQ(p->asString("CodigoParc"), "2");
  EXPECT_TRUE(p->findKey({12}));  // fewer values than key fields: the first of the run
  EXPECT_EQ(p->asString("CodigoParc"), "4");
  p->findNearest({11, day(2024, 2, 11)});
  EXPECT_EQ(p->asString("CodigoParc"), "2");
  p->setIndexName("DataPagto");
  EXPECT_EQ(p->indexFieldNames(), "");
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"1", "3", "5", "6", "8", "4", "2", "7"}));

  // The empty name is the primary index: record order for a file without key.
  p->setIndexName("");
  EXPECT_EQ(column(*p, "CodigoParc"), (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(errorKindOf([&] { p->findKey({1}); }), ErrorKind::NotFound);
}

TEST_F(TableTest, MissingIndexOrFieldLeavesTheOrderAsItWas) {
  auto p = standardParcelasByDueDate();
  EXPECT_EQ(errorKindOf([&] { p->setIndexName("NaoHa"); }), ErrorKind::NotFound);
  EXPECT_EQ(errorKindOf([&] { p->setIndexName("Sumido"); }), ErrorKind::NotFound);
  EXPECT_EQ(p->indexName(), "DataVenc");
  EXPECT_EQ(column(*p, "CodigoParc").front(), "3");
  // On a closed table the error comes at open.
  p->close();
  p->setIndexName("NaoHa");
  EXPECT_EQ(errorKindOf([&] { p->open(); }), ErrorKind::NotFound);
  EXPECT_FALSE(p->active());
}

TEST_F(TableTest, NearestKeyPositionsOnFirstAtLeastOrAtEnd) {
  auto p = standardParcelasByDueDate();
  struct Case {
    QVariant key;
    QString code;  // "" = at end
  } cases[] = {
      {day(2024, 3, 2), "8"},       // exact
      {day(2024, 3, 3), "1"},       // between: first of the equal run
      {QDate(2024, 3, 5), "1"},     // a date value
      {"02/03/2024", "8"},          // a date in the short date form
      {day(2024, 1, 1), "5"},       // before every date, after the blank
      {day(2024, 4, 2), ""},        // past the end
      {QVariant(), "3"},            // blank: the very first
  };
  for (const Case& c : cases) {
    p->findNearest({c.key});
    if (c.code.isEmpty()) {
      EXPECT_TRUE(p->eof()) << c.key.toString().toStdString();
    } else {
      EXPECT_FALSE(p->eof()) << c.key.toString().toStdString();
      EXPECT_EQ(p->asString("CodigoParc"), c.code) << c.key.toString().toStdString();
    }
  }
  // A walk from the nearest key sees the rest in order.
  p->findNearest({day(2024, 3, 5)});
  std::vector<QString> rest;
  for (; !p->eof(); p->next()) rest.push_back(p->asString("CodigoParc"));
  EXPECT_EQ(rest, (std::vector<QString>{"1", "4", "6", "7"}));
  EXPECT_EQ(errorKindOf([&] { p->findNearest({"não é data"}); }), ErrorKind::InvalidArgument);
  EXPECT_EQ(errorKindOf([&] { p->findNearest({1, 2}); }), ErrorKind::InvalidArgument);
}

TEST_F(TableTest, ReadingAheadCountsTheWindowAndMovesNothing) {
  standardParcelas();
  makeContas({{i(10), t("P"), t("Boleto"), t("dez")},
              {i(11), t("P"), t("Boleto"), t("onze")},
              {i(12), t("R"), t("Boleto"), t("doze")}});
  auto p = table("Parcelas.DB");
  p->setIndexName("DataVenc");
  p->open();
  auto c = table("ContasPR.db");
  c->setIndexName("CodigoCPR");
  c->open();
  const std::vector<QString> whole = column(*p, "CodigoParc");
  // Due 05/03 (1, 4, 6), 01/04 (7): a window stops at its key and its size.
  p->findNearest({day(2024, 3, 5)});
  struct Case {
    QVariant upTo;
    int most, rows;
  } cases[] = {{day(2024, 3, 31), 100, 3}, {day(2024, 3, 31), 2, 2}, {day(2024, 4, 30), 100, 4},
               {day(2024, 3, 4), 100, 0}, {day(2024, 3, 31), 0, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(p->readAhead({k.upTo}, k.most), k.rows) << k.upTo.toDouble() << " " << k.most;
    EXPECT_EQ(p->asString("CodigoParc"), "1");
  }
  // Their accounts (10, 12 and 12 again, 11 absent from the window).
  p->readAhead({day(2024, 3, 31)}, 100);
  c->readAheadLookups(*p, "CodigoCPR");
  EXPECT_TRUE(c->findKey({12}));
  EXPECT_EQ(c->asString("Observacao"), "doze");
  EXPECT_TRUE(c->findKey({11}));
  EXPECT_EQ(c->asString("Observacao"), "onze");
  EXPECT_EQ(column(*p, "CodigoParc"), whole);
  // Values that make no key of the index ("Boleto" for a code) are left to the lookups.
  p->findNearest({day(2024, 3, 5)});
  p->readAhead({day(2024, 3, 31)}, 100);
  EXPECT_NO_THROW(c->readAheadLookups(*p, "Meio"));
  EXPECT_EQ(errorKindOf([&] { c->findKey({"Boleto"}); }), ErrorKind::InvalidArgument);
  p->findNearest({day(2024, 5, 1)});
  EXPECT_EQ(p->readAhead({day(2024, 12, 31)}, 100), 0);  // at the end
  EXPECT_EQ(errorKindOf([&] { p->readAhead({"não é data"}, 10); }), ErrorKind::InvalidArgument);
  EXPECT_EQ(errorKindOf([&] { c->readAheadLookups(*p, "NaoExiste"); }), ErrorKind::NotFound);
}

TEST_F(TableTest, FilterHidesReceivablesFromKeyLookup) {
  makeContas({{i(10), t("P"), t("Boleto"), t("Aluguel")},
              {i(11), t("R"), t("Dinheiro"), t("Venda")},
              {i(12), t("P"), t("it's"), t("O'Brien")}});
  auto c = table("ContasPR.db");
  c->setFiltered(true);  // on, with no text: everything passes
  c->setIndexName("CodigoCPR");
  c->open();
  EXPECT_EQ(c->recordCount(), 3);
  EXPECT_TRUE(c->findKey({11}));
  c->setFilter("Natureza = 'P'");
  EXPECT_EQ(c->recordCount(), 2);
  EXPECT_FALSE(c->findKey({11}));
  EXPECT_TRUE(c->findKey({12}));
  EXPECT_EQ(c->asString("Observacao"), "O'Brien");
  // Doubled quotes stand for one.
  c->setFilter("CondPagto='it''s'");
  EXPECT_EQ(column(*c, "CodigoCPR"), (std::vector<QString>{"12"}));
  c->setFiltered(false);
  EXPECT_EQ(c->recordCount(), 3);
  c->setFiltered(true);
  c->setFilter("Natureza = 'P'");

  // Anything but Field = 'text' is refused and never evaluated; the old filter stays.
  for (const char* bad : {"Natureza = P", "Natureza <> 'P'", "Natureza = 'P' or 1=1", "Natureza = 'P",
                          "system('rm -rf /')", "= 'P'", "Natureza = 'P' and Natureza = 'R'"}) {
    EXPECT_EQ(errorKindOf([&] { c->setFilter(bad); }), ErrorKind::InvalidArgument) << bad;
    EXPECT_EQ(c->filter(), "Natureza = 'P'");
    EXPECT_EQ(c->recordCount(), 2) << bad;
  }
  // A filter on a field that is not there is the engine's error.
  EXPECT_EQ(errorKindOf([&] { c->setFilter("Tipo = 'P'"); }), ErrorKind::NotFound);
  // Set on a closed table, a bad text is refused at open.
  c->close();
  c->setFilter("Natureza == 'P'");
  EXPECT_EQ(errorKindOf([&] { c->open(); }), ErrorKind::InvalidArgument);
}

TEST_F(TableTest, KeyedTableUsesItsKeyAsPrimaryIndex) {
  makeContas({{i(3), t("P"), t(""), t("c")}, {i(7), t("P"), t(""), t("a")}, {i(9), t("R"), t(""), t("b")}});
  auto c = table("ContasPR");  // ".DB" added
  c->open();
  EXPECT_TRUE(c->findKey({7}));
  EXPECT_EQ(c->asString("Observacao"), "a");
  EXPECT_TRUE(c->findKey({"9"}));  // a key given as text is converted
  EXPECT_FALSE(c->findKey({8}));
  c->findNearest({8});
  EXPECT_EQ(c->asInteger("CodigoCPR"), 9);
}

TEST_F(TableTest, AppendPostAndConversionsOfWrittenText) {
  makeWork();
  auto w = table("Work.db");
  w->open();
  w->append();
  EXPECT_EQ(w->state(), DataSetState::Insert);
  w->setAsString("Data", "05/03/24");
  w->setAsString("Valor", "1234,5");
  w->setAsString("Qtde", "42");
  w->setAsString("Hora", "13:45:10");
  w->setAsString("Texto", "abcdefghijKLM");  // cut to the field's width
  w->setAsString("Curto", "");               // empty text leaves the field empty
  EXPECT_EQ(w->asString("Data"), "05/03/2024");  // reads see the buffer
  w->post();
  EXPECT_EQ(w->state(), DataSetState::Browse);
  EXPECT_EQ(w->recordCount(), 1);
  EXPECT_DOUBLE_EQ(w->asDateTime("Data"), day(2024, 3, 5));
  EXPECT_DOUBLE_EQ(w->asFloat("Valor"), 1234.5);
  EXPECT_EQ(w->asInteger("Qtde"), 42);
  EXPECT_EQ(w->asString("Hora"), "13:45:10");
  EXPECT_EQ(w->asString("Texto"), "abcdefghij");
  EXPECT_TRUE(w->isNull("Curto"));

  w->append();
  w->setAsDateTime("Data", day(2025, 12, 31) + 0.75);  // the time of day is dropped
  w->setAsFloat("Qtde", 2.6);
  w->setAsInteger("Valor", 7);
  w->setAsDateTime("Texto", day(2025, 1, 2));
  w->setAsFloat("Texto", 2.5);
  w->post();
  EXPECT_EQ(w->asString("Data"), "31/12/2025");
  EXPECT_EQ(w->asInteger("Qtde"), 3);
  EXPECT_EQ(w->asString("Texto"), "2,5");

  // Values a field cannot take: the engine's error, the record stays in insert
  // state and nothing is written.
  w->append();
  for (auto [field, text] : std::vector<std::pair<const char*, const char*>>{
           {"Data", "31/02/2024"}, {"Data", "amanhã"}, {"Valor", "12abc"}, {"Qtde", "4.5"},
           {"Curto", "40000"}, {"Hora", "25:00"}}) {
    EXPECT_EQ(errorKindOf([&] { w->setAsString(field, text); }), ErrorKind::InvalidArgument) << field << text;
  }
  EXPECT_EQ(w->state(), DataSetState::Insert);
  w->cancel();
  w->close();
  EXPECT_EQ(px::PxTable::open(os::fsPath(dados("Work.db")), px::OpenMode::ReadOnly)->recordCount(), 2u);
}

// Text goes to the file and comes back whole wherever its first non-ASCII
// character or its end falls (ASCII runs are converted several at a time).
TEST_F(TableTest, WrittenTextKeepsEveryCharacterWhereverTheFirstAccentFalls) {
  makeWork();
  auto w = table("Work.db");
  w->open();
  const std::vector<QString> texts = {
      "a", "abc", "abcd", "abcdefgh", "abcdefghij", QString::fromUtf8("abcdefghé"), QString::fromUtf8("é"), QString::fromUtf8("aé"), QString::fromUtf8("abcé"),
      QString::fromUtf8("abcdé"), QString::fromUtf8("abcdefgé"), QString::fromUtf8("São Paulo"),
      QString::fromUtf8("ÇÃO€ção"), QString::fromUtf8("a€bcdefgh")};
  for (const QString& t : texts) {
    w->append();
    w->setAsString("Texto", t);
    w->post();
  }
  w->close();
  w->open();
  EXPECT_EQ(column(*w, "Texto"), texts);
}

TEST_F(TableTest, EditCancelCloseAndBrowseStateRules) {
  makeWork();
  auto w = table("Work.db");
  w->open();
  // Post and cancel do nothing in browse state.
  w->post();
  w->cancel();
  EXPECT_EQ(w->state(), DataSetState::Browse);
  // Writing outside edit state is refused.
  EXPECT_EQ(errorKindOf([&] { w->setAsString("Texto", "x"); }), ErrorKind::State);

  // Edit on an empty table starts a new record.
  w->edit();
  EXPECT_EQ(w->state(), DataSetState::Insert);
  w->setAsString("Texto", "um");
  w->edit();  // already appending: nothing happens, the value stays
  EXPECT_EQ(w->state(), DataSetState::Insert);
  EXPECT_EQ(w->asString("Texto"), "um");
  w->post();

  w->edit();
  EXPECT_EQ(w->state(), DataSetState::Edit);
  w->setAsString("Texto", "dois");
  w->cancel();
  EXPECT_EQ(w->asString("Texto"), "um");

  w->edit();
  w->setAsString("Texto", "três");
  w->post();
  EXPECT_EQ(w->recordCount(), 1);
  EXPECT_EQ(w->asString("Texto"), "três");

  // Close discards an unposted append and an unposted edit.
  w->append();
  w->setAsString("Texto", "perdido");
  w->close();
  w->open();
  w->edit();
  w->setAsString("Texto", "perdido");
  w->close();
  w->open();
  EXPECT_EQ(column(*w, "Texto"), (std::vector<QString>{"três"}));

  // Moving posts the record being edited.
  w->edit();
  w->setAsString("Texto", "quatro");
  w->first();
  EXPECT_EQ(w->state(), DataSetState::Browse);
  EXPECT_EQ(w->asString("Texto"), "quatro");
}

TEST_F(TableTest, PostedRecordsTakeTheirPlaceInTheCurrentIndex) {
  makeWork();
  engine->registerIndex({"Work.db", "PorTexto", {"Texto"}});
  auto w = table("Work.db");
  w->setIndexName("PorTexto");
  w->open();
  for (const char* s : {"b", "a", "c", "a"}) {
    w->append();
    w->setAsString("Texto", s);
    w->setAsInteger("Qtde", w->recordCount());
    w->post();
    EXPECT_EQ(w->asString("Texto"), s);  // the posted record is current
  }
  EXPECT_EQ(column(*w, "Qtde"), (std::vector<QString>{"1", "3", "0", "2"}));
  // An edit that changes the key moves the record.
  ASSERT_TRUE(w->findKey({"c"}));
  w->edit();
  w->setAsString("Texto", "0");
  w->post();
  EXPECT_EQ(column(*w, "Texto"), (std::vector<QString>{"0", "a", "a", "b"}));
}

TEST_F(TableTest, EmptyTableOpenOrClosed) {
  makeWork();
  auto w = table("Work.db");
  w->open();
  for (int k = 0; k < 3; ++k) {
    w->append();
    w->setAsInteger("Qtde", k);
    w->post();
  }
  w->emptyTable();
  EXPECT_TRUE(w->eof());
  EXPECT_EQ(w->recordCount(), 0);
  w->append();
  w->setAsInteger("Qtde", 9);
  w->post();
  w->close();
  w->emptyTable();
  w->open();
  EXPECT_EQ(w->recordCount(), 0);
}

TEST_F(TableTest, ReadOnlyComponentNeverChangesAByte) {
  standardParcelas();
  makeContas({{i(10), t("P"), t("Boleto"), t("Aluguel")}});
  const QByteArray before = fileBytes(dados("Parcelas.DB"));
  const QByteArray contasBefore = fileBytes(dados("ContasPR.db"));
  {
    // A component that only reads changes nothing even when it may write.
    auto p = table("Parcelas.DB");
    p->setIndexName("DataVenc");
    p->open();
    p->findNearest({day(2024, 3, 1)});
    for (; !p->eof(); p->next()) p->asString("Meio");
    p->setIndexName("Meio");
    p->edit();
    p->cancel();
    p->close();
    auto ro = table("ContasPR.db");
    ro->setReadOnly(true);
    ro->open();
    EXPECT_EQ(errorKindOf([&] { ro->edit(); }), ErrorKind::State);
    EXPECT_EQ(errorKindOf([&] { ro->append(); }), ErrorKind::State);
    EXPECT_EQ(errorKindOf([&] { ro->emptyTable(); }), ErrorKind::State);
    EXPECT_EQ(ro->recordCount(), 1);
  }
  EXPECT_EQ(fileBytes(dados("Parcelas.DB")), before);
  EXPECT_EQ(fileBytes(dados("ContasPR.db")), contasBefore);
  // A keyed business table refuses writes from a component that may write.
  auto c = table("ContasPR.db");
  c->open();
  c->edit();
  c->setAsString("Observacao", "x");
  EXPECT_EQ(errorKindOf([&] { c->post(); }), ErrorKind::NotSupported);
  c->close();
  EXPECT_EQ(fileBytes(dados("ContasPR.db")), contasBefore);
}

TEST_F(TableTest, TwoComponentsOnOneFile) {
  standardParcelas();
  makeWork();
  auto a = table("Work.db");
  auto b = table("WORK.DB");
  a->open();
  b->open();
  a->append();
  a->setAsString("Texto", "de a");
  a->post();
  b->first();  // sees what the other component wrote
  EXPECT_EQ(b->recordCount(), 1);
  EXPECT_EQ(b->asString("Texto"), "de a");

  // Two cursors on the instalments: independent positions and indexes.
  auto p1 = table("Parcelas.DB");
  auto p2 = table("Parcelas.DB");
  p1->setIndexName("DataVenc");
  p1->open();
  p2->open();
  p1->findNearest({day(2024, 4, 1)});
  p2->next();
  EXPECT_EQ(p1->asString("CodigoParc"), "7");
  EXPECT_EQ(p2->asString("CodigoParc"), "2");
}

TEST_F(TableTest, DetailFollowsItsMaster) {
  standardParcelas();
  makeContas({{i(10), t("P"), t(""), t("")}, {i(11), t("P"), t(""), t("")}, {i(14), t("P"), t(""), t("")}});
  auto master = table("ContasPR.db");
  auto detail = table("Parcelas.DB");
  detail->setIndexName("CodCPR");
  detail->setMasterSource(master.get(), "CodigoCPR");
  master->open();
  detail->open();
  EXPECT_EQ(column(*detail, "CodigoParc"), (std::vector<QString>{"1", "3", "6"}));
  master->next();
  EXPECT_EQ(column(*detail, "CodigoParc"), (std::vector<QString>{"2", "5"}));
  master->next();  // an account without instalments
  EXPECT_TRUE(detail->eof());
  EXPECT_EQ(detail->recordCount(), 0);
  ASSERT_TRUE(master->findKey({10}));
  EXPECT_EQ(detail->recordCount(), 3);
  master->close();  // no master record: nothing visible
  EXPECT_EQ(detail->recordCount(), 0);
}

// What the engine's registry of tables owes: a master going away leaves its
// detail unlinked, and tables that outlive the engine refuse to work.
TEST_F(TableTest, MasterOrEngineGoingAwayLeavesNoDanglingLink) {
  standardParcelas();
  makeContas({{i(10), t("P"), t(""), t("")}});
  auto detail = table("Parcelas.DB");
  detail->setIndexName("CodCPR");
  {
    auto master = table("ContasPR.db");
    detail->setMasterSource(master.get(), "CodigoCPR");
    master->open();
    detail->open();
    EXPECT_EQ(detail->recordCount(), 3);
  }
  detail->first();  // the master is gone: the detail keeps what it showed
  EXPECT_EQ(detail->recordCount(), 3);
  detail->setIndexName("CodCPR");  // and, ordered anew, follows no master
  EXPECT_EQ(detail->recordCount(), 8);

  engine.reset();
  EXPECT_FALSE(detail->active());
  EXPECT_EQ(errorKindOf([&] { detail->open(); }), ErrorKind::State);
}

TEST_F(TableTest, PlaceCannotChangeWhileOpen) {
  makeWork();
  auto w = table("Work.db");
  w->open();
  EXPECT_EQ(errorKindOf([&] { w->setTableName("Outra.db"); }), ErrorKind::State);
  EXPECT_EQ(errorKindOf([&] { w->setDatabaseName("ZEDUZIRI"); }), ErrorKind::State);
  auto missing = table("NaoHa.db");
  EXPECT_EQ(errorKindOf([&] { missing->open(); }), ErrorKind::NotFound);
}

}  // namespace

// A field copied from another table's current record is what the text
// read there and written here makes: cut to the width in characters, empty
// as blank, other kinds through their text, the same errors. Dates too, in
// every short date form: the day 0 (30/12/1899) written blank, and a
// two-digit year read back by the suite's rule.
TEST_F(TableTest, FieldCopiedFromAnotherTableIsItsTextWritten) {
  using px::FieldType;
  make("Fonte.db",
       {{"Texto", FieldType::Alpha, 20}, {"Numero", FieldType::Long, 4}, {"Data", FieldType::Date, 4}},
       {{t("abcdefghijKLM"), i(42), d(2024, 3, 5)},
        {t("ÇÃO€çãoãéíõúabc"), nul(), nul()},
        {t("São Paulo"), i(-7), d(1999, 12, 31)},
        {nul(), i(123456789), nul()},
        {t("12"), i(0), d(2024, 2, 29)},
        {t("abcdefghi€"), nul(), nul()},
        {t("x"), i(-2147483647), d(1899, 12, 30)},
        {t("y"), i(2147483647), d(1850, 1, 2)},
        {t("z"), i(5), d(999, 5, 1)},
        {t("w"), i(-1), d(9999, 12, 31)}});
  makeWork();
  auto src = table("Fonte.db");
  src->open();
  auto w = table("Work.db");
  w->open();
  const std::vector<std::pair<const char*, const char*>> copies = {
      {"Texto", "Texto"}, {"Texto", "Numero"}, {"Texto", "Data"}, {"Qtde", "Texto"},
      {"Data", "Data"},   {"Qtde", "Numero"},  {"Valor", "Texto"}};
  int compared = 0;
  auto copyBoth = [&](const char* to, const char* from) {
    w->append();
    const auto copied = outcome([&] { w->setAsStringFrom(to, *src, from); });
    const QString viaCopy = w->asString(to);
    const bool nullViaCopy = w->isNull(to);
    w->cancel();
    w->append();
    const auto written = outcome([&] { w->setAsString(to, src->asString(from)); });
    EXPECT_EQ(copied, written) << to << " <- " << from << " " << src->asString(from).toStdString();
    EXPECT_EQ(viaCopy, w->asString(to)) << to << " <- " << from;
    EXPECT_EQ(nullViaCopy, w->isNull(to)) << to << " <- " << from;
    w->cancel();
    ++compared;
  };
  const std::vector<std::pair<QString, QChar>> forms = {
      {"dd/mm/yyyy", '/'}, {"dd/mm/yy", '/'}, {"yyyy/mm/dd", '-'}, {"m/d/yyyy", '.'}, {"dd/mm/yyyy 'x'", '/'}};
  for (const auto& [form, sep] : forms) {
    SCOPED_TRACE(form.toStdString());
    engine->dateFormat().shortDateFormat = form;
    engine->dateFormat().dateSeparator = sep;
    for (src->first(); !src->eof(); src->next())
      for (const auto& [to, from] : copies) copyBoth(to, from);
  }
  engine->dateFormat() = store::DateFormat::brazilian();
  // A record being written is read from its buffer, as asString reads it.
  src->append();
  src->setAsString("Texto", "novo texto longo");
  copyBoth("Texto", "Texto");
  src->cancel();
  EXPECT_EQ(compared, 10 * int(forms.size()) * int(copies.size()) + 1);

  // And what goes to the file is the same text.
  src->first();
  w->append();
  w->setAsStringFrom("Texto", *src, "Texto");
  w->post();
  src->next();
  w->append();
  w->setAsStringFrom("Texto", *src, "Texto");
  w->post();
  w->close();
  w->open();
  EXPECT_EQ(column(*w, "Texto"), (std::vector<QString>{"abcdefghij", QString::fromUtf8("ÇÃO€çãoãéí")}));
}

// Whether a field reads as text is what its text says, for each type: a
// blank field, a date on day 0 (30/12/1899), a zero, a record being written.
TEST_F(TableTest, HasTextIsWhetherItsTextIsEmpty) {
  using px::FieldType;
  make("Fonte.db",
       {{"Texto", FieldType::Alpha, 10},
        {"Numero", FieldType::Long, 4},
        {"Data", FieldType::Date, 4},
        {"Valor", FieldType::Number, 8}},
       {{t("abc"), i(0), d(1899, 12, 30), n(0)},
        {nul(), nul(), nul(), nul()},
        {t(" "), i(-3), d(2027, 1, 7), n(-1.5)},
        {t("x"), i(7), d(1899, 12, 31), nul()}});
  auto src = table("Fonte.db");
  src->open();
  const std::vector<const char*> fields = {"Texto", "Numero", "Data", "Valor"};
  int rows = 0;
  for (src->first(); !src->eof(); src->next(), ++rows)
    for (const char* f : fields) EXPECT_EQ(src->hasText(f), !src->asString(f).isEmpty()) << rows << " " << f;
  EXPECT_EQ(rows, 4);
  src->append();
  src->setAsString("Numero", "5");
  for (const char* f : fields) EXPECT_EQ(src->hasText(f), !src->asString(f).isEmpty()) << "editing " << f;
  src->cancel();
}

// A scan of a big period a window at a time, as the builders make it, each
// window's payables looked up: every instalment of the period is met once,
// in due-date order, and every lookup finds the payable the table holds.
// The orders are made from the reads that prove them, with the records of
// the whole period and of all its payables copied out on the way; with the
// payables' blocks out of key order they are sorted instead.
TEST_F(TableTest, BigPeriodScanMeetsEveryInstalmentAndItsPayable) {
  const int count = 25000;
  const QDate start(2024, 1, 1);
  for (const bool inKeyOrder : {true, false}) {
    SCOPED_TRACE(inKeyOrder ? "payables in key order" : "two payables out of key order");
    std::vector<std::vector<px::Value>> contas, parcelas;
    for (int r = 0; r < count; ++r) {
      const int code = !inKeyOrder && (r == count / 2 || r == count / 2 + 1) ? (r == count / 2 ? r + 1 : r - 1) : r;
      contas.push_back({i(code), t(code % 7 ? "P" : "R"), t("Boleto"), t(("conta " + std::to_string(code)).c_str())});
    }
    for (int r = 0; r < count; ++r) {
      const QDate due = start.addDays(r * 37 % 365);
      parcelas.push_back({i(r), i(int64_t(r) * 7919 % count), d(due.year(), due.month(), due.day()), nul(), n(r),
                          t("")});
    }
    makeContas(contas);
    makeParcelas(parcelas);
    engine->setIndexCacheDir(dir.path() + "/cache");
    auto p = table("Parcelas.DB");
    p->setIndexFieldNames("DataVencim");
    p->open();
    auto c = table("ContasPR.db");
    c->setIndexFieldNames("CodigoCPR");
    c->setFilter("Natureza = 'P'");
    c->setFiltered(true);
    c->open();
    const double from = day(2024, 3, 1), upTo = day(2024, 6, 30);
    const int window = 1000;
    p->expectRange({from}, {upTo}, window);
    p->findNearest({from});
    std::vector<std::pair<double, int>> met;
    int left = 0, windows = 0;
    for (; !p->eof(); p->next()) {
      if (left == 0) {
        left = p->readAhead({upTo}, window);
        c->readAheadLookups(*p, "CodigoCPR");
        windows += left > 0;
      }
      if (left > 0) --left;
      const double due = p->asDateTime("DataVencim");
      if (due > upTo) break;
      const int code = p->asInteger("CodigoCPR");
      met.push_back({due, p->asInteger("CodigoParc")});
      ASSERT_EQ(c->findKey({code}), code % 7 != 0) << code;
      if (code % 7) {
        ASSERT_EQ(c->asString("Observacao"), QString("conta %1").arg(code));
      }
    }
    std::vector<std::pair<double, int>> expected;
    for (int r = 0; r < count; ++r) {
      const double due = calendar::dayNumber(start.addDays(r * 37 % 365));
      if (due >= from && due <= upTo) expected.push_back({due, r});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(met, expected);
    EXPECT_GT(windows, 5);
  }
}

// Rows made straight in a table's bytes are the rows append/set/post make:
// the same errors, the same texts and numbers read back while they are
// made, and the same file, for every kind of copy (texts of one code page
// and of another, too long, not ASCII, blank; dates inside and outside the
// years a short date reads back, under forms that read back and one that
// does not; whole numbers into texts) and every setter.
TEST_F(TableTest, RowsMadeInBytesAreThoseOfAppendAndPost) {
  using px::FieldType;
  const std::vector<px::FieldDef> sourceFields = {
      {"Texto", FieldType::Alpha, 20}, {"Numero", FieldType::Long, 4}, {"Data", FieldType::Date, 4}, {"Valor", FieldType::Number, 8}};
  const std::vector<std::vector<px::Value>> sourceRows = {
      {t("abcdefghijKLM"), i(42), d(2024, 3, 5), n(1.5)},
      {t("ÇÃO€çãoãéíõúabc"), nul(), nul(), nul()},
      {t("São Paulo"), i(-7), d(1999, 12, 31), n(-0.0)},
      {nul(), i(123456789), nul(), n(1e300)},
      {t("Ü"), i(0), d(2024, 2, 29), n(0.1)},
      {t("x"), i(-2147483647), d(1899, 12, 30), n(3)},
      {t("y"), i(2147483647), d(1850, 1, 2), n(4)},
      {t("z"), i(5), d(999, 5, 1), n(5)},
      {t("w"), i(-1), d(9999, 12, 31), n(6)}};
  make("Fonte.db", sourceFields, sourceRows);
  // The same records in another code page: only ASCII goes as bytes.
  px::CreateOptions cp850;
  cp850.codePage = 850;
  std::vector<std::vector<px::Value>> in850 = sourceRows;
  in850[1][0] = t("ÇÃO£çãoãéíõúabc");  // no euro in 850
  px::PxTable::create(os::fsPath(dados("Outra.db")), sourceFields, cp850, in850);
  const std::vector<px::FieldDef> workFields = {{"Texto", FieldType::Alpha, 10}, {"Longo", FieldType::Alpha, 30},
                                               {"Data", FieldType::Date, 4},    {"Valor", FieldType::Number, 8},
                                               {"Qtde", FieldType::Long, 4},    {"Digitos", FieldType::Alpha, 5}};
  make("ViaPost.db", workFields, {});
  make("ViaRows.db", workFields, {});
  auto viaPost = table("ViaPost.db");
  auto viaRows = table("ViaRows.db");
  viaPost->open();
  viaRows->open();
  store::Table::Rows rows(*viaRows);
  ASSERT_TRUE(rows.inBytes());

  struct Copy {
    const char* to;
    const char* from;
  };
  const std::vector<Copy> copies = {{"Texto", "Texto"}, {"Longo", "Texto"}, {"Data", "Data"},   {"Digitos", "Numero"},
                                    {"Longo", "Numero"}, {"Longo", "Data"}, {"Qtde", "Numero"}, {"Valor", "Valor"},
                                    {"Texto", "Valor"}};
  int rowsMade = 0;
  for (const char* file : {"Fonte.db", "Outra.db"}) {
    auto src = table(file);
    src->open();
    const std::vector<std::pair<QString, QChar>> forms = {{"dd/mm/yyyy", '/'}, {"dd/mm/yy", '/'}, {"yyyy-mm-dd", '-'}};
    for (const auto& [form, sep] : forms) {
      engine->dateFormat().shortDateFormat = form;
      engine->dateFormat().dateSeparator = sep;
      for (src->first(); !src->eof(); src->next()) {
        for (const Copy& c : copies) {
          SCOPED_TRACE(std::string(file) + " " + form.toStdString() + " " + c.to + " <- " + c.from + " " +
                       src->asString(c.from).toStdString());
          QString postText, rowsText;
          const auto posted = outcome([&] {
            viaPost->append();
            viaPost->setAsStringFrom(c.to, *src, c.from);
            viaPost->setAsFloat("Valor", src->asFloat("Valor") + 1);
            viaPost->setAsString("Longo", viaPost->asString("Longo") + "!");
            postText = viaPost->asString(c.to);
            viaPost->post();
          });
          if (posted) viaPost->cancel();
          const auto made = outcome([&] {
            rows.start();
            rows.setAsStringFrom(rows.field(c.to), *src, c.from);
            rows.setAsFloat(rows.field("Valor"), src->asFloat("Valor") + 1);
            rows.setAsString(rows.field("Longo"), rows.asString(rows.field("Longo")) + "!");
            rowsText = rows.asString(rows.field(c.to));
            rows.post();
          });
          ASSERT_EQ(posted, made);
          if (!posted) {
            EXPECT_EQ(postText, rowsText);
            ++rowsMade;
          }
        }
        // Dates and numbers set directly, and a text set, read back alike.
        viaPost->append();
        rows.start();
        const double day = src->asDateTime("Data");
        viaPost->setAsDateTime("Data", day);
        rows.setAsDateTime(rows.field("Data"), day);
        viaPost->setAsString("Texto", src->asString("Texto"));
        rows.setAsString(rows.field("Texto"), src->asString("Texto"));
        EXPECT_EQ(viaPost->asString("Texto"), rows.asString(rows.field("Texto")));
        EXPECT_EQ(viaPost->asFloat("Data"), rows.asFloat(rows.field("Data")));
        viaPost->post();
        rows.post();
        ++rowsMade;
      }
    }
  }
  engine->dateFormat() = store::DateFormat::brazilian();
  EXPECT_GT(rowsMade, 200);
  viaPost->close();
  viaRows->close();
  // Record for record, byte for byte (the headers differ in the tables' names).
  auto a = px::PxTable::open(os::fsPath(dados("ViaPost.db")), px::OpenMode::ReadOnly);
  auto b = px::PxTable::open(os::fsPath(dados("ViaRows.db")), px::OpenMode::ReadOnly);
  ASSERT_EQ(a->recordCount(), uint32_t(rowsMade));
  ASSERT_EQ(b->recordCount(), uint32_t(rowsMade));
  const size_t size = a->info().recordSize;
  for (uint32_t r = 0; r < a->recordCount(); ++r) {
    const std::vector<uint8_t> x(a->record(r).bytes(), a->record(r).bytes() + size);
    const std::vector<uint8_t> y(b->record(r).bytes(), b->record(r).bytes() + size);
    size_t at = 0;
    while (at < size && x[at] == y[at]) ++at;
    ASSERT_EQ(at, size) << "registro " << r << ", byte " << at;
  }
}

// Rows go straight into the bytes only of a table that takes them whole;
// elsewhere, and where the caller asks, they go through the component (an
// auto-increment table numbering them itself).
TEST_F(TableTest, RowsInBytesOnlyWhereTheTableTakesThemWhole) {
  using px::FieldType;
  make("ComContador.db", {{"Codigo", FieldType::AutoInc, 4}, {"Texto", FieldType::Alpha, 10}}, {});
  makeWork();
  auto counted = table("ComContador.db");
  counted->open();
  store::Table::Rows numbered(*counted);
  EXPECT_FALSE(numbered.inBytes());
  auto readOnly = table("Work.db");
  readOnly->setReadOnly(true);
  readOnly->open();
  EXPECT_FALSE(store::Table::Rows(*readOnly).inBytes());
  auto closed = table("Work.db");
  EXPECT_FALSE(store::Table::Rows(*closed).inBytes());
  auto editing = table("Work.db");
  editing->open();
  editing->append();
  EXPECT_FALSE(store::Table::Rows(*editing).inBytes());
  editing->cancel();
  EXPECT_TRUE(store::Table::Rows(*editing).inBytes());
  EXPECT_FALSE(store::Table::Rows(*editing, false).inBytes());

  for (const char* text : {"um", "dois"}) {
    numbered.start();
    numbered.setAsString(numbered.field("Texto"), text);
    EXPECT_EQ(numbered.asString(numbered.field("Texto")), text);
    numbered.post();
  }
  EXPECT_EQ(column(*counted, "Codigo"), (std::vector<QString>{"1", "2"}));
  EXPECT_EQ(column(*counted, "Texto"), (std::vector<QString>{"um", "dois"}));
}
