#include "reports/MontaTabCPR.h"

#include <QStringBuilder>
#include <cmath>

#include "calendar/Calendar.h"
#include "os/MessageSink.h"
#include "reports/ConsolidaDespCons.h"
#include "reports/PaymentForms.h"
#include "reports/Real48.h"

namespace reports {

namespace {

// Keys of the date indexes are day numbers.
QVariant dateKey(double dayNumber) { return QVariant(dayNumber); }

// A payment date is recorded when its text is not empty.
bool hasPaymentDate(store::Table& parc) { return parc.hasText("DataPagto"); }

double wholeDay(double dayNumber) { return std::floor(dayNumber); }

// Instalments read ahead at a time: a week of a large pharmacy, about 10 MB.
constexpr int kWindowRecords = 16384;

}  // namespace

double todayDayNumber(const ReportContext& ctx) { return calendar::dayNumber(ctx.clock.today()); }

bool notPaidAsOfToday(ReportContext& ctx) {
  store::Table& parc = ctx.tables.Parc;
  if (!hasPaymentDate(parc)) return true;
  return wholeDay(parc.asDateTime("DataPagto")) > todayDayNumber(ctx);
}

bool hasPaidAmount(ReportContext& ctx) { return ctx.tables.Parc.asFloat("ValorPago") != 0; }

bool hasNoPaymentDate(ReportContext& ctx) { return !hasPaymentDate(ctx.tables.Parc); }

bool paidAmountPositive(ReportContext& ctx) { return ctx.tables.Parc.asFloat("ValorPago") > 0; }

bool paymentDateReached(ReportContext& ctx) {
  store::Table& parc = ctx.tables.Parc;
  if (!hasPaymentDate(parc)) return false;
  return todayDayNumber(ctx) >= wholeDay(parc.asDateTime("DataPagto"));
}

bool includeAll(ReportContext&) { return true; }

QString consistencyMessage(const QString& condPagto, const QString& codigoCPR) {
  if (condPagto.isEmpty())
    return QStringLiteral("Erro de consistência. Forma de Pagamento não informada. Ver, em Contas a Pagar, o Código CPR:") +
           codigoCPR;
  return QStringLiteral("Erro de consistência. Código FP: ") + condPagto +
         QStringLiteral(". Ver Contas a Pagar (Código CPR:") + codigoCPR;
}

QString tabCprPath(ReportContext& ctx) {
  return ctx.engine.tablePath(ctx.tables.TabCPR.databaseName(), ctx.tables.TabCPR.tableName());
}

store::WorkTableClaim claimWorkTable(ReportContext& ctx, store::Table& table) {
  return store::WorkTableClaim::take(ctx.engine.tablePath(table.databaseName(), table.tableName()), ctx.claimWaitMs,
                                     [&ctx](const QString& line) { ctx.messages.status(line); });
}

void balancePass(ReportContext& ctx, const QString& indexName, const QString& keyField,
                 const QString& amountField) {
  store::Table& t = ctx.tables.TabCPR;
  t.setIndexName(indexName);
  t.first();
  while (!t.eof()) {
    // Keys come from 15-character fields; a longer value is grouped by its
    // first 15 characters so that every row still joins the run it starts.
    const QString key = t.asString(keyField).left(15);
    Real48 total;
    while (!t.eof() && t.asString(keyField).left(15) == key) {
      total.add(t.asFloat(amountField));
      t.edit();
      t.setAsFloat("Saldo", total.toDouble());
      t.post();
      t.next();
    }
  }
}

void MontaTabCPR(ReportContext& ctx, const ScanChoices& c) {
  data::Form1Tables& tb = ctx.tables;
  store::Table& contas = tb.ContasPR;
  store::Table& formas = tb.FormasPg;
  store::Table& parc = tb.Parc;
  store::Table& tab = tb.TabCPR;
  const InclusionTest include = c.include ? c.include : InclusionTest(notPaidAsOfToday);

  // Preparation.
  contas.setFilter("Natureza = 'P'");
  contas.setFiltered(true);
  Real48 total;
  // From here until the rows have been read no other run may touch the work
  // tables; a run that cannot have them all touches none. Always TabCPR first.
  const store::WorkTableClaim claim = claimWorkTable(ctx, tab);
  const store::WorkTableClaim despClaim = c.claimDespCons ? claimWorkTable(ctx, tb.DespCons) : store::WorkTableClaim();
  tab.emptyTable();
  tab.open();
  // The work table is ours for the run: one lock, rows written a block at a time.
  store::Table::Fill fill(tab);
  formas.setIndexName("Descricao");
  formas.open();
  PaymentForms forms(formas);
  contas.setIndexName("CodigoCPR");
  contas.open();
  parc.setIndexName(c.scanIndex);
  parc.open();
  // The first window is read with the proof of the scan index's cache.
  parc.expectRange({dateKey(ctx.periodStart)}, {dateKey(ctx.periodEnd)}, kWindowRecords);
  parc.findNearest({dateKey(ctx.periodStart)});
  int readAheadLeft = 0;
  // One box per inconsistent instalment, until the user has the rest of
  // them gathered into one list, shown once the scan is over.
  os::RunMessages consistency(ctx.messages);
  // The payable's key, its list kept from row to row.
  QVariantList payable{QVariant()};
  // The rows go into the work table's bytes field by field; a report that
  // sets fields of its own on each row has them made on the component.
  store::Table::Rows rows(tab, !c.beforePost);
  // Its fields, named at the first row, as the setters would name them.
  struct {
    int dataVenc = -1, valor = 0, descricao = 0, cliFor = 0, parcela = 0, valorPago = 0, dataPagto = 0, saldo = 0,
        meio = 0, numCta = 0, numDocumento = 0;
  } at;

  // Scan loop: the date index lets it start at the period and stop after it.
  for (; !parc.eof(); parc.next()) {
    if (readAheadLeft == 0) {
      // The period's instalments, and then their payables, are read in the
      // order of the files a window at a time: rows that lie close together
      // cost one read, not one each. Past the period a window is empty.
      readAheadLeft = parc.readAhead({dateKey(ctx.periodEnd)}, kWindowRecords);
      contas.readAheadLookups(parc, "CodigoCPR");
    }
    if (readAheadLeft > 0) --readAheadLeft;
    const double scanDate = parc.asDateTime(c.scanField);
    if (scanDate < ctx.periodStart) break;
    if (scanDate > ctx.periodEnd) break;

    payable[0] = parc.asInteger("CodigoCPR");
    if (!contas.findKey(payable)) continue;  // not a payable: silently
    const QString condPagto = contas.asString("CondPagto");
    if (!forms.find(condPagto)) {
      consistency.add(consistencyMessage(condPagto, parc.asString("CodigoCPR")));
      continue;
    }
    if (!include(ctx)) continue;

    if (at.dataVenc < 0)
      at = {rows.field("DataVenc"), rows.field("Valor"),     rows.field("Descricao"), rows.field("CliFor"),
            rows.field("Parcela"),  rows.field("ValorPago"), rows.field("DataPagto"), rows.field("Saldo"),
            rows.field("Meio"),     rows.field("NumCta"),    rows.field("NumDocumento")};
    rows.start();
    rows.setAsDateTime(at.dataVenc, parc.asDateTime("DataVencim"));
    const double valor = parc.asFloat("ValorParcela");
    rows.setAsFloat(at.valor, valor);
    if (c.runningTotal) total.add(valor);
    rows.setAsStringFrom(at.descricao, contas, c.descriptionField);
    rows.setAsStringFrom(at.cliFor, contas, "NomeCliFor");
    // Made in one piece: a row's texts cost an allocation each.
    rows.setAsString(at.parcela, parc.asString("NumParcela") % u'/' % forms.quantity(condPagto));
    rows.setAsFloat(at.valorPago, parc.asFloat("ValorPago"));
    rows.setAsStringFrom(at.dataPagto, parc, "DataPagto");
    if (c.runningTotal) rows.setAsFloat(at.saldo, total.toDouble());
    rows.setAsStringFrom(at.meio, parc, "Meio");
    rows.setAsStringFrom(at.numCta, parc, "CodigoCta");
    rows.setAsStringFrom(at.numDocumento, parc, "NumDocumento");
    if (c.beforePost) c.beforePost(ctx);
    if (c.sums) c.sums->add(rows.asString(at.descricao), rows.asFloat(at.valor));
    rows.post();
  }

  if (c.closeParcAfterScan) parc.close();
  if (c.afterScan) c.afterScan(ctx);

  // Ending.
  fill.end();
  tab.close();
  if (parc.active()) parc.close();
  formas.close();
  contas.close();
  consistency.finish();

  if (c.ending) {
    c.ending(ctx);
    return;
  }
  if (c.layout.isEmpty()) return;
  ctx.relatorio.Run(c.layout, {.layoutPath = {},  // formed by Run from the layout's name
                               .tablePath = tabCprPath(ctx),
                               .reportCode = ctx.reportCode,
                               .periodStart = ctx.periodStart,
                               .periodEnd = ctx.periodEnd,
                               .supplier = ctx.supplier,
                               .summary = ctx.summary});
}

}  // namespace reports
