#include "store/Table.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <QFileInfo>
#include <QRegularExpression>
#include <limits>

#include "os/BoundedRead.h"
#include "paradox/PxTable.h"
#include "store/Engine.h"
#include "store/FieldConvert.h"
#include "store/TableCursor.h"

namespace store {

namespace {

using px::ErrorKind;
using px::Value;

[[noreturn]] void fail(ErrorKind kind, const QString& msg) { throw px::EngineError(kind, msg.toStdString()); }

// A table that does not show: missing, or in a folder this user cannot read.
[[noreturn]] void failMissing(const QString& path) {
  const QString why = os::absenceReason(path);
  if (!why.isEmpty())
    fail(ErrorKind::IO, QString("Não foi possível abrir a tabela %1: %2.").arg(QDir::toNativeSeparators(path), why));
  fail(ErrorKind::NotFound, QString("Tabela não encontrada: %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace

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
  TableCursor cur;
  EditBuffer edit;
  uint64_t moveGen = 0;  // bumped whenever the current record may change
  std::vector<uint32_t> aheadRecs;  // the last read ahead, in the order of the view
  uint64_t seenMasterGen = ~uint64_t(0);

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
    if (fieldsOf == px.get()) return;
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

  bool hasCurrent() const { return px && cur.hasCurrent(); }
  Value current(int f) const {
    if (edit.editing()) return edit.value(f);
    if (!hasCurrent()) return Value::null();
    return px->record(cur.current()).value(f);
  }

  // Files are opened read-only; the first write reopens for writing, so a
  // component that only reads never touches a byte of its file.
  px::PxTable& writer() {
    requireWritable();
    if (px->mode() != px::OpenMode::ReadWrite) {
      auto w = px::PxTable::open(path.toStdString(), px::OpenMode::ReadWrite);
      const bool same = w->recordCount() == px->recordCount();
      px = std::move(w);
      fieldsOf = nullptr;
      cur.setTable(px.get());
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
    cur.setFilter(-1, {});
    if (!filtered || filterText.trimmed().isEmpty()) return;
    static const QRegularExpression re(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)",
                                       QRegularExpression::UseUnicodePropertiesOption);
    const auto m = re.match(filterText);
    if (!m.hasMatch())
      fail(ErrorKind::InvalidArgument,
           QString("Filtro inválido na tabela %1: \"%2\". Use a forma Campo = 'texto'.").arg(name, filterText));
    cur.setFilter(px->requireField(m.captured(1).toStdString()), m.captured(2).replace("''", "'").toStdString());
  }

  // The detail shows the records whose key equals the master's fields.
  std::pair<size_t, size_t> masterRange() {
    if (!master) return cur.whole();
    seenMasterGen = master->d->moveGen;
    const QStringList mf = masterFields.split(';', Qt::SkipEmptyParts);
    if (mf.isEmpty() || !master->d->hasCurrent()) return {0, 0};
    const KeyOrder& order = cur.keyOrder();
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

  void rebuildView() { cur.select(*px, fmt(), masterRange()); }

  void moved() { ++moveGen; }

  void rebuildAll() {
    cur.order(*px, indexFields(), path, engine->indexCacheDir());
    rebuildView();
    cur.first();
    moved();
  }

  // The detail follows its master: re-read when the master moved.
  void sync() {
    if (!px || !master) return;
    if (master->d->moveGen == seenMasterGen) return;
    if (edit.state() != DataSetState::Browse) return;
    rebuildView();
    cur.first();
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
    cur.first();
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

  std::vector<KeyValue> searchKey(const QVariantList& values) const {
    const KeyOrder& order = cur.keyOrder();
    if (order.columns() == 0)
      fail(ErrorKind::NotFound, QString("A tabela %1 não tem índice para a busca por chave.").arg(name));
    if (values.isEmpty() || values.size() > int(order.columns()))
      fail(ErrorKind::InvalidArgument, QString("Busca na tabela %1 com %2 valores; o índice tem %3 campos.")
                                           .arg(name)
                                           .arg(values.size())
                                           .arg(order.columns()));
    std::vector<KeyValue> key;
    for (int i = 0; i < values.size(); ++i)
      key.push_back(keyFromVariant(values[i], order.columnType(size_t(i)), fmt(), name));
    return key;
  }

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

Table::Table(Engine& engine, QString name) : d(std::make_unique<Impl>()) {
  d->engine = &engine;
  d->name = std::move(name);
  engine.tables().add(this);
}

Table::~Table() {
  if (d->engine) d->engine->tables().remove(this);
}

QString Table::sessionOfMember() const { return d->sessionName; }
void Table::closeMember() { close(); }

void Table::engineGone() {
  d->px.reset();
  d->edit.closed();
  d->engine = nullptr;
}

void Table::memberGone(const TableRegistry::Member* gone) {
  if (d->master && static_cast<const TableRegistry::Member*>(d->master) == gone) d->master = nullptr;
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

void Table::setIndexName(const QString& index) { d->reorder(*this, index, QString()); }
QString Table::indexName() const { return d->indexName; }
void Table::setIndexFieldNames(const QString& fields) { d->reorder(*this, QString(), fields); }
QString Table::indexFieldNames() const { return d->indexFieldNames; }

void Table::setMasterSource(Table* master, const QString& masterFields) {
  d->master = master;
  d->masterFields = masterFields;
  if (d->px) {
    d->rebuildView();
    first();
  }
}

void Table::setFilter(const QString& text) { d->changeFilter(*this, d->filterText, text); }
QString Table::filter() const { return d->filterText; }
void Table::setFiltered(bool on) { d->changeFilter(*this, d->filtered, on); }
bool Table::filtered() const { return d->filtered; }

void Table::setReadOnly(bool ro) {
  d->refuseWhenOpen("o modo somente leitura");
  d->readOnly = ro;
}
bool Table::readOnly() const { return d->readOnly; }

void Table::open() {
  if (d->px) return;
  d->requireEngine();
  Session& s = d->engine->session(d->sessionName);
  if (!s.active()) s.setActive(true);
  d->path = d->engine->tablePath(d->databaseName, d->tableName);
  if (!QFileInfo::exists(d->path)) failMissing(d->path);
  d->px = px::PxTable::open(d->path.toStdString(), px::OpenMode::ReadOnly);
  d->fieldsOf = nullptr;
  try {
    d->edit.opened();
    d->parseFilter();
    d->rebuildAll();
  } catch (...) {
    d->px.reset();
    d->edit.closed();
    throw;
  }
}

void Table::close() {
  if (!d->px) return;
  // What a fill holds reaches the file before the table lets it go; a failure
  // is reported, and the table is closed all the same.
  struct Reset {
    Table& t;
    ~Reset() {
      t.d->px.reset();
      t.d->edit.closed();
      t.d->cur.clear();
      t.d->aheadRecs.clear();
      t.d->moved();
    }
  } reset{*this};
  d->px->endFill();
}

void Table::beginFill() {
  d->requireActive();
  d->browseMode(*this);
  d->writer().beginFill();
}

void Table::endFill() {
  if (d->px) d->px->endFill();
}

Table::Fill::~Fill() {
  try {
    t_.endFill();
  } catch (...) {
    // Already unwinding from the error that matters, or ended by end().
  }
}

bool Table::active() const { return bool(d->px); }

void Table::first() {
  d->beforeMove(*this);
  // Another component or program may have written the file meanwhile.
  if (d->px->refresh()) {
    d->rebuildAll();
    return;
  }
  d->cur.first();
  d->moved();
}

void Table::next() {
  d->beforeMove(*this);
  if (d->cur.next()) d->moved();
}

bool Table::eof() const {
  if (!d->px) return true;
  d->sync();
  return d->cur.eof();
}

int Table::recordCount() const {
  if (!d->px) return 0;
  d->sync();
  return int(d->cur.size());
}

QString Table::asString(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  if (!d->edit.editing() && d->hasCurrent() && d->def(f).type == px::FieldType::Alpha) {
    // Straight from the code page's bytes: the builders read several texts a row.
    QString s(d->def(f).size, Qt::Uninitialized);
    const size_t n = d->px->record(d->cur.current()).alphaUtf16(f, reinterpret_cast<char16_t*>(s.data()));
    if (n != px::RecordCodec::npos && n > 0) {
      s.truncate(qsizetype(n));
      return s;
    }
  }
  return textOf(d->current(f), d->fmt());
}

double Table::asFloat(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  return floatOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

double Table::asDateTime(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  return dateOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
}

int Table::asInteger(FieldName field) const {
  d->sync();
  const int f = d->field(field);
  const long long v = intOf(d->current(f), d->fmt(), d->name, d->fieldName(f));
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    fail(ErrorKind::InvalidArgument,
         QString("O valor do campo %1 da tabela %2 não cabe num inteiro.").arg(d->fieldName(f), d->name));
  return int(v);
}

bool Table::isNull(FieldName field) const {
  d->sync();
  return d->current(d->field(field)).isNull();
}

void Table::setAsString(FieldName field, const QString& value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromText(fd, value, d->fmt(), d->name); });
}

void Table::setAsFloat(FieldName field, double value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromFloat(fd, value, d->fmt(), d->name); });
}

void Table::setAsDateTime(FieldName field, double dayNumber) {
  d->write(field, [&](const px::FieldDef& fd) { return fromDay(fd, dayNumber, d->fmt(), d->name); });
}

void Table::setAsInteger(FieldName field, int value) {
  d->write(field, [&](const px::FieldDef& fd) { return fromFloat(fd, double(value), d->fmt(), d->name); });
}

void Table::clearField(FieldName field) {
  d->requireEditing();
  d->edit.set(d->field(field), Value::null());
}

bool Table::findKey(const QVariantList& values) {
  d->beforeMove(*this);
  if (!d->cur.findKey(d->searchKey(values))) return false;
  d->moved();
  return true;
}

void Table::findNearest(const QVariantList& values) {
  d->beforeMove(*this);
  d->cur.findNearest(d->searchKey(values));
  d->moved();
}

int Table::readAhead(const QVariantList& upTo, int most) {
  d->requireActive();
  d->sync();
  d->aheadRecs = d->cur.ahead(d->searchKey(upTo), size_t(std::max(most, 0)));
  d->px->readAhead(d->aheadRecs);
  return int(d->aheadRecs.size());
}

void Table::readAheadLookups(const Table& from, FieldName field) {
  d->requireActive();
  from.d->requireActive();
  const KeyOrder& order = d->cur.keyOrder();
  if (order.columns() == 0) return;
  const px::FieldType type = order.columnType(0);
  const int f = from.d->field(field);
  std::vector<KeyValue> keys;
  keys.reserve(from.d->aheadRecs.size());
  const uint32_t count = from.d->px->recordCount();
  for (const uint32_t rec : from.d->aheadRecs) {
    if (rec >= count) continue;  // the table changed since
    // A value that makes no key is left to the lookup that meets it, and a
    // damaged number equals no key (and would not sort).
    KeyValue k;
    try {
      k = keyFromValue(from.d->px->record(rec).value(f), type, d->fmt(), d->name);
    } catch (const px::EngineError&) {
      continue;
    }
    if (!k.isBlank && std::isnan(k.num)) continue;
    keys.push_back(std::move(k));
  }
  // In key order, each once: each search starts where the one before ended.
  std::sort(keys.begin(), keys.end(),
            [type](const KeyValue& x, const KeyValue& y) { return KeyOrder::compareValues(type, x, y) < 0; });
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [type](const KeyValue& x, const KeyValue& y) { return KeyOrder::compareValues(type, x, y) == 0; }),
             keys.end());
  std::vector<uint32_t> recs;
  std::vector<KeyValue> key(1);
  size_t place = 0;
  for (KeyValue& k : keys) {
    key[0] = std::move(k);
    for (place = order.lowerBound(key, place, order.size()); place < order.size() && order.compareAt(place, key) == 0;
         ++place)
      recs.push_back(order.at(place));
  }
  d->px->readAhead(std::move(recs));
}

void Table::append() {
  d->requireActive();
  d->requireWritable();
  d->sync();
  d->browseMode(*this);
  d->edit.startInsert(d->px->info().fields.size());
}

void Table::edit() {
  d->requireActive();
  if (d->edit.state() != DataSetState::Browse) return;
  d->requireWritable();
  d->sync();
  if (!d->hasCurrent()) {
    append();
    return;
  }
  const uint32_t rec = d->cur.current();
  const px::Record r = d->px->record(rec);
  std::vector<Value> values;
  for (int f = 0; f < int(d->px->info().fields.size()); ++f) values.push_back(r.value(f));
  d->edit.startEdit(rec, std::move(values));
}

void Table::post() {
  if (!d->px || d->edit.state() == DataSetState::Browse) return;
  px::PxTable& w = d->writer();
  const bool inserted = d->edit.state() == DataSetState::Insert;
  const bool whole = !d->master && d->cur.showsWholeOrder();
  uint32_t rec;
  if (inserted) {
    rec = w.append(d->edit.values());
  } else {
    rec = d->edit.record();
    w.update(rec, d->edit.values());
  }
  d->edit.finish();
  if (!d->cur.posted(w, rec, inserted, whole)) {
    d->rebuildView();
    d->cur.positionOn(rec);
  }
  d->moved();
}

void Table::cancel() {
  if (!d->px || d->edit.state() == DataSetState::Browse) return;
  d->edit.finish();
}

DataSetState Table::state() const { return d->edit.state(); }

void Table::emptyTable() {
  d->requireEngine();
  d->requireWritable();
  if (d->px) {
    cancel();
    d->writer().empty();
    d->rebuildAll();
    return;
  }
  const QString path = d->engine->tablePath(d->databaseName, d->tableName);
  if (!QFileInfo::exists(path)) failMissing(path);
  px::PxTable::open(path.toStdString(), px::OpenMode::ReadWrite)->empty();
}

}  // namespace store
