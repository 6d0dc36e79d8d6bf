/*
 * Presents one Paradox table file as a dataset with a current row, an index, a filter and an edit
 * buffer. Opening sorts the record numbers into an order; the view keeps those that pass the
 * master link and the filter, and the cursor is a position in that view. Field reads first follow
 * the master, then take the value from the file or the buffer and convert it. Field writes need
 * edit() or append() and reach the file in post(), which moving the cursor also triggers. A detail
 * notices that its master moved by comparing a move counter.
 */
#include "platform/store/Table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/paradox/PxTable.h"
#include "platform/store/EngineInternal.h"
#include "platform/store/KeyOrder.h"

namespace store {

namespace {

using px::ErrorKind;
using px::FieldType;
using px::Value;

[[noreturn]] void fail(ErrorKind kind, const QString& msg) { throw px::EngineError(kind, msg.toStdString()); }

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Links the two time scales used here: times are held in milliseconds, day numbers in days, so
// 21600000 ms is 0.25 of a day.
constexpr double kMsPerDay = 86400000.0;

bool isTextType(FieldType t) {
  return t == FieldType::Alpha || t == FieldType::Memo || t == FieldType::FmtMemo;
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", not
// "0.30000000000000004".
QString floatText(double v, QChar decimalSep) {
  QString s = QString::number(v, 'g', 15);
  if (decimalSep != '.') s.replace('.', decimalSep);
  return s;
}

// Text as the user writes numbers: the workstation's decimal separator or a point.
std::optional<double> parseFloat(const QString& text, QChar decimalSep) {
  QString t = text.trimmed();
  // Thousands separators are not accepted: with a decimal comma, "1.234,5" becomes "1.234.5" and
  // fails to parse.
  if (decimalSep != '.') t.replace(decimalSep, '.');
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Takes whole numbers only: "12,5" gives nullopt instead of being rounded.
std::optional<long long> parseInt(const QString& text) {
  bool ok = false;
  const long long v = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

// Holds all state behind Table. Since order and view store record numbers, not rows, they must be
// rebuilt or adjusted whenever the file's contents, the index, the filter or the master changes.
struct Table::Impl {
  Engine* engine;
  QString name;
  QString databaseName, tableName, sessionName;
  QString indexName, indexFieldNames;
  Table* master = nullptr;
  QString masterFields;
  QString filterText;
  bool filtered = false;
  bool readOnly = false;

  // Open state.
  std::unique_ptr<px::PxTable> px;
  QString path;
  KeyOrder order;                 // the current index
  std::vector<uint32_t> view;     // visible records in index order
  // An index into view, not a record number; it means nothing when view is empty, so go through
  // hasCurrent().
  size_t pos = 0;
  // Kept apart from pos: after next() on the last row eof is true while pos still points at that
  // row.
  bool eof = true;
  DataSetState state = DataSetState::Inactive;
  // One value per field, in field order. It is filled only in Edit and Insert, and current() then
  // reads from it.
  std::vector<Value> buffer;      // record being edited or inserted
  // The record number is kept because pos can change before post() writes: writer() may rebuild
  // the view.
  uint32_t editRec = 0;
  uint64_t moveGen = 0;           // bumped whenever the current record may change
  // The master's moveGen at the last rebuildView(). The start value matches no counter that begins
  // at 0, so a detail starts out as stale.
  uint64_t seenMasterGen = ~uint64_t(0);
  // Parsed filter.
  int filterField = -1;
  std::string filterValue;

  // Uses engine without a check. Callers pass requireActive() first, and detachEngine() closes the
  // table before it clears the pointer.
  const DateFormat& fmt() const { return engine->dateFormat(); }
  QString fileLabel() const { return QDir::toNativeSeparators(path.isEmpty() ? tableName : path); }

  void requireEngine() const {
    if (!engine) fail(ErrorKind::State, QString("A tabela %1 não tem mais motor de tabelas.").arg(name));
  }
  void requireActive() const {
    if (!px) fail(ErrorKind::State, QString("Operação não permitida: a tabela %1 está fechada.").arg(name));
  }
  void requireEditing() const {
    requireActive();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
      fail(ErrorKind::State,
           QString("A tabela %1 não está em modo de edição ou inclusão.").arg(name));
  }
  void requireWritable() const {
    if (readOnly)
      fail(ErrorKind::State, QString("A tabela %1 (%2) é somente para leitura.").arg(name, fileLabel()));
  }

  int field(const QString& f) const {
    requireActive();
    return px->requireField(f.toStdString());
  }
  const px::FieldDef& def(int f) const { return px->info().fields[size_t(f)]; }

  bool hasCurrent() const { return px && pos < view.size(); }
  // Gives null when there is no current row, so reading an empty table yields an empty text or 0
  // instead of an error.
  Value current(int f) const {
    if (state == DataSetState::Edit || state == DataSetState::Insert) return buffer[size_t(f)];
    if (!hasCurrent()) return Value::null();
    return px->record(view[pos]).value(f);
  }

  // Files are opened read-only; the first write reopens for writing, so a
  // component that only reads never touches a byte of its file.
  px::PxTable& writer() {
    requireWritable();
    if (px->mode() != px::OpenMode::ReadWrite) {
      auto w = px::PxTable::open(path.toStdString(), px::OpenMode::ReadWrite);
      // Another writer may have added rows since the read-only open. A different record count
      // means that order and view no longer fit the file.
      const bool same = w->recordCount() == px->recordCount();
      px = std::move(w);
      // The assignment above destroyed the old table object, so the order has to be pointed at the
      // new one before its next comparison.
      order.setTable(px.get());
      if (!same) rebuildAll();
    }
    return *px;
  }

  // Orderings and views -------------------------------------------------

  std::vector<int> indexFields() const {
    QStringList names;
    if (!indexFieldNames.trimmed().isEmpty()) {
      names = indexFieldNames.split(';', Qt::SkipEmptyParts);
    } else if (!indexName.isEmpty()) {
      const IndexDef* def = engine->findIndex(QFileInfo(path).fileName(), indexName);
      if (!def)
        fail(ErrorKind::NotFound,
             QString("Índice não encontrado: %1 (tabela %2).").arg(indexName, fileLabel()));
      names = def->fields;
    } else {
      std::vector<int> key;
      for (int i = 0; i < px->info().keyFieldCount && i < int(px->info().fields.size()); ++i) key.push_back(i);
      return key;
    }
    std::vector<int> fields;
    for (const QString& n : names) fields.push_back(px->requireField(n.trimmed().toStdString()));
    return fields;
  }

  // Builds into a local and moves it in at the end, so an exception leaves the previous order
  // usable.
  void buildOrder(const std::vector<int>& fields) {
    KeyOrder o;
    o.cacheDir = engine->indexCacheDir();
    o.build(*px, fields, path);
    order = std::move(o);
  }

  // Turns the filter text into a field number and a value, with -1 meaning no filter. The text is
  // not checked while filtering is off, so a malformed filter can be stored and fails only once it
  // is switched on.
  void parseFilter() {
    filterField = -1;
    filterValue.clear();
    if (!filtered || filterText.trimmed().isEmpty()) return;
    // A quote inside the value is written twice: Nome = 'D''Agua' selects D'Agua. The Unicode
    // option lets \w match accented letters in field names.
    static const QRegularExpression re(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)",
                                       QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(filterText);
    if (!m.hasMatch())
      fail(ErrorKind::InvalidArgument,
           QString("Filtro inválido na tabela %1: \"%2\". Use a forma Campo = 'texto'.").arg(name, filterText));
    filterField = px->requireField(m.captured(1).toStdString());
    filterValue = m.captured(2).replace("''", "'").toStdString();
  }

  // The match is exact and case-sensitive. Fields that are not text are compared in their
  // displayed form, so a date in the filter must be written just as asString() would show it.
  bool passesFilter(uint32_t rec) const {
    if (filterField < 0) return true;
    if (isTextType(def(filterField).type)) return px->record(rec).text(filterField) == filterValue;
    return textOf(px->record(rec).value(filterField), def(filterField)).toStdString() == filterValue;
  }

  // Refills view from order but leaves pos and eof alone, so callers must set them afterwards.
  void rebuildView() {
    view.clear();
    std::pair<size_t, size_t> range{0, order.order.size()};
    if (master) {
      // With a master the range starts out empty: a closed master, one without rows or a link
      // without fields shows no detail rows.
      range = {0, 0};
      seenMasterGen = master->d->moveGen;
      const QStringList mf = masterFields.split(';', Qt::SkipEmptyParts);
      if (!mf.isEmpty() && master->d->hasCurrent()) {
        // Master fields pair with index columns by position, so the link may use fewer columns
        // than the index has, but not more.
        if (mf.size() > int(order.cols.size()))
          fail(ErrorKind::InvalidArgument,
               QString("O índice da tabela %1 tem menos campos que a ligação mestre (%2).").arg(name, masterFields));
        std::vector<KeyValue> key;
        for (int i = 0; i < mf.size(); ++i) {
          const Impl& m = *master->d;
          const int f = m.field(mf[i].trimmed());
          // The key is built in the type of the detail's column, because the two tables may store
          // the same value in different types.
          key.push_back(keyFromValue(m.current(f), m.def(f), order.cols[size_t(i)].type));
        }
        // order is sorted by these columns, so the matching rows form one contiguous range and no
        // full scan is needed.
        range = order.equalRange(key);
      }
    }
    view.reserve(range.second - range.first);
    for (size_t i = range.first; i < range.second; ++i) {
      const uint32_t rec = order.order[i];
      if (passesFilter(rec)) view.push_back(rec);
    }
  }

  // Ends on the first row and bumps moveGen, so tables that use this one as master re-read as
  // well.
  void rebuildAll() {
    buildOrder(indexFields());
    rebuildView();
    pos = 0;
    eof = view.empty();
    ++moveGen;
  }

  // The detail follows its master: re-read when the master moved.
  void sync() {
    if (!px || !master) return;
    if (master->d->moveGen == seenMasterGen) return;
    // A row being edited must not lose its place. post() rebuilds a detail's view itself, so the
    // master's move is picked up then.
    if (state != DataSetState::Browse) return;
    rebuildView();
    pos = 0;
    eof = view.empty();
    ++moveGen;
  }

  // Leaving a row posts its pending changes; if post() throws, the caller's move does not take
  // place.
  void browseMode(Table& self) {
    if (state == DataSetState::Edit || state == DataSetState::Insert) self.post();
  }

  // Finds the record by a linear scan. If the filter or the master link now hides it, pos stays
  // where it was, cut to the last row: 5 becomes 3 in a view of four.
  void positionOn(uint32_t rec) {
    for (size_t i = 0; i < view.size(); ++i)
      if (view[i] == rec) {
        pos = i;
        eof = false;
        return;
      }
    pos = view.empty() ? 0 : std::min(pos, view.size() - 1);
    eof = view.empty();
  }

  void refuseWhenOpen(const char* what) const {
    if (px)
      fail(ErrorKind::State,
           QString("Não é possível mudar %1 da tabela %2 enquanto ela está aberta.").arg(what, name));
  }

  // Selecting an index on an open table: build first, so that a missing index
  // or field leaves the table as it was.
  void reorder(Table& self, const QString& newIndex, const QString& newFields) {
    if (!px) {
      indexName = newIndex;
      indexFieldNames = newFields;
      return;
    }
    sync();
    // Pending changes are posted while the old index names are still set, because post() can
    // itself rebuild the order from those names.
    browseMode(self);
    const QString oldName = indexName, oldFields = indexFieldNames;
    indexName = newIndex;
    indexFieldNames = newFields;
    try {
      rebuildAll();
    } catch (...) {
      indexName = oldName;
      indexFieldNames = oldFields;
      throw;
    }
  }

  // Does nothing on a closed table, since open() parses the filter. On an open one it posts
  // pending changes and goes to the first matching row.
  void refilter(Table& self) {
    if (!px) return;
    browseMode(self);
    parseFilter();
    rebuildView();
    pos = 0;
    eof = view.empty();
    ++moveGen;
  }

  // Conversions ----------------------------------------------------------

  QString textOf(const Value& v, const px::FieldDef& fd) const {
    switch (v.kind) {
      case Value::Kind::Null: return {};
      case Value::Kind::Text: return qs(v.s);
      case Value::Kind::Int: return QString::number(v.i);
      case Value::Kind::Double: return floatText(v.d, fmt().decimalSeparator);
      case Value::Kind::Bool: return v.i ? "True" : "False";
      case Value::Kind::Date: return fmt().shortDate(dayNumberFromParadoxDay(v.i));
      case Value::Kind::Time: return fmt().format(fmt().longTimeFormat, v.i / kMsPerDay);
      case Value::Kind::Timestamp: {
        // A timestamp counts milliseconds on Paradox's day scale. Dividing gives days, and
        // subtracting the offset gives the day number: (offset + 1.5) * 86400000 comes out as 1.5,
        // noon of day 1.
        const double dn = v.d / kMsPerDay - double(kParadoxDayOf18991230);
        return fmt().shortDate(dn) + ' ' + fmt().format(fmt().longTimeFormat, dn);
      }
      case Value::Kind::Bcd: {
        QString s = qs(v.s);
        // BCD text is held with a point whatever the workstation's settings, so the separator is
        // swapped only for display.
        s.replace('.', fmt().decimalSeparator);
        return s;
      }
      case Value::Kind::Bytes: return QString::fromLatin1(v.s.data(), qsizetype(v.s.size()));
    }
    (void)fd;
    return {};
  }

  // Null and blank text read as 0. Dates and timestamps come back as day numbers, and times as a
  // fraction of a day: 43200000 ms gives 0.5.
  double floatOf(const Value& v, const QString& fieldName) const {
    switch (v.kind) {
      case Value::Kind::Null: return 0;
      case Value::Kind::Int:
      case Value::Kind::Bool: return double(v.i);
      case Value::Kind::Double: return v.d;
      case Value::Kind::Date: return dayNumberFromParadoxDay(v.i);
      case Value::Kind::Time: return v.i / kMsPerDay;
      case Value::Kind::Timestamp: return v.d / kMsPerDay - double(kParadoxDayOf18991230);
      case Value::Kind::Text:
      case Value::Kind::Bcd: {
        const QString t = qs(v.s);
        if (t.trimmed().isEmpty()) return 0;
        // BCD is parsed with the point it is stored with, ordinary text with the workstation's
        // separator.
        if (auto x = parseFloat(t, v.kind == Value::Kind::Bcd ? QChar('.') : fmt().decimalSeparator)) return *x;
        fail(ErrorKind::InvalidArgument,
             QString("'%1' não é um número válido (campo %2 da tabela %3).").arg(t, fieldName, name));
      }
      case Value::Kind::Bytes: break;
    }
    fail(ErrorKind::InvalidArgument, QString("O campo %1 da tabela %2 não pode ser lido como número.").arg(fieldName, name));
  }

  // Only text needs date parsing. Other kinds go through floatOf(), so a numeric field is taken as
  // a day number and null gives 0.
  double dateOf(const Value& v, const QString& fieldName) const {
    if (v.kind == Value::Kind::Text) {
      const QString t = qs(v.s).trimmed();
      if (t.isEmpty()) return 0;
      if (auto d = fmt().parseDate(t)) return *d;
      fail(ErrorKind::InvalidArgument,
           QString("'%1' não é uma data válida (campo %2 da tabela %3).").arg(t, fieldName, name));
    }
    return floatOf(v, fieldName);
  }

  long long intOf(const Value& v, const QString& fieldName) const {
    if (v.kind == Value::Kind::Int || v.kind == Value::Kind::Bool) return v.i;
    if (v.kind == Value::Kind::Text) {
      const QString t = qs(v.s).trimmed();
      if (t.isEmpty()) return 0;
      if (auto x = parseInt(t)) return *x;
      fail(ErrorKind::InvalidArgument,
           QString("'%1' não é um número inteiro válido (campo %2 da tabela %3).").arg(t, fieldName, name));
    }
    // Fractions round to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5
    // gives -3. Text never gets here, so "2.5" in a text field is an error.
    return std::llround(floatOf(v, fieldName));
  }

  [[noreturn]] void badValue(const QString& text, int f) const {
    fail(ErrorKind::InvalidArgument, QString("'%1' não é um valor válido para o campo %2 da tabela %3.")
                                         .arg(text, qs(def(f).name), name));
  }

  // Checks the range before storing: a Short takes -32767 to 32767, so -32768 is refused, and Long
  // and AutoInc are likewise bounded evenly on both sides.
  Value integerFor(int f, long long v) const {
    const FieldType t = def(f).type;
    const long long lo = t == FieldType::Short ? -32767 : -2147483647LL;
    const long long hi = t == FieldType::Short ? 32767 : 2147483647LL;
    if (v < lo || v > hi) badValue(QString::number(v), f);
    return Value::integer(v);
  }

  // Empty text means null for every field type. Text of blanks alone is not empty, and a numeric
  // or date field rejects it.
  Value fromText(int f, const QString& text) const {
    if (text.isEmpty()) return Value::null();
    const px::FieldDef& fd = def(f);
    switch (fd.type) {
      // Text longer than the field is cut without an error: "Brasil" in a field of size 5 is kept
      // as "Brasi".
      case FieldType::Alpha: return Value::text(text.left(fd.size).toStdString());
      case FieldType::Memo:
      case FieldType::FmtMemo: return Value::text(text.toStdString());
      case FieldType::Date:
        if (auto d = fmt().parseDate(text)) return fromDay(f, *d);
        // badValue() does not return, so control cannot fall into the next case here or in the
        // cases below.
        badValue(text, f);
      case FieldType::Time:
        if (auto t = fmt().parseTime(text)) return Value::time(std::llround(*t * kMsPerDay));
        badValue(text, f);
      case FieldType::Timestamp: {
        const QString t = text.trimmed();
        const int sp = t.indexOf(' ');
        auto d = fmt().parseDate(sp < 0 ? t : t.left(sp));
        // A date without a time part means midnight. Otherwise the text splits at the first space,
        // and both halves must parse.
        std::optional<double> tm = 0.0;
        if (sp >= 0) tm = fmt().parseTime(t.mid(sp + 1));
        if (!d || !tm) badValue(text, f);
        return fromDay(f, *d + *tm);
      }
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::AutoInc:
        if (auto x = parseInt(text)) return integerFor(f, *x);
        badValue(text, f);
      case FieldType::Number:
      case FieldType::Money:
        if (auto x = parseFloat(text, fmt().decimalSeparator)) return Value::number(*x);
        badValue(text, f);
      case FieldType::BCD:
        if (auto x = parseFloat(text, fmt().decimalSeparator)) return bcd(*x);
        badValue(text, f);
      case FieldType::Logical: {
        const QString t = text.trimmed().toUpper();
        if (t == "TRUE" || t == "T" || t == "S" || t == "SIM" || t == "1") return Value::boolean(true);
        if (t == "FALSE" || t == "F" || t == "N" || t == "NAO" || t == "NÃO" || t == "0") return Value::boolean(false);
        badValue(text, f);
      }
      default: return Value::bytes(text.toLatin1().toStdString());
    }
  }

  // Four fixed decimals with a point, whatever the separator in use: 2.5 is held as "2.5000".
  static Value bcd(double v) {
    Value x;
    x.kind = Value::Kind::Bcd;
    x.s = QString::number(v, 'f', 4).toStdString();
    return x;
  }

  // Stores a number by field type and passes date and time fields to fromDay(). The two call each
  // other but cannot loop, because each handles directly the types that the other hands over.
  Value fromFloat(int f, double v) const {
    if (!std::isfinite(v)) badValue(QString::number(v), f);
    switch (def(f).type) {
      case FieldType::Number:
      case FieldType::Money: return Value::number(v);
      case FieldType::BCD: return bcd(v);
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::AutoInc: return integerFor(f, std::llround(v));
      case FieldType::Date:
      case FieldType::Time:
      case FieldType::Timestamp: return fromDay(f, v);
      case FieldType::Logical: return Value::boolean(v != 0);
      default: return fromText(f, floatText(v, fmt().decimalSeparator));
    }
  }

  // Day 0 stands for no date and becomes null in Date and Timestamp fields. In a Time field it is
  // midnight, a real value.
  Value fromDay(int f, double day) const {
    switch (def(f).type) {
      case FieldType::Date:
        if (day == 0) return Value::null();
        // floor() drops the time of day, also for negative days: 10.75 is stored as day 10 and
        // -1.25 as day -2, each plus the offset.
        return Value::date((long long)std::floor(day) + kParadoxDayOf18991230);
      // Only the fraction counts: 10.25 gives 0.25 * 86400000 = 21600000 ms.
      case FieldType::Time: return Value::time(std::llround((day - std::floor(day)) * kMsPerDay));
      case FieldType::Timestamp:
        if (day == 0) return Value::null();
        return Value::timestamp(std::round((day + double(kParadoxDayOf18991230)) * kMsPerDay));
      case FieldType::Alpha:
      case FieldType::Memo:
      case FieldType::FmtMemo: return fromText(f, fmt().shortDate(day));
      default: return fromFloat(f, day);
    }
  }

  // A value of another table (the master) as a key of this table's column.
  KeyValue keyFromValue(const Value& v, const px::FieldDef& fd, FieldType colType) const {
    if (v.isNull()) return KeyValue::blank();
    if (KeyOrder::isTextKey(colType)) return KeyValue::text(textOf(v, fd).toStdString());
    switch (v.kind) {
      case Value::Kind::Int:
      case Value::Kind::Bool:
      case Value::Kind::Date:
      // These kinds are used as stored, so a date key is a Paradox day, the same scale that
      // keyFromVariant() produces for a Date column.
      case Value::Kind::Time: return KeyValue::number(double(v.i));
      case Value::Kind::Double:
      case Value::Kind::Timestamp: return KeyValue::number(v.d);
      // Text, BCD and bytes meeting a numeric or date column take the route of a typed search
      // value and are parsed from their displayed form.
      default: return keyFromVariant(QVariant(textOf(v, fd)), colType);
    }
  }

  // A search value given by the caller, as a key of the column.
  KeyValue keyFromVariant(const QVariant& v, FieldType colType) const {
    if (v.isNull() || !v.isValid()) return KeyValue::blank();
    if (KeyOrder::isTextKey(colType)) {
      const QString s = v.toString();
      return s.isEmpty() ? KeyValue::blank() : KeyValue::text(s.toStdString());
    }
    const bool isText = v.typeId() == QMetaType::QString;
    if (isText && v.toString().trimmed().isEmpty()) return KeyValue::blank();
    // Declared to return a KeyValue so that it can be used in return statements, though it always
    // throws.
    auto bad = [&]() -> KeyValue {
      fail(ErrorKind::InvalidArgument,
           QString("'%1' não é um valor de chave válido para a tabela %2.").arg(v.toString(), name));
    };
    double day = 0;
    switch (colType) {
      case FieldType::Date:
      case FieldType::Timestamp:
        if (v.typeId() == QMetaType::QDate) day = dayNumberFromDate(v.toDate());
        else if (v.typeId() == QMetaType::QDateTime)
          day = dayNumberFromDate(v.toDateTime().date()) + v.toDateTime().time().msecsSinceStartOfDay() / kMsPerDay;
        else if (isText) {
          auto d = fmt().parseDate(v.toString());
          if (!d) return bad();
          day = *d;
        } else {
          bool ok = false;
          // Any other type has to convert to a number, which is read as a day number.
          day = v.toDouble(&ok);
          if (!ok) return bad();
        }
        // Matches fromDay(), which stores day 0 as null; such a search therefore finds blank
        // dates.
        if (day == 0) return KeyValue::blank();
        if (colType == FieldType::Date) return KeyValue::number(std::floor(day) + double(kParadoxDayOf18991230));
        return KeyValue::number(std::round((day + double(kParadoxDayOf18991230)) * kMsPerDay));
      case FieldType::Time: {
        bool ok = false;
        double t = v.toDouble(&ok);
        if (isText) {
          auto p = fmt().parseTime(v.toString());
          ok = bool(p);
          t = p.value_or(0);
        }
        if (!ok) return bad();
        // The whole days are removed first, so a full date and time such as 10.25 searches for
        // 06:00.
        return KeyValue::number(double(std::llround((t - std::floor(t)) * kMsPerDay)));
      }
      default: {
        if (isText) {
          auto x = parseFloat(v.toString(), fmt().decimalSeparator);
          if (!x) return bad();
          return KeyValue::number(*x);
        }
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok) return bad();
        return KeyValue::number(x);
      }
    }
  }

  // Fewer values than index columns are allowed and compare as a prefix: one value on a two-field
  // index matches every record that begins with it.
  std::vector<KeyValue> searchKey(const QVariantList& values) const {
    if (order.cols.empty())
      fail(ErrorKind::NotFound, QString("A tabela %1 não tem índice para a busca por chave.").arg(name));
    if (values.isEmpty() || values.size() > int(order.cols.size()))
      fail(ErrorKind::InvalidArgument,
           QString("Busca na tabela %1 com %2 valores; o índice tem %3 campos.")
               .arg(name).arg(values.size()).arg(order.cols.size()));
    std::vector<KeyValue> key;
    for (int i = 0; i < values.size(); ++i) key.push_back(keyFromVariant(values[i], order.cols[size_t(i)].type));
    return key;
  }

  // First view position whose key is not less than `key` (prefix compare).
  size_t lowerBound(const std::vector<KeyValue>& key) const {
    auto it = std::lower_bound(view.begin(), view.end(), key,
                               [&](uint32_t rec, const std::vector<KeyValue>& k) { return order.compareKey(rec, k) < 0; });
    return size_t(it - view.begin());
  }
};

Table::Table(Engine& engine, QString name) : d(std::make_unique<Impl>()) {
  d->engine = &engine;
  d->name = std::move(name);
  // The engine keeps a plain pointer, which the destructor takes out again.
  engine.d->tables.push_back(this);
}

Table::~Table() {
  if (d->engine) {
    auto& list = d->engine->d->tables;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Tables linked to this one as master would otherwise follow a dangling pointer at their next
    // sync().
    for (Table* t : list)
      if (t->d->master == this) t->d->master = nullptr;
  }
}

// Closes the file along with dropping the engine, so later reads stop at requireActive() and a new
// open() at requireEngine(). Pending edits are not posted.
void Table::detachEngine() {
  d->px.reset();
  d->state = DataSetState::Inactive;
  d->engine = nullptr;
}

const QString& Table::name() const { return d->name; }


void Table::setDatabaseName(const QString& v) {
  d->refuseWhenOpen("o banco de dados");
  d->databaseName = v;
}
QString Table::databaseName() const { return d->databaseName; }
void Table::setTableName(const QString& v) {
  d->refuseWhenOpen("o nome do arquivo");
  d->tableName = v;
}
QString Table::tableName() const { return d->tableName; }
void Table::setSessionName(const QString& v) {
  d->refuseWhenOpen("a sessão");
  d->sessionName = v;
}
QString Table::sessionName() const { return d->sessionName; }


// Setting an index name clears the field list, and setIndexFieldNames() clears the name, so only
// the latest choice is in force.
void Table::setIndexName(const QString& index) { d->reorder(*this, index, QString()); }
QString Table::indexName() const { return d->indexName; }
void Table::setIndexFieldNames(const QString& fields) { d->reorder(*this, QString(), fields); }
QString Table::indexFieldNames() const { return d->indexFieldNames; }

void Table::setMasterSource(Table* master, const QString& masterFields) {
  d->master = master;
  d->masterFields = masterFields;
  if (d->px) {
    // Rebuilt explicitly because sync() could miss the change: the new master's counter may happen
    // to equal the one last seen.
    d->rebuildView();
    first();
  }
}


void Table::setFilter(const QString& text) {
  const QString old = d->filterText;
  d->filterText = text;
  try {
    d->refilter(*this);
  } catch (...) {
    d->filterText = old;
    // The failed attempt has already reset the parsed filter, so putting the text back is not
    // enough; it has to be parsed and applied again.
    if (d->px) d->refilter(*this);
    throw;
  }
}
QString Table::filter() const { return d->filterText; }
void Table::setFiltered(bool on) {
  const bool old = d->filtered;
  d->filtered = on;
  try {
    d->refilter(*this);
  } catch (...) {
    d->filtered = old;
    if (d->px) d->refilter(*this);
    throw;
  }
}
bool Table::filtered() const { return d->filtered; }

void Table::setReadOnly(bool ro) {
  d->refuseWhenOpen("o modo somente leitura");
  d->readOnly = ro;
}
bool Table::readOnly() const { return d->readOnly; }

// Does nothing if already open, and starts the session if it is inactive. The path is resolved
// here, which is why the names behind it cannot change while the table is open.
void Table::open() {
  if (d->px) return;
  d->requireEngine();
  Session& s = d->engine->session(d->sessionName);
  if (!s.active()) s.setActive(true);
  d->path = d->engine->tablePath(d->databaseName, d->tableName);
  if (!QFileInfo::exists(d->path))
    fail(ErrorKind::NotFound, QString("Tabela não encontrada: %1").arg(QDir::toNativeSeparators(d->path)));
  d->px = px::PxTable::open(d->path.toStdString(), px::OpenMode::ReadOnly);
  try {
    d->state = DataSetState::Browse;
    d->parseFilter();
    d->rebuildAll();
  } catch (...) {
    // Without this a bad index or filter would leave a half-open table that active() reports as
    // open.
    d->px.reset();
    d->state = DataSetState::Inactive;
    throw;
  }
}

// Drops an unposted edit or insert. The counter moves too, so detail tables find their master
// closed and go empty.
void Table::close() {
  if (!d->px) return;
  d->px.reset();
  d->buffer.clear();
  d->view.clear();
  d->order = KeyOrder();
  d->state = DataSetState::Inactive;
  d->eof = true;
  ++d->moveGen;
}

bool Table::active() const { return bool(d->px); }

void Table::first() {
  d->requireActive();
  d->sync();
  d->browseMode(*this);
  // Another component or program may have written the file meanwhile.
  if (d->px->refresh()) {
    d->rebuildAll();
    return;
  }
  d->pos = 0;
  d->eof = d->view.empty();
  ++d->moveGen;
}

// Steps from where post() left the row, since saving a changed key can move it within the index.
void Table::next() {
  d->requireActive();
  d->sync();
  d->browseMode(*this);
  if (d->pos + 1 < d->view.size()) {
    ++d->pos;
    d->eof = false;
    ++d->moveGen;
  } else {
    // pos stays on the last row and moveGen is not bumped, because the current record is still the
    // same.
    d->eof = true;
  }
}

// Calls sync() although const: if the master has moved, the answer must be about its new detail
// rows.
bool Table::eof() const {
  if (!d->px) return true;
  const_cast<Impl&>(*d).sync();
  return d->eof;
}

// Counts the rows in the view, after filter and master link, not the records in the file.
int Table::recordCount() const {
  if (!d->px) return 0;
  const_cast<Impl&>(*d).sync();
  return int(d->view.size());
}

QString Table::asString(const QString& field) const {
  const_cast<Impl&>(*d).sync();
  const int f = d->field(field);
  return d->textOf(d->current(f), d->def(f));
}

double Table::asFloat(const QString& field) const {
  const_cast<Impl&>(*d).sync();
  const int f = d->field(field);
  return d->floatOf(d->current(f), field);
}

double Table::asDateTime(const QString& field) const {
  const_cast<Impl&>(*d).sync();
  const int f = d->field(field);
  return d->dateOf(d->current(f), field);
}

int Table::asInteger(const QString& field) const {
  const_cast<Impl&>(*d).sync();
  const int f = d->field(field);
  const long long v = d->intOf(d->current(f), field);
  // A Number field can hold more than an int: 3000000000 is reported as an error instead of being
  // cut.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    fail(ErrorKind::InvalidArgument,
         QString("O valor do campo %1 da tabela %2 não cabe num inteiro.").arg(field, d->name));
  return int(v);
}

bool Table::isNull(const QString& field) const {
  const_cast<Impl&>(*d).sync();
  const int f = d->field(field);
  return d->current(f).isNull();
}

// Like the other setters, this changes only the buffer. Conversion runs before the assignment, so
// a refused value leaves the old one in place.
void Table::setAsString(const QString& field, const QString& value) {
  d->requireEditing();
  const int f = d->field(field);
  d->buffer[size_t(f)] = d->fromText(f, value);
}

void Table::setAsFloat(const QString& field, double value) {
  d->requireEditing();
  const int f = d->field(field);
  d->buffer[size_t(f)] = d->fromFloat(f, value);
}

void Table::setAsDateTime(const QString& field, double dayNumber) {
  d->requireEditing();
  const int f = d->field(field);
  d->buffer[size_t(f)] = d->fromDay(f, dayNumber);
}

void Table::setAsInteger(const QString& field, int value) {
  d->requireEditing();
  const int f = d->field(field);
  d->buffer[size_t(f)] = d->fromFloat(f, double(value));
}

void Table::clearField(const QString& field) {
  d->requireEditing();
  const int f = d->field(field);
  d->buffer[size_t(f)] = Value::null();
}

// Lands on the first of several records with equal keys. A miss changes neither the position nor
// eof, though pending edits have been posted by then.
bool Table::findKey(const QVariantList& values) {
  d->requireActive();
  d->sync();
  d->browseMode(*this);
  const auto key = d->searchKey(values);
  const size_t i = d->lowerBound(key);
  if (i < d->view.size() && d->order.compareKey(d->view[i], key) == 0) {
    d->pos = i;
    d->eof = false;
    ++d->moveGen;
    return true;
  }
  return false;
}

void Table::findNearest(const QVariantList& values) {
  d->requireActive();
  d->sync();
  d->browseMode(*this);
  const auto key = d->searchKey(values);
  const size_t i = d->lowerBound(key);
  if (i < d->view.size()) {
    d->pos = i;
    d->eof = false;
  } else {
    // None at least the key: at the end, on the last record.
    d->pos = d->view.empty() ? 0 : d->view.size() - 1;
    d->eof = true;
  }
  ++d->moveGen;
}

// Starts with all fields null and leaves pos alone, so cancel() returns to the row that was
// current. Calling it during an insert posts that one first.
void Table::append() {
  d->requireActive();
  d->requireWritable();
  d->sync();
  d->browseMode(*this);
  d->buffer.assign(d->px->info().fields.size(), Value::null());
  d->state = DataSetState::Insert;
}

void Table::edit() {
  d->requireActive();
  if (d->state != DataSetState::Browse) return;
  d->requireWritable();
  d->sync();
  // With no row to edit, an insert is started instead, so callers can set fields either way.
  if (!d->hasCurrent()) {
    append();
    return;
  }
  const uint32_t rec = d->view[d->pos];
  std::vector<Value> values;
  const px::Record r = d->px->record(rec);
  // All values are read before the state changes, so a read error leaves the table browsing.
  for (int f = 0; f < int(d->px->info().fields.size()); ++f) values.push_back(r.value(f));
  d->buffer = std::move(values);
  d->editRec = rec;
  d->state = DataSetState::Edit;
}

// Writes the buffer to the file and puts the record in its index place. If the write throws, state
// and buffer are kept, so the caller can correct the values or cancel.
void Table::post() {
  if (!d->px || d->state == DataSetState::Browse) return;
  // Must come before the view and the order are compared, since reopening the file for writing may
  // rebuild both.
  px::PxTable& w = d->writer();
  uint32_t rec;
  // Without a master or a filter the view is the ordering itself: move the
  // one record instead of rebuilding, or long reports cost the square of their rows.
  const bool mirror = !d->master && d->filterField < 0 && d->view.size() == d->order.order.size();
  size_t place, oldPlace = 0;
  if (d->state == DataSetState::Insert) {
    rec = w.append(d->buffer);
    place = d->order.added(w, rec);
    if (mirror) d->view.insert(d->view.begin() + std::ptrdiff_t(place), rec);
  } else {
    rec = d->editRec;
    w.update(rec, d->buffer);
    place = d->order.changed(w, rec, &oldPlace);
    if (mirror && oldPlace < d->view.size() && place != oldPlace) {
      // The new place counts positions after the removal. With view 7, 3, 9 and record 7 moving
      // last, oldPlace is 0 and place is 2: erasing gives 3, 9 and inserting gives 3, 9, 7.
      d->view.erase(d->view.begin() + std::ptrdiff_t(oldPlace));
      d->view.insert(d->view.begin() + std::ptrdiff_t(place), rec);
    }
  }
  d->state = DataSetState::Browse;
  d->buffer.clear();
  // Confirms that the record really sits at its place; otherwise, and always with a master or a
  // filter, the view is built again and searched.
  if (mirror && place < d->view.size() && d->view[place] == rec) {
    d->pos = place;
    d->eof = false;
  } else {
    d->rebuildView();
    d->positionOn(rec);
  }
  ++d->moveGen;
}

void Table::cancel() {
  if (!d->px || d->state == DataSetState::Browse) return;
  d->state = DataSetState::Browse;
  d->buffer.clear();
}

DataSetState Table::state() const { return d->state; }

void Table::emptyTable() {
  d->requireEngine();
  // Needed for a closed table, where the file is opened directly and writer() does not make this
  // check.
  d->requireWritable();
  if (d->px) {
    // The edited record is about to disappear, so the buffer is dropped instead of posted.
    cancel();
    d->writer().empty();
    d->rebuildAll();
    return;
  }
  const QString path = d->engine->tablePath(d->databaseName, d->tableName);
  if (!QFileInfo::exists(path))
    fail(ErrorKind::NotFound, QString("Tabela não encontrada: %1").arg(QDir::toNativeSeparators(path)));
  px::PxTable::open(path.toStdString(), px::OpenMode::ReadWrite)->empty();
}

}  // namespace store
