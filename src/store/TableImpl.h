// Private to Table's two sources (the component, and its current record): a
// component's settings and open state, and what both halves do with them.
// Nothing else includes it.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "os/BoundedRead.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/Engine.h"
#include "store/FieldConvert.h"
#include "store/Table.h"
#include "store/TableCursor.h"

namespace store {

struct Table::Impl {
  using Value = px::Value;

  [[noreturn]] static void fail(ErrorKind kind, const QString& msg) { throw px::EngineError(kind, msg.toStdString()); }

  // A table that does not show: missing, or in a folder this user cannot read.
  // `note` says more where the configuration is at fault.
  [[noreturn]] static void failMissing(const QString& path, const QString& note = {}) {
    const QString why = os::absenceReason(path);
    if (!why.isEmpty())
      fail(ErrorKind::IO, QString("Não foi possível abrir a tabela %1: %2.").arg(QDir::toNativeSeparators(path), why));
    QString msg = QString("Tabela não encontrada: %1").arg(QDir::toNativeSeparators(path));
    if (!note.isEmpty()) msg += ". " + note;
    fail(ErrorKind::NotFound, msg);
  }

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
  // The view: made on first need after open(), so that a table opened and
  // never searched nor walked (the payables of an empty period) costs no
  // more than its header. cur() makes it; cur_ is for what precedes it.
  mutable TableCursor cur_;
  mutable bool orderPending = false;
  // What the first reads after the order will want, told before it is made.
  KeyOrder::Wanted wanted;
  TableCursor& cur() const {
    if (orderPending) {
      orderPending = false;
      try {
        const_cast<Impl*>(this)->rebuildAll();
      } catch (...) {
        orderPending = true;
        throw;
      }
    }
    return cur_;
  }
  EditBuffer edit;
  uint64_t moveGen = 0;  // bumped whenever the current record may change
  std::vector<uint32_t> aheadRecs;  // the last read ahead, in the order of the view
  std::vector<KeyValue> aheadUpTo;  // and the key it went up to
  // The records read ahead in the order the scan meets them, each with the
  // record another table looks up for it: their memory lines are asked for
  // a few rows before the scan reads them, so that a row waits for no miss
  // (the records lie here and there in memory, in file order).
  struct Warm {
    std::vector<std::pair<const uint8_t*, const uint8_t*>> rows;
    size_t at = 0;  // the row of the current record
    size_t sizes[2] = {0, 0};
    static constexpr size_t kAhead = 8;
    void clear() {
      rows.clear();
      at = 0;
    }
    // The scan moved on by one: the row kAhead further is asked for.
    void next() {
      if (++at + kAhead >= rows.size()) return;
      const auto& [own, looked] = rows[at + kAhead];
      askLines(own, sizes[0]);
      askLines(looked, sizes[1]);
    }
    // Asks for the memory lines of `n` bytes at `p` (none when null).
    static void askLines(const uint8_t* p, size_t n) {
      if (p)
        for (size_t b = 0; b < n; b += 64) __builtin_prefetch(p + b);
    }
  } warm;
  uint64_t seenMasterGen = ~uint64_t(0);

  const DateFormat& fmt() const { return engine->dateFormat(); }
  // fmt().shortDateReadsBack(), asked again only when the form changes:
  // the builders ask for each date they copy.
  mutable QString readsBackForm;
  mutable QChar readsBackSeparator;
  mutable bool readsBack = false;
  bool shortDateReadsBack() const {
    const DateFormat& f = fmt();
    if (readsBackSeparator.isNull() || f.dateSeparator != readsBackSeparator || f.shortDateFormat != readsBackForm) {
      readsBackForm = f.shortDateFormat;
      readsBackSeparator = f.dateSeparator;
      readsBack = f.shortDateReadsBack();
    }
    return readsBack;
  }
  QString fileLabel() const { return QDir::toNativeSeparators(path.isEmpty() ? tableName : path); }

  void requireEngine() const {
    if (!engine) fail(ErrorKind::State, QString("A tabela %1 não tem mais motor de tabelas.").arg(name));
  }
  void requireActive() const {
    if (!px) fail(ErrorKind::State, QString("Operação não permitida: a tabela %1 está fechada.").arg(name));
  }
  void requireEditing() const {
    requireActive();
    if (!edit.editing())
      fail(ErrorKind::State, QString("A tabela %1 não está em modo de edição ou inclusão.").arg(name));
  }
  void requireWritable() const {
    if (readOnly) fail(ErrorKind::State, QString("A tabela %1 (%2) é somente para leitura.").arg(name, fileLabel()));
  }

