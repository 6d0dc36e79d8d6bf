#include "runner/ReportModel.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <stdexcept>

#include "calendar/Calendar.h"
#include "os/QtFile.h"
#include "os/BoundedRead.h"
#include "os/MessageText.h"
#include "paradox/PxTable.h"

namespace runner {

namespace {


const QLocale& brazil() { return os::brazilianLocale(); }


// Whole cents as "1234,56" / "-0,50", or "1.234,56" with the thousands marked.
QString centsText(long long cents, bool thousands) {
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  const bool negative = cents < 0;
  if (negative) cents = -cents;
  *--p = char('0' + cents % 10);
  *--p = char('0' + cents / 10 % 10);
  *--p = ',';
  long long whole = cents / 100;
  int digits = 0;
  do {
    if (thousands && digits > 0 && digits % 3 == 0) *--p = '.';
    *--p = char('0' + whole % 10);
    whole /= 10;
    ++digits;
  } while (whole > 0);
  if (negative) *--p = '-';
  return QString::fromLatin1(p, end - p);
}

QString expand(QString pattern, const QString& value, int count) {
  pattern.replace(QLatin1String("{value}"), value);
  pattern.replace(QLatin1String("{count}"), QString::number(count));
  // {count|parcela|parcelas}: the number with the word that agrees with it.
  static const QRegularExpression plural(QStringLiteral("\\{count\\|([^|{}]*)\\|([^|{}]*)\\}"));
  QRegularExpressionMatch m;
  while ((m = plural.match(pattern)).hasMatch())
    pattern.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("%1 %2").arg(count).arg(count == 1 ? m.captured(1) : m.captured(2)));
  return pattern;
}

}  // namespace

// Dates handed over as text ("dd/mm/yyyy") print as dd/mm/yy like real dates.
QDate dateOfText(const QString& s) { return calendar::parseDdMmYy(s.trimmed()).value_or(QDate()); }

QString formatMoney(double v) {
  v = std::round(v * 100) / 100;
  if (v == 0) v = 0;
  // Written by hand below a hundred billion: QLocale's way cost more than
  // everything else in a listing of tens of thousands of rows.
  if (!(std::abs(v) < 1e11)) return brazil().toString(v, 'f', 2);
  return centsText(std::llround(v * 100), true);
}

QString formatDate(const QDate& d) { return calendar::ddMmYy(d); }

QString csvNumber(double v) {
  if (v == 0) v = 0;  // no "-0,00"
  // Written by hand (QString::number was most of a long CSV's cost) except
  // next to half a cent, where the product's rounding could differ from the
  // exact value's, and for a negative value that rounds to zero ("-0,00").
  const double scaled = v * 100;
  if (std::abs(scaled) < 1e12 && std::abs(scaled - std::floor(scaled) - 0.5) > 1e-3) {
    const long long cents = std::llround(scaled);
    if (cents != 0 || v > 0) return centsText(cents, false);
  }
  return QString::number(v, 'f', 2).replace('.', ',');
}

void sortPortuguese(QStringList& texts) {
  QCollator coll(brazil());
  coll.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
    const int r = coll.compare(a.trimmed(), b.trimmed());
    return r != 0 ? r < 0 : a.compare(b) < 0;
  });
}

LayoutFilter supplierFilter(const RunRequest& req) {
  LayoutFilter f;
  if (!req.supplier.trimmed().isEmpty()) {
    f.field = QString::fromLatin1(kSupplierField);
    f.patterns << req.supplier.trimmed();
  }
  return f;
}

QStringList requestFields(const Layout& layout, const RunRequest& req) {
  QStringList out = layoutFields(layout);
  const QString supplier = QString::fromLatin1(kSupplierField);
  if (!req.supplier.trimmed().isEmpty() && !out.contains(supplier, Qt::CaseInsensitive)) out << supplier;
  return out;
}

QString formatCell(const Cell& c, ColumnFormat f) {
  switch (c.kind) {
    case Cell::Kind::Blank: return {};
    case Cell::Kind::Date: return f == ColumnFormat::Text ? calendar::ddMmYyyy(c.date) : formatDate(c.date);
    case Cell::Kind::Number:
      if (f == ColumnFormat::Money) return formatMoney(c.number);
      if (c.number == std::floor(c.number) && std::abs(c.number) < 1e15) return QString::number(qint64(c.number));
      return brazil().toString(c.number, 'f', 2);
    case Cell::Kind::Text:
      if (f == ColumnFormat::Date) {
        const QDate d = dateOfText(c.text);
        return d.isValid() ? formatDate(d) : c.text;
      }
      if (f == ColumnFormat::Money) {
        bool ok = false;
        const double v = brazil().toDouble(c.text.trimmed(), &ok);
        return ok ? formatMoney(v) : c.text;
      }
      return c.text;
  }
  return {};
}

