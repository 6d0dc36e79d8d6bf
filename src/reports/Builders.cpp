/*
 * Defines the report builders as settings for one shared scan: each fills a ScanChoices with the
 * rows to include, the description field where it matters and extra steps as callbacks, and
 * MontaTabCPR carries it out. Listings take their layout from the context's report code, so one
 * builder can serve several codes. The charts set no layout; their ending step consolidates the
 * scanned amounts into DespCons and shows them.
 */
#include <memory>

#include "reports/Catalog.h"
#include "reports/ConsolidaDespCons.h"
#include "reports/MontaTabCPR.h"

namespace reports {

namespace {

// The layout of the report being built; empty (no run) for a code of no listing.
QString layoutOf(const ReportContext& ctx) {
  const ReportEntry* e = findReport(ctx.reportCode);
  return e && e->layout ? QString::fromUtf8(e->layout) : QString();
}

ScanChoices dueListing(const ReportContext& ctx, InclusionTest include, const char* description) {
  ScanChoices c;
  c.include = std::move(include);
  c.descriptionField = description;
  c.layout = layoutOf(ctx);
  return c;
}

ScanChoices paidListing(const ReportContext& ctx, InclusionTest include) {
  ScanChoices c;
  c.scanIndex = "DataPagto";
  c.scanField = "DataPagto";
  c.include = std::move(include);
  c.layout = layoutOf(ctx);
  c.closeParcAfterScan = true;
  return c;
}

// The payment status of the current instalment, against today.
QString paymentStatus(ReportContext& ctx) {
  // Reads the record Parc stands on, so it belongs inside the scan. A payment date up to today is
  // "Pago". A later one is "Pago Antecipado" only without QAut "S" and when the due date falls
  // after the payment: today 10, payment 15, due 20. Due on 12, it is "Pagto. Programado".
  store::Table& parc = ctx.tables.Parc;
  const double today = todayDayNumber(ctx);
  if (!parc.asString("DataPagto").isEmpty()) {
    const double pagto = parc.asDateTime("DataPagto");
    if (today >= pagto) return "Pago";
    if (parc.asString("QAut") == "S") return "Pagto. Programado";
    if (parc.asDateTime("DataVencim") > pagto) return "Pago Antecipado";
    return "Pagto. Programado";
  }
  const double vencim = parc.asDateTime("DataVencim");
  if (today > vencim) return "Atrasado";
  if (today == vencim) return "VENCENDO HOJE";
  return QString();
}

// One TabCPR row per transfer of the period, under its origin account.
void transferPass(ReportContext& ctx) {
  store::Table& tr = ctx.tables.Transfer;
  store::Table& tab = ctx.tables.TabCPR;
  tr.setIndexName("DataTransf");
  tr.open();
  // Starts at the first transfer on or after the period's start; with rows in date order, the
  // first one past the end can stop the loop.
  tr.findNearest({QVariant(ctx.periodStart)});
  while (!tr.eof()) {
    const double data = tr.asDateTime("Data");
    if (data < ctx.periodStart || data > ctx.periodEnd) break;
    // TabCPR must be open already: this pass adds to the rows of the scan and neither empties nor
    // closes the table.
    tab.append();
    tab.setAsString("Natureza", "P");
    tab.setAsDateTime("DataVenc", data);
    tab.setAsFloat("Valor", tr.asFloat("Valor"));
    tab.setAsString("Descricao", tr.asString("Motivo"));
    tab.setAsString("CliFor", "Transf. p/ a cta. " + tr.asString("CtaDestino"));
    tab.setAsString("Parcela", QString());
    tab.setAsFloat("ValorPago", tr.asFloat("Valor"));
    tab.setAsString("DataPagto", tr.asString("Data"));
    tab.setAsString("Meio", tr.asString("Meio"));
    tab.setAsString("NumCta", tr.asString("CtaOrigem"));
    tab.setAsString("NumDocumento", tr.asString("NumDocumento"));
    tab.post();
    tr.next();
  }
  tr.close();
}

// Phases 2 and 3 of the expense charts.
void runChart(ReportContext& ctx, InclusionTest include, const QString& title) {
  ScanChoices c;
  c.include = std::move(include);
  c.descriptionField = "Descricao";
  c.runningTotal = false;
  c.claimDespCons = true;
  // Shared with the ending callback, which keeps the sums alive behind the raw pointer in c.sums
  // for as long as that callback exists.
  auto sums = std::make_shared<ExpenseSums>();
  c.sums = sums.get();
  c.ending = [title, sums](ReportContext& cx) {
    ConsolidaDespCons(cx, *sums);
    // DespCons is already filled here, so a context without a chart still gets the table.
    if (!cx.chart) return;
    store::Table& desp = cx.tables.DespCons;
    desp.setIndexName("ValorDesp");
    desp.open();
    cx.chart->showChart(title, desp);
  };
  MontaTabCPR(ctx, c);
}

}  // namespace

void MontaContasAPagar(ReportContext& ctx) {
  MontaTabCPR(ctx, dueListing(ctx, notPaidAsOfToday, "Observacao"));
}

void MontaConsolidacao(ReportContext& ctx) {
  MontaTabCPR(ctx, dueListing(ctx, notPaidAsOfToday, "Descricao"));
}

void MontaConsolidDespesa(ReportContext& ctx) {
  MontaTabCPR(ctx, dueListing(ctx, hasPaidAmount, "Descricao"));
}

// Same choices as MontaContasAPagar; the layout found by report code makes the difference.
void MontaContasAPagarConta(ReportContext& ctx) {
  MontaTabCPR(ctx, dueListing(ctx, notPaidAsOfToday, "Observacao"));
}

void MontaChequesPre(ReportContext& ctx) {
  MontaTabCPR(ctx, dueListing(ctx, hasNoPaymentDate, "Observacao"));
}

void MontaDespesas(ReportContext& ctx) {
  ScanChoices c = dueListing(ctx, includeAll, "Observacao");
  // Runs before the row is posted, so the status goes into the same TabCPR record as its
  // instalment.
  c.beforePost = [](ReportContext& cx) { cx.tables.TabCPR.setAsString("Observacao", paymentStatus(cx)); };
  MontaTabCPR(ctx, c);
}

void MontaContasPagas(ReportContext& ctx) {
  ScanChoices c = paidListing(ctx, paidAmountPositive);
  // One index cannot keep both the means and the account together: the
  // balance per means walks the work table's index on Meio, not NConta.
  c.afterScan = [](ReportContext& cx) { balancePass(cx, "Meio", "Meio", "ValorPago"); };
  MontaTabCPR(ctx, c);
}

void MontaContasPagasConta(ReportContext& ctx) {
  ScanChoices c = paidListing(ctx, paymentDateReached);
  // Transfers must be in TabCPR before the balance pass, or the balances per account would leave
  // them out.
  c.afterScan = [](ReportContext& cx) {
    transferPass(cx);
    balancePass(cx, "NConta", "NumCta", "Valor");
  };
  MontaTabCPR(ctx, c);
}

void MontaResumoDespesas(ReportContext& ctx) { runChart(ctx, includeAll, "Resumo das Despesas"); }

void MontaResumoContasAPagar(ReportContext& ctx) {
  runChart(ctx, notPaidAsOfToday, "Resumo das Contas a Pagar");
}

}  // namespace reports
