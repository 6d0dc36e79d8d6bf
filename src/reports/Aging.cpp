/*
 * Reports open payables by how many days they are past due, in two steps joined by the work table
 * TabCPR: one fills it with the open instalments, the other turns its rows into printed lines and
 * CSV rows. The range limits travel between the steps in the run request. Column numbers are the
 * shared convention: the function that places an instalment and the one that writes the headings
 * must count columns the same way, or amounts land under the wrong heading.
 */
#include "reports/Aging.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calendar/Calendar.h"
#include "os/MessageText.h"
#include "reports/MontaTabCPR.h"
#include "reports/Real48.h"

namespace reports {

using runner::Cell;
using runner::ColumnFormat;
using runner::LayoutColumn;
using runner::ReportLine;
using runner::ReportModel;

// Stops at the first failure, so `why` holds a single reason; it may be null and is left untouched
// on success.
std::optional<QVector<int>> parseAgingRanges(const QString& text, QString* why) {
  auto bad = [&](const QString& reason) -> std::optional<QVector<int>> {
    if (why) *why = reason;
    return std::nullopt;
  };
  const QStringList parts = text.split(',');
  // Splitting an empty text still yields one empty part, so the count is never 0 here; the digit
  // check below turns empty input away.
  if (parts.size() > kMaxAgingRanges)
    return bad(QStringLiteral("informe de 1 a %1 faixas de dias, não %2").arg(kMaxAgingRanges).arg(parts.size()));
  QVector<int> out;
  for (const QString& part : parts) {
    const QString p = part.trimmed();
    // Six characters at most keep toInt far from overflow, and the test for 0 to 9 turns away
    // signs, decimals and digits of other scripts.
    bool digits = !p.isEmpty() && p.size() <= 6;
    for (const QChar c : p) digits = digits && c >= '0' && c <= '9';
    if (!digits) return bad(QStringLiteral("faixa de dias inválida: \"%1\" (use números inteiros de dias, como 30,60,90)").arg(os::clipEcho(p)));
    const int days = p.toInt();
    if (days < 1) return bad(QStringLiteral("as faixas de dias começam em 1 dia ou mais"));
    // Equal neighbours fail too: 30,30 would give a second range headed 31–30 that no instalment
    // could reach.
    if (!out.isEmpty() && days <= out.last())
      return bad(QStringLiteral("as faixas de dias devem ser crescentes (%1 depois de %2)").arg(days).arg(out.last()));
    out << days;
  }
  return out;
}

QStringList agingHeadings(const QVector<int>& ranges, bool withoutDueDate) {
  QStringList out{QStringLiteral("A vencer")};
  int from = 1;
  for (int r : ranges) {
    out << QStringLiteral("%1\u2013%2").arg(from).arg(r);
    from = r + 1;
  }
  // Without ranges this reads "Acima de 0", which still agrees with agingColumn: it then returns 1
  // for anything past due.
  out << QStringLiteral("Acima de %1").arg(ranges.isEmpty() ? 0 : ranges.last());
  if (withoutDueDate) out << QStringLiteral("Sem vencimento");
  return out;
}

// Limits are inclusive and the first that fits wins, which is why the ranges must increase. With
// 30,60,90, 0 days gives column 0, 30 gives 1, 31 gives 2 and 91 gives 4.
int agingColumn(int daysPastDue, const QVector<int>& ranges) {
  if (daysPastDue <= 0) return 0;
  for (int i = 0; i < ranges.size(); ++i)
    if (daysPastDue <= ranges[i]) return i + 1;
  return int(ranges.size()) + 1;
}

void MontaAging(ReportContext& ctx, const QVector<int>& ranges,
                const std::function<void(const runner::RunRequest&)>& ending) {
  data::Form1Tables& tb = ctx.tables;
  store::Table& contas = tb.ContasPR;
  store::Table& parc = tb.Parc;
  store::Table& tab = tb.TabCPR;
  const double asOf = std::floor(ctx.periodEnd);

  // With only payables visible, the findKey in the loop does two jobs: it finds the instalment's
  // parent and misses when that parent is of another kind.
  contas.setFilter("Natureza = 'P'");
  contas.setFiltered(true);
  // Claimed before the table is emptied and held until the function returns, so clearing, filling
  // and the final run all happen under one claim.
  const store::WorkTableClaim claim = claimWorkTable(ctx, tab);
  tab.emptyTable();
  tab.open();
  store::Table::Fill fill(tab);
  contas.setIndexName("CodigoCPR");
  contas.open();
  // Every instalment, due or not, dated or not: the file's own order.
  parc.setIndexName(QString());
  parc.open();
  Real48 total;
  for (parc.first(); !parc.eof(); parc.next()) {
    // Both sides are cut to whole days, so a payment at any hour of the position date counts as
    // paid. One dated the day after is still open, and its row keeps that later date in DataPagto.
    const bool paid = !parc.asString("DataPagto").isEmpty() && std::floor(parc.asDateTime("DataPagto")) <= asOf;
    if (paid) continue;
    if (!contas.findKey({parc.asInteger("CodigoCPR")})) continue;  // not a payable
    tab.append();
    const double vencim = parc.asDateTime("DataVencim");
    // A zero date means none; the field is then not set, and agingModel puts the row under "Sem
    // vencimento".
    if (vencim != 0) tab.setAsDateTime("DataVenc", vencim);
    const double valor = parc.asFloat("ValorParcela");
    tab.setAsFloat("Valor", valor);
    total.add(valor);
    tab.setAsString("Descricao", contas.asString("Observacao"));
    tab.setAsString("CliFor", contas.asString("NomeCliFor"));
    tab.setAsString("Parcela", parc.asString("NumParcela"));
    tab.setAsFloat("ValorPago", parc.asFloat("ValorPago"));
    tab.setAsString("DataPagto", parc.asString("DataPagto"));
    // Running total in file order, this row included: amounts of 100 and 50 give 100, then 150.
    tab.setAsFloat("Saldo", total.toDouble());
    tab.setAsString("Meio", parc.asString("Meio"));
    tab.setAsString("NumCta", parc.asString("CodigoCta"));
    tab.setAsString("NumDocumento", parc.asString("NumDocumento"));
    tab.post();
  }
  fill.end();
  tab.close();
  parc.close();
  contas.close();

  runner::RunRequest req;
  req.tablePath = tabCprPath(ctx);
  req.reportCode = ctx.reportCode;
  // A position has one date, so both ends of the period carry it; agingModel reads periodEnd.
  req.periodStart = asOf;
  req.periodEnd = asOf;
  req.supplier = ctx.supplier;
  req.summary = ctx.summary;
  req.agingRanges = ranges;
  if (ending) ending(req);
  else ctx.relatorio.Run(req);
}

// agingModel looks up these same names and throws if one was not read, so a field added there must
// be added here.
QStringList agingFields() {
  return {QStringLiteral("CliFor"), QStringLiteral("DataVenc"), QStringLiteral("Valor"), QStringLiteral("Parcela"),
          QStringLiteral("NumDocumento")};
}

namespace {

struct Item {
  QDate due;  // invalid: no due date
  int days = 0;
  int column = 0;
  double valor = 0;
  QString parcela, documento;
};

// `sums` has a slot for every possible money column, the undated one included, whether or not that
// one is printed.
struct Supplier {
  QVector<Item> items;
  QVector<Real48> sums;
  Real48 total;
};

// Trimming also decides the grouping: supplier names that differ only in outer spaces fall
// together.
QString textOf(const Cell& c) { return runner::formatCell(c, ColumnFormat::Text).trimmed(); }

}  // namespace

// Classifies and sums all rows first, then fixes the columns, then writes the lines. The order
// matters because the undated column exists only if the first pass met such an instalment.
ReportModel agingModel(const runner::WorkTable& rows, const runner::RunRequest& req, const QDateTime& printedAt) {
  const QVector<int>& ranges = req.agingRanges;
  if (ranges.isEmpty()) throw std::runtime_error("Relatório de contas por faixa de atraso sem faixas de dias.");
  const double asOf = std::floor(req.periodEnd);
  // Fields are resolved before the loop, so a missing one throws even when the table has no rows.
  auto need = [&](const QString& f) {
    const int i = rows.fieldIndex(f);
    if (i < 0) throw std::runtime_error(QStringLiteral("O campo %1 não foi lido da tabela de trabalho.").arg(f).toStdString());
    return i;
  };
  const int fSupplier = need("CliFor"), fDue = need("DataVenc"), fValor = need("Valor"), fParcela = need("Parcela"),
            fDocumento = need("NumDocumento");
  const runner::LayoutFilter filter = runner::supplierFilter(req);
  // With three ranges the dated columns are 0 to 4, so the undated one is 5 and nmoney is 6.
  const int noDueColumn = int(ranges.size()) + 2;
  const int nmoney = noDueColumn + 1;  // money columns, "Sem vencimento" counted

  QHash<QString, Supplier> suppliers;
  // Remembers the filter's answer per name, so matching runs once per distinct supplier, not once
  // per instalment.
  QHash<QString, bool> matched;
  QVector<Real48> grand(nmoney);
  Real48 grandTotal;
  bool anyWithoutDue = false;
  int count = 0;
  for (const QVector<Cell>& row : rows.rows) {
    const QString name = textOf(row[fSupplier]);
    auto m = matched.find(name);
    if (m == matched.end()) m = matched.insert(name, filter.matches(name));
    if (!m.value()) continue;
    Item it;
    const Cell& due = row[fDue];
    it.due = due.kind == Cell::Kind::Date ? due.date : due.kind == Cell::Kind::Text ? runner::dateOfText(due.text) : QDate();
    if (it.due.isValid()) {
      // Negative while not yet due: a position on 10 March gives 9 for 1 March and -5 for 15
      // March. The sign is kept and printed; agingColumn sends it to column 0.
      it.days = int(asOf - calendar::dayNumber(it.due));
      it.column = agingColumn(it.days, ranges);
    } else {
      it.column = noDueColumn;
      anyWithoutDue = true;
    }
    const Cell& v = row[fValor];
    // An amount that is not a number counts as 0, but the instalment is still listed and counted.
    it.valor = v.kind == Cell::Kind::Number ? v.number : 0;
    it.parcela = textOf(row[fParcela]);
    it.documento = textOf(row[fDocumento]);
    // The entry is created only after the filter, so a supplier that does not match gets no
    // footer.
    Supplier& s = suppliers[name];
    if (s.sums.isEmpty()) s.sums.resize(nmoney);
    s.sums[it.column].add(it.valor);
    s.total.add(it.valor);
    grand[it.column].add(it.valor);
    grandTotal.add(it.valor);
    s.items << it;
    ++count;
  }

  // Columns: the supplier, the instalment's own in the detailed view, one per
  // range, "Sem vencimento" only when an instalment has no due date, Total.
  const bool detail = !req.summary;
  // The undated slot is the last one, so leaving out its heading shifts no other column.
  const QStringList money = agingHeadings(ranges, anyWithoutDue);
  runner::Layout layout;
  layout.title = QStringLiteral("Contas a Pagar em Aberto por Faixa de Atraso");
  layout.subtitle = detail ? QStringLiteral("Parcelas em aberto por fornecedor, dias de atraso contados até a posição")
                           : QStringLiteral("Resumo por fornecedor");
  layout.landscape = true;
  auto column = [&](const QString& field, const QString& heading, double width, ColumnFormat f) {
    layout.columns << LayoutColumn{field, heading, width, f};
  };
  column("CliFor", QStringLiteral("Fornecedor"), detail ? 22 : 30, ColumnFormat::Text);
  if (detail) {
    column("DataVenc", QStringLiteral("Vencto."), 8, ColumnFormat::Date);
    column("Dias", QStringLiteral("Dias"), 5, ColumnFormat::Text);
    column("Parcela", QStringLiteral("Parcela"), 6, ColumnFormat::Text);
    column("NumDocumento", QStringLiteral("Documento"), 9, ColumnFormat::Text);
  }
  // 5 in the detailed view, 1 in the summary. The detail lines write cells 1 to 4 by fixed number,
  // so those must follow the order of the column calls above.
  const int firstMoney = int(layout.columns.size());
  for (const QString& h : money) column(h, h, 10, ColumnFormat::Money);
  column("Total", QStringLiteral("Total"), 11, ColumnFormat::Money);
  const int ncol = int(layout.columns.size());
  const int totalCol = ncol - 1;
  // Where money column `c` of the sums sits; "Sem vencimento" may be absent.
  const int shownMoney = int(money.size());

  ReportModel m;
  m.layout = layout;
  m.title = layout.title;
  m.printedAt = printedAt;
  m.periodText = QStringLiteral("Posição em %1").arg(calendar::ddMmYyyy(calendar::date(asOf)));
  if (!filter.field.isEmpty()) m.periodText += QStringLiteral("   Fornecedor: %1").arg(req.supplier.trimmed());
  m.rowCount = count;

  m.csvHeader << QStringLiteral("Fornecedor") << money << QStringLiteral("Total");
  for (int i = 0; i < shownMoney + 2; ++i) m.csvText << (i == 0);
  if (detail) {
    m.csvHeader << QStringLiteral("Vencimento") << QStringLiteral("Dias") << QStringLiteral("Parcela")
                << QStringLiteral("Documento");
    m.csvText << false << false << true << true;
  }

  // Rounds the finished sum, not its parts: 10.004 three times sums to 30.012 and gives 30.01,
  // where rounding each first would give 30.00.
  auto money2 = [](double v) { return std::round(v * 100) / 100; };
  auto numberCell = [&](double v) {
    Cell c;
    c.kind = Cell::Kind::Number;
    c.number = money2(v);
    return c;
  };
  auto sumLine = [&](ReportLine::Kind kind, const QString& label, const QVector<Real48>& sums, const Real48& total) {
    ReportLine l;
    l.kind = kind;
    l.label = label;
    l.cells = QStringList(ncol);
    l.values.resize(ncol);
    QStringList csv{label};
    for (int c = 0; c < shownMoney; ++c) {
      const double v = sums[c].toDouble();
      l.cells[firstMoney + c] = runner::formatMoney(v);
      l.values[firstMoney + c] = numberCell(v);
      csv << runner::csvNumber(v);
    }
    l.cells[totalCol] = runner::formatMoney(total.toDouble());
    l.values[totalCol] = numberCell(total.toDouble());
    csv << runner::csvNumber(total.toDouble());
    // Blanks for the four instalment columns keep sum rows as wide as detail rows.
    if (detail) csv << QString() << QString() << QString() << QString();
    m.lines << l;
    m.csvRows << csv;
  };

  // The hash keeps no order, so the names are sorted before any line is written.
  QStringList names = suppliers.keys();
  runner::sortPortuguese(names);
  for (const QString& name : names) {
    Supplier& s = suppliers[name];
    const QString shown = name.isEmpty() ? QStringLiteral("(sem fornecedor)") : name;
    if (detail) {
      ReportLine h;
      h.kind = ReportLine::Kind::GroupHeader;
      h.label = shown;
      m.lines << h;
      // Oldest due date first, those without one last; the table's order within a day.
      std::stable_sort(s.items.begin(), s.items.end(), [](const Item& a, const Item& b) {
        if (a.due.isValid() != b.due.isValid()) return a.due.isValid();
        return a.due < b.due;
      });
      for (const Item& it : s.items) {
        ReportLine d;
        d.kind = ReportLine::Kind::Detail;
        d.cells = QStringList(ncol);
        d.values.resize(ncol);
        const QString days = it.due.isValid() ? QString::number(it.days) : QString();
        // Undated rows leave both cells blank, since 0 days would read as due on the position
        // date.
        if (it.due.isValid()) {
          d.cells[1] = runner::formatDate(it.due);
          d.values[1].kind = Cell::Kind::Date;
          d.values[1].date = it.due;
          d.cells[2] = days;
          d.values[2].kind = Cell::Kind::Number;
          d.values[2].number = it.days;
        }
        d.cells[3] = it.parcela;
        d.values[3] = {Cell::Kind::Text, it.parcela, 0, {}};
        d.cells[4] = it.documento;
        d.values[4] = {Cell::Kind::Text, it.documento, 0, {}};
        Cell amount;
        amount.kind = Cell::Kind::Number;
        amount.number = it.valor;
        // In range for an undated row too: one such item sets anyWithoutDue, so its column exists.
        d.cells[firstMoney + it.column] = runner::formatMoney(it.valor);
        d.values[firstMoney + it.column] = amount;
        d.cells[totalCol] = runner::formatMoney(it.valor);
        d.values[totalCol] = amount;
        m.lines << d;
        // The supplier is blank on instalment rows; its name comes on the footer row after them.
        QStringList csv{QString()};
        for (int c = 0; c < shownMoney; ++c) csv << (c == it.column ? runner::csvNumber(it.valor) : QString());
        csv << runner::csvNumber(it.valor) << (it.due.isValid() ? calendar::ddMmYyyy(it.due) : QString()) << days
            << it.parcela << it.documento;
        m.csvRows << csv;
      }
    }
    sumLine(ReportLine::Kind::GroupFooter, shown, s.sums, s.total);
  }
  // Written even when no row matched, with zero in each sum.
  sumLine(ReportLine::Kind::Total, QStringLiteral("Total geral"), grand, grandTotal);
  return m;
}

runner::ReportModel loadAgingReport(const runner::RunRequest& req, const QDateTime& printedAt) {
  return agingModel(runner::readWorkTable(req.tablePath, agingFields()), req, printedAt);
}

}  // namespace reports