QStringList layoutFields(const Layout& layout) {
  QStringList out;
  auto add = [&](const QString& f) {
    for (const QString& e : out)
      if (e.compare(f, Qt::CaseInsensitive) == 0) return;
    out << f;
  };
  for (const auto& c : layout.columns) add(c.field);
  if (!layout.group.field.isEmpty()) add(layout.group.field);
  for (const auto& s : layout.sort) add(s);
  if (!layout.filter.field.isEmpty()) add(layout.filter.field);
  return out;
}

namespace {

int needField(const WorkTable& table, const QString& f) {
  const int i = table.fieldIndex(f);
  if (i < 0) throw std::runtime_error(QStringLiteral("O campo %1 pedido pelo layout não foi lido da tabela.").arg(f).toStdString());
  return i;
}

// The fields that choose and order a request's rows, as indexes of the
// table's fields: the sort keys (the group field first, then the layout's
// own), the layout's filter and the supplier's.
struct OrderFields {
  QVector<int> keys;
  int filter = -1;
  int supplier = -1;
  LayoutFilter supplierFilter;
};

OrderFields orderFieldsOf(const Layout& layout, const WorkTable& table, const RunRequest& req) {
  OrderFields o;
  if (!layout.group.field.isEmpty()) o.keys << needField(table, layout.group.field);
  for (const QString& s : layout.sort) {
    const int i = needField(table, s);
    if (!o.keys.contains(i)) o.keys << i;
  }
  o.filter = layout.filter.field.isEmpty() ? -1 : needField(table, layout.filter.field);
  o.supplierFilter = supplierFilter(req);
  o.supplier = o.supplierFilter.field.isEmpty() ? -1 : needField(table, o.supplierFilter.field);
  return o;
}

// A value's place under a sort key: blanks first, then texts, numbers and
// dates (Cell::Kind's order), each by its value: a text by its rank among
// the key's texts, a date by its day. A number that is not one comes after
// the numbers, so that the order stays an order.
struct SortKey {
  Cell::Kind kind;
  double v;
  bool operator<(const SortKey& o) const {
    if (kind != o.kind) return kind < o.kind;
    return v < o.v || (std::isnan(o.v) && !std::isnan(v));
  }
};

SortKey sortKeyOf(const Cell& c, const QHash<QString, int>& textRank) {
  return {c.kind, c.kind == Cell::Kind::Text     ? double(textRank.value(c.text))
                  : c.kind == Cell::Kind::Number ? c.number
                  : c.kind == Cell::Kind::Date   ? double(c.date.toJulianDay())
                                                 : 0};
}

// The collator is slow and a key holds few distinct texts: they are ranked
// once (`rank` holds them) and the rows compare ranks.
void rankTexts(QHash<QString, int>& rank) {
  QStringList distinct = rank.keys();
  sortPortuguese(distinct);
  for (int i = 0; i < distinct.size(); ++i) rank[distinct[i]] = i;
}

}  // namespace

QVector<int> orderRows(const Layout& layout, const WorkTable& table, const RunRequest& req) {
  const OrderFields o = orderFieldsOf(layout, table, req);
  // A supplier is matched once, not once per row.
  QHash<QString, bool> supplierMatch;
  auto supplierOk = [&](const QVector<Cell>& row) {
    if (o.supplier < 0) return true;
    const QString name = formatCell(row[o.supplier], ColumnFormat::Text);
    auto it = supplierMatch.find(name);
    if (it == supplierMatch.end()) it = supplierMatch.insert(name, o.supplierFilter.matches(name));
    return it.value();
  };
  QVector<int> order;
  order.reserve(table.rows.size());
  for (int r = 0; r < table.rows.size(); ++r)
    if ((o.filter < 0 || layout.filter.matches(formatCell(table.rows[r][o.filter], ColumnFormat::Text))) &&
        supplierOk(table.rows[r]))
      order << r;
  if (!o.keys.isEmpty()) {
    // Each row's keys in one flat array; stable, so rows keep the builder's
    // order within equal keys.
    const int nkeys = int(o.keys.size());
    QVector<SortKey> flat(table.rows.size() * nkeys);
    for (int k = 0; k < nkeys; ++k) {
      QHash<QString, int> rank;
      for (int r : order)
        if (table.rows[r][o.keys[k]].kind == Cell::Kind::Text) rank.insert(table.rows[r][o.keys[k]].text, 0);
      rankTexts(rank);
      for (int r : order) flat[r * nkeys + k] = sortKeyOf(table.rows[r][o.keys[k]], rank);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
      const SortKey* a = &flat[x * nkeys];
      const SortKey* b = &flat[y * nkeys];
      for (int k = 0; k < nkeys; ++k) {
        if (a[k] < b[k]) return true;
        if (b[k] < a[k]) return false;
      }
      return false;
    });
  }
  return order;
}