  // Builders name their fields on every row: each name is looked up once
  // per opened file.
  mutable QHash<QString, int> fieldIndexes;
  // Literal names by address, in a small table indexed by the address.
  struct LiteralSlot {
    const char* at = nullptr;
    int field = -1;
  };
  mutable std::array<LiteralSlot, 64> literalIndexes{};
  mutable QStringList fieldNames;  // for messages, as the file names them
  mutable const px::PxTable* fieldsOf = nullptr;
  void fieldsOfThisFile() const {
    if (fieldsOf != px.get()) namesOfThisFile();
  }
  void namesOfThisFile() const {
    fieldIndexes.clear();
    literalIndexes.fill({});
    fieldNames.clear();
    for (const px::FieldDef& fd : px->info().fields) fieldNames << QString::fromStdString(fd.name);
    fieldsOf = px.get();
  }
  int field(FieldName f) const {
    requireActive();
    fieldsOfThisFile();
    if (const char* lit = f.literal()) {
      LiteralSlot& slot = literalIndexes[(reinterpret_cast<uintptr_t>(lit) >> 3) % literalIndexes.size()];
      if (slot.at != lit) slot = {lit, px->requireField(lit)};
      return slot.field;
    }
    const QString& name = *f.string();
    if (const auto it = fieldIndexes.constFind(name); it != fieldIndexes.cend()) return *it;
    const int i = px->requireField(name.toStdString());
    fieldIndexes.insert(name, i);
    return i;
  }
  const QString& fieldName(int f) const { return fieldNames[f]; }
  const px::FieldDef& def(int f) const { return px->info().fields[size_t(f)]; }

  bool hasCurrent() const { return px && cur().hasCurrent(); }
  Value current(int f) const {
    if (edit.editing()) return edit.value(f);
    if (!hasCurrent()) return Value::null();
    return px->record(cur().current()).value(f);
  }