QVector<int> orderRows(const Layout& layout, const StoredWorkTable& table, const RunRequest& req) {
  const OrderFields o = orderFieldsOf(layout, WorkTable{table.fields, {}}, req);
  // Each field's values decoded once, for the filters and the keys alike.
  std::map<int, StoredWorkTable::Values> values;
  auto valuesOf = [&](int field) -> const StoredWorkTable::Values& {
    auto it = values.find(field);
    if (it == values.end()) it = values.emplace(field, table.values(field)).first;
    return it->second;
  };
  // A filter's answer for each distinct value of its field.
  auto answers = [&](int field, const LayoutFilter& filter) {
    std::vector<char> ok;
    for (const Cell& c : valuesOf(field).cells) ok.push_back(filter.matches(formatCell(c, ColumnFormat::Text)));
    return ok;
  };
  const std::vector<char> byFilter = o.filter >= 0 ? answers(o.filter, layout.filter) : std::vector<char>();
  const std::vector<char> bySupplier = o.supplier >= 0 ? answers(o.supplier, o.supplierFilter) : std::vector<char>();
  const std::vector<int>* filterOf = o.filter >= 0 ? &valuesOf(o.filter).of : nullptr;
  const std::vector<int>* supplierOf = o.supplier >= 0 ? &valuesOf(o.supplier).of : nullptr;
  const int n = table.rowCount();
  QVector<int> order;
  order.reserve(n);
  for (int r = 0; r < n; ++r)
    if ((!filterOf || byFilter[std::size_t((*filterOf)[std::size_t(r)])]) &&
        (!supplierOf || bySupplier[std::size_t((*supplierOf)[std::size_t(r)])]))
      order << r;
  // One stable counting sort per key, the last key first: rows equal under
  // a key keep the order the keys after it gave them, and in the end the
  // builder's order.
  QVector<int> sorted(order.size());
  for (int k = int(o.keys.size()) - 1; k >= 0; --k) {
    const StoredWorkTable::Values& v = valuesOf(o.keys[k]);
    // The distinct values in the key's order, equal ones sharing a rank.
    QHash<QString, int> textRank;
    for (const Cell& c : v.cells)
      if (c.kind == Cell::Kind::Text) textRank.insert(c.text, 0);
    rankTexts(textRank);
    std::vector<SortKey> keys;
    keys.reserve(std::size_t(v.cells.size()));
    for (const Cell& c : v.cells) keys.push_back(sortKeyOf(c, textRank));
    std::vector<int> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    std::vector<int> rank(keys.size());
    int ranks = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
      if (i > 0 && keys[std::size_t(byKey[i - 1])] < keys[std::size_t(byKey[i])]) ++ranks;
      rank[std::size_t(byKey[i])] = ranks;
    }
    std::vector<int> at(std::size_t(ranks) + 2, 0);
    for (int r : order) ++at[std::size_t(rank[std::size_t(v.of[std::size_t(r)])]) + 1];
    std::partial_sum(at.begin(), at.end(), at.begin());
    for (int r : order) sorted[at[std::size_t(rank[std::size_t(v.of[std::size_t(r)])])]++] = r;
    std::swap(order, sorted);
  }
  return order;
}

ReportModel buildModel(const Layout& layout, const WorkTable& table, const RunRequest& req, const QDateTime& printedAt,
                       const BuildHooks& hooks) {
  ReportModel m;
  m.layout = layout;
  m.title = layout.title;
  m.printedAt = printedAt;
  if (req.periodStart != 0 || req.periodEnd != 0) {
    // Day 0 is no date: it prints as nothing, never as 30/12/99.
    m.periodText = QStringLiteral("Período:");
    if (req.periodStart != 0) m.periodText += ' ' + formatDate(calendar::date(req.periodStart));
    m.periodText += QStringLiteral(" a");
    if (req.periodEnd != 0) m.periodText += ' ' + formatDate(calendar::date(req.periodEnd));
    // The builders take such a period as it is (an empty date is day 0): the
    // reader is told what it did to the report.
    if (req.periodEnd == 0)
      m.periodText += QStringLiteral(" (data final não informada: nenhuma parcela entra no período)");
    else if (req.periodStart == 0)
      m.periodText += QStringLiteral(" (data inicial não informada: desde a primeira parcela)");
    else if (std::floor(req.periodStart) > std::floor(req.periodEnd))
      m.periodText += QStringLiteral(" (data inicial posterior à final)");
  } else if (req.reportCode != 0) {
    // A builder's run with both dates empty (a layout shown by hand has no period).
    m.periodText = QStringLiteral("Período não informado: nenhuma parcela entra no relatório");
  }

  auto need = [&](const QString& f) { return needField(table, f); };
  const int ncol = int(layout.columns.size());
  QVector<int> colField;
  for (const auto& c : layout.columns) colField << need(c.field);
  const int groupField = layout.group.field.isEmpty() ? -1 : need(layout.group.field);
  if (!supplierFilter(req).field.isEmpty()) m.periodText += QStringLiteral("   Fornecedor: %1").arg(req.supplier.trimmed());
  const QVector<int> order = hooks.order ? *hooks.order : orderRows(layout, table, req);
  if (hooks.cancelled && hooks.cancelled()) return m;

  QVector<int> groupSums, totalSums;
  for (const QString& s : layout.group.sum) groupSums << layout.columnIndex(s);
  for (const QString& s : layout.totalsSum) totalSums << layout.columnIndex(s);

  auto numberOf = [](const Cell& c) -> double {
    if (c.kind == Cell::Kind::Number) return c.number;
    if (c.kind == Cell::Kind::Text) return brazil().toDouble(c.text.trimmed());
    return 0;
  };
  // The CSV carries the group's key as its first column when the layout does
  // not print it in a column: a spreadsheet has no group headings.
  const bool csvGroup = groupField >= 0 && layout.columnIndex(layout.group.field) < 0;
  if (csvGroup) {
    QString heading = layout.group.header.section(QLatin1String("{value}"), 0, 0).trimmed();
    while (heading.endsWith(':')) heading.chop(1);
    m.csvHeader << (heading.trimmed().isEmpty() ? layout.group.field : heading.trimmed());
    m.csvText << true;
  }
  for (const auto& c : layout.columns) {
    m.csvHeader << c.heading;
    m.csvText << (c.format == ColumnFormat::Text);
  }
  QVector<double> total(totalSums.size(), 0.0), group(groupSums.size(), 0.0);
  QString groupKey, groupShown;
  int groupCount = 0;
  bool inGroup = false;
  auto sumLine = [&](ReportLine::Kind kind, const QString& label, const QVector<int>& cols, const QVector<double>& sums) {
    ReportLine l;
    l.kind = kind;
    l.label = label;
    for (int c = 0; c < ncol; ++c) l.cells << QString();
    l.values.resize(ncol);
    for (int i = 0; i < cols.size(); ++i) {
      l.cells[cols[i]] = formatMoney(sums[i]);
      l.values[cols[i]].kind = Cell::Kind::Number;
      l.values[cols[i]].number = std::round(sums[i] * 100) / 100;
    }
    m.lines << std::move(l);
    // The summary's CSV holds the footers and the total: the label (or the
    // group's key) in the first column that carries no sum.
    if (req.summary && hooks.csv) {
      QStringList csv(m.csvHeader.size());
      const int offset = csvGroup ? 1 : 0;
      for (int i = 0; i < cols.size(); ++i) csv[cols[i] + offset] = csvNumber(std::round(sums[i] * 100) / 100);
      int at = 0;
      while (!csvGroup && at < ncol && !csv[at].isEmpty()) ++at;
      if (at < csv.size()) csv[at] = csvGroup && kind == ReportLine::Kind::GroupFooter ? groupShown : label;
      m.csvRows << csv;
    }
  };

  auto closeGroup = [&] {
    if (!inGroup) return;
    sumLine(ReportLine::Kind::GroupFooter, expand(layout.group.footer, groupShown, groupCount), groupSums, group);
    inGroup = false;
  };

  m.lines.reserve(order.size() + (groupField >= 0 ? 64 : 1));
  const bool detailCsv = hooks.csv && !req.summary;
  if (detailCsv) m.csvRows.reserve(order.size());
  bool toldFirst = false;
  for (int r : order) {
    const QVector<Cell>& row = table.rows[r];
    if (groupField >= 0) {
      const Cell& g = row[groupField];
      // Exact, as the engine's index and the balance passes compare keys.
      const QString key = formatCell(g, ColumnFormat::Text);
      if (!inGroup || key != groupKey) {
        closeGroup();
        groupKey = key;
        int gc = layout.columnIndex(layout.group.field);
        groupShown = key.trimmed().isEmpty() ? layout.group.empty
                                             : (gc >= 0 ? formatCell(g, layout.columns[gc].format) : key.trimmed());
        groupCount = 0;
        std::fill(group.begin(), group.end(), 0.0);
        inGroup = true;
        ReportLine h;
        h.kind = ReportLine::Kind::GroupHeader;
        h.label = QString(layout.group.header).replace(QLatin1String("{value}"), groupShown);
        m.lines << std::move(h);
      }
      ++groupCount;
      for (int i = 0; i < groupSums.size(); ++i) group[i] += numberOf(row[colField[groupSums[i]]]);
    }
    for (int i = 0; i < totalSums.size(); ++i) total[i] += numberOf(row[colField[totalSums[i]]]);

    // The summary shows the rows only through their groups' sums.
    if (!req.summary) {
      ReportLine d;
      d.kind = ReportLine::Kind::Detail;
      d.cells.reserve(ncol);
      if (hooks.values) d.values.reserve(ncol);
      for (int c = 0; c < ncol; ++c) {
        const Cell& cell = row[colField[c]];
        d.cells << formatCell(cell, layout.columns[c].format);
        if (hooks.values) d.values << cell;
      }
      if (detailCsv) {
        QStringList csv;
        csv.reserve(ncol + (csvGroup ? 1 : 0));
        if (csvGroup) csv << formatCell(row[groupField], ColumnFormat::Text).trimmed();
        for (int c = 0; c < ncol; ++c) {
          const Cell& cell = row[colField[c]];
          if (layout.columns[c].format == ColumnFormat::Money && cell.kind == Cell::Kind::Number) csv << csvNumber(cell.number);
          else csv << d.cells[c];
        }
        m.csvRows << std::move(csv);
      }
      m.lines << std::move(d);
    }
    ++m.rowCount;
    if (hooks.first && !toldFirst && m.lines.size() >= hooks.firstLines) {
      toldFirst = true;
      hooks.first(m);
    }
    if (hooks.cancelled && m.rowCount % 4096 == 0 && hooks.cancelled()) return m;
  }
  if (hooks.partial) return m;
  closeGroup();
  if (layout.hasTotals) sumLine(ReportLine::Kind::Total, expand(layout.totalsLabel, QString(), m.rowCount), totalSums, total);
  return m;
}