  // Files are opened read-only; the first write reopens for writing, so a
  // component that only reads never touches a byte of its file.
  px::PxTable& writer() {
    requireWritable();
    if (px->mode() != px::OpenMode::ReadWrite) {
      auto w = px::PxTable::open(os::fsPath(path), px::OpenMode::ReadWrite);
      const bool same = w->recordCount() == px->recordCount();
      px = std::move(w);
      fieldsOf = nullptr;
      cur().setTable(px.get());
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
        fail(ErrorKind::NotFound, QString("Índice não encontrado: %1 (tabela %2).").arg(indexName, fileLabel()));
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

  void parseFilter() {
    cur().setFilter(-1, {});
    if (!filtered || filterText.trimmed().isEmpty()) return;
    static const QRegularExpression re(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)",
                                       QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(filterText);
    if (!m.hasMatch())
      fail(ErrorKind::InvalidArgument,
           QString("Filtro inválido na tabela %1: \"%2\". Use a forma Campo = 'texto'.").arg(name, filterText));
    cur().setFilter(px->requireField(m.captured(1).toStdString()), m.captured(2).replace("''", "'").toStdString());
  }

  // The detail shows the records whose key equals the master's fields.
  std::pair<size_t, size_t> masterRange() {
    if (!master) return cur().whole();
    seenMasterGen = master->d->moveGen;
    const QStringList mf = masterFields.split(';', Qt::SkipEmptyParts);
    if (mf.isEmpty() || !master->d->hasCurrent()) return {0, 0};
    const KeyOrder& order = cur().keyOrder();
    if (mf.size() > int(order.columns()))
      fail(ErrorKind::InvalidArgument,
           QString("O índice da tabela %1 tem menos campos que a ligação mestre (%2).").arg(name, masterFields));
    std::vector<KeyValue> key;
    const Impl& m = *master->d;
    for (int i = 0; i < mf.size(); ++i) {
      const int f = m.field(mf[i].trimmed());
      key.push_back(keyFromValue(m.current(f), order.columnType(size_t(i)), m.fmt(), name));
    }
    return order.equalRange(key);
  }

  void rebuildView() { cur().select(*px, fmt(), masterRange()); }

  void moved() { ++moveGen; }

  void rebuildAll() {
    warm.clear();
    const KeyOrder::Wanted w = std::exchange(wanted, {});
    cur().order(*px, indexFields(), path, engine->indexCacheDir(), w);
    rebuildView();
    cur().first();
    moved();
  }

  // The detail follows its master: re-read when the master moved.
  void sync() {
    if (!px || !master) return;
    if (master->d->moveGen == seenMasterGen) return;
    if (edit.state() != DataSetState::Browse) return;
    rebuildView();
    cur().first();
    moved();
  }

  void browseMode(Table& self) {
    if (edit.editing()) self.post();
  }

  void refuseWhenOpen(const char* what) const {
    if (px)
      fail(ErrorKind::State, QString("Não é possível mudar %1 da tabela %2 enquanto ela está aberta.").arg(what, name));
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

  void refilter(Table& self) {
    if (!px) return;
    browseMode(self);
    parseFilter();
    rebuildView();
    cur().first();
    moved();
  }

  // Keeps a setting when applying it fails.
  template <class T>
  void changeFilter(Table& self, T& setting, T value) {
    const T old = setting;
    setting = std::move(value);
    try {
      refilter(self);
    } catch (...) {
      setting = old;
      if (px) refilter(self);
      throw;
    }
  }

  // The types of the order's key columns; an order still to be made is not
  // made for them.
  std::vector<px::FieldType> keyTypes() const {
    std::vector<px::FieldType> out;
    if (orderPending) {
      for (int f : indexFields()) out.push_back(px->info().fields[size_t(f)].type);
    } else {
      const KeyOrder& order = cur_.keyOrder();
      for (size_t i = 0; i < order.columns(); ++i) out.push_back(order.columnType(i));
    }
    return out;
  }

  std::vector<KeyValue> searchKey(const QVariantList& values) const {
    std::vector<KeyValue> key;
    searchKeyInto(values, key);
    return key;
  }

  // The same into `key`, whose storage a caller keeps: the lookups of a
  // scan, one a row, allocate nothing for a number's key.
  void searchKeyInto(const QVariantList& values, std::vector<KeyValue>& key) const {
    std::vector<px::FieldType> pending;
    if (orderPending) pending = keyTypes();
    const size_t columns = orderPending ? pending.size() : cur_.keyOrder().columns();
    if (columns == 0)
      fail(ErrorKind::NotFound, QString("A tabela %1 não tem índice para a busca por chave.").arg(name));
    if (values.isEmpty() || size_t(values.size()) > columns)
      fail(ErrorKind::InvalidArgument, QString("Busca na tabela %1 com %2 valores; o índice tem %3 campos.")
                                           .arg(name)
                                           .arg(values.size())
                                           .arg(columns));
    key.resize(size_t(values.size()));
    for (size_t i = 0; i < key.size(); ++i)
      key[i] = keyFromVariant(values[qsizetype(i)], orderPending ? pending[i] : cur_.keyOrder().columnType(i), fmt(),
                              name);
  }
  mutable std::vector<KeyValue> lookupKey;  // findKey's, kept between calls

  // What setAsString(field, from.asString(fromField)) gives field `fd`,
  // made in `v` (a text in the storage it has) where the types tell it
  // without the text: false when only the text can (the caller converts it).
  // `r` is `from`'s current record (it is not editing).
  bool copyValue(Value& v, const px::FieldDef& fd, const Table& from, int sf, const px::Record& r) const;
  // For a date field `fd` copied from date field `sf` of record `r`: the day
  // it takes (0: blank) where the day's short date text reads back as that
  // day (a blank, or a day of the years 1000 to 9999 under a form that
  // reads back); nullopt where only the text tells.
  std::optional<double> copiedDay(const px::FieldDef& fd, const Table& from, int sf, const px::Record& r) const;

  // A field of the record being edited, set to what `convert` makes for it.
  template <class F>
  void write(FieldName name, F&& convert) {
    requireEditing();
    const int f = field(name);
    edit.set(f, convert(def(f)));
  }

  // Ready for a search or a move: the detail in step, an edit posted.
  void beforeMove(Table& self) {
    requireActive();
    sync();
    browseMode(self);
  }
};

}  // namespace store