ReportModel loadReport(const RunRequest& req, const QDateTime& printedAt) {
  const Layout layout = loadLayout(req.layoutPath);
  return buildModel(layout, readWorkTable(req.tablePath, requestFields(layout, req)), req, printedAt);
}

namespace {

// A formula, or digits with nothing but separators, signs and spaces around
// them: what a spreadsheet's import turns into something else than the text.
bool spreadsheetWouldConvert(const QString& s) {
  if (s.isEmpty()) return false;
  if (QStringLiteral("=+-@\t\r").contains(s[0])) return true;
  bool digit = false;
  for (const QChar ch : s) {
    if (ch.isDigit()) digit = true;
    else if (!ch.isSpace() && !QStringLiteral("./:,-+()%$").contains(ch)) return false;
  }
  return digit;
}

}  // namespace

QByteArray toCsv(const ReportModel& model) {
  auto quote = [](QString s, bool text) {
    // A text cell a spreadsheet would take for a formula, a number or a date
    // (the instalment "3/3", document "000123", a phone number) goes as a
    // formula giving the text, ="3/3": spreadsheets keep it as text, and a
    // formula's text is a quoted literal that runs nothing.
    if (text && spreadsheetWouldConvert(s)) s = QStringLiteral("=\"") + s.replace('"', "\"\"") + '"';
    if (s.contains(';') || s.contains('"') || s.contains('\n') || s.contains('\r')) s = '"' + s.replace('"', "\"\"") + '"';
    return s;
  };
  QByteArray out("\xEF\xBB\xBF");
  QStringList head;
  for (const QString& h : model.csvHeader) head << quote(h, true);
  out += head.join(';').toUtf8() + "\r\n";
  for (const QStringList& row : model.csvRows) {
    QStringList cells;
    for (int c = 0; c < row.size(); ++c) cells << quote(row[c], model.csvText.value(c));
    out += cells.join(';').toUtf8() + "\r\n";
  }
  return out;
}

}  // namespace runner
