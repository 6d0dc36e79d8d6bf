#include "store/Table.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "os/QtFile.h"
#include "store/TableImpl.h"

namespace store {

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
  if (!QFileInfo::exists(d->path)) Impl::failMissing(d->path, d->engine->missingAliasFolder(d->databaseName));
  d->px = px::PxTable::open(os::fsPath(d->path), px::OpenMode::ReadOnly);
  d->fieldsOf = nullptr;
  try {
    d->edit.opened();
    d->parseFilter();
    d->indexFields();  // a missing index or field is refused here, not at first use
    d->orderPending = true;
    d->moved();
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
      t.d->cur_.clear();
      t.d->orderPending = false;
      t.d->wanted = {};
      t.d->aheadRecs.clear();
      t.d->aheadUpTo.clear();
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
  d->cur().first();
  d->moved();
}

void Table::next() {
  d->beforeMove(*this);
  if (d->cur().next()) {
    d->moved();
    d->warm.next();
  }
}

bool Table::eof() const {
  if (!d->px) return true;
  d->sync();
  return d->cur().eof();
}

int Table::recordCount() const {
  if (!d->px) return 0;
  d->sync();
  return int(d->cur().size());
}

bool Table::findKey(const QVariantList& values) {
  d->beforeMove(*this);
  TableCursor& cur = d->cur();
  d->searchKeyInto(values, d->lookupKey);
  if (!cur.findKey(d->lookupKey)) return false;
  d->moved();
  return true;
}

void Table::findNearest(const QVariantList& values) {
  d->beforeMove(*this);
  d->cur().findNearest(d->searchKey(values));
  d->moved();
}

void Table::expectRange(const QVariantList& from, const QVariantList& upTo, int most) {
  d->requireActive();
  if (!d->orderPending) return;
  const std::vector<KeyValue> lo = d->searchKey(from), hi = d->searchKey(upTo);
  d->wanted.range = true;
  d->wanted.from = lo[0];
  d->wanted.upTo = hi[0];
  d->wanted.most = size_t(std::max(most, 0));
}

int Table::readAhead(const QVariantList& upTo, int most) {
  d->requireActive();
  d->sync();
  d->aheadUpTo = d->searchKey(upTo);
  d->aheadRecs = d->cur().ahead(d->aheadUpTo, size_t(std::max(most, 0)));
  d->px->readAhead(d->aheadRecs);
  d->warm.clear();
  if (d->aheadRecs.size() > Impl::Warm::kAhead) {
    d->warm.sizes[0] = d->px->info().recordSize;
    d->warm.sizes[1] = 0;
    d->warm.rows.reserve(d->aheadRecs.size());
    for (const uint32_t rec : d->aheadRecs) d->warm.rows.push_back({d->px->heldBytes(rec), nullptr});
  }
  return int(d->aheadRecs.size());
}

void Table::readAheadLookups(const Table& from, FieldName field) {
  d->requireActive();
  from.d->requireActive();
  const int f = from.d->field(field);
  // An empty window looks nothing up: the order is not made for it.
  if (from.d->aheadRecs.empty()) return;
  const std::vector<px::FieldType> types = d->keyTypes();
  if (types.empty()) return;
  const px::FieldType type = types[0];
  // The keys of records `recs` of `from`, in key order, each once: each
  // search starts where the one before ended. `each`, when given, gets a
  // number key's value for each record in turn (NaN where none).
  const bool numeric = !KeyOrder::isTextKey(type);
  // A whole-number field of a held record is read from its bytes: the value
  // the record's Value would give, blank as the order holds it.
  const px::FieldType fromType = from.d->def(f).type;
  const bool wholeNumbers = numeric && (fromType == px::FieldType::Short || fromType == px::FieldType::Long ||
                                        fromType == px::FieldType::AutoInc);
  const auto keysOf = [&](const std::vector<uint32_t>& recs, std::vector<double>* each = nullptr) {
    std::vector<KeyValue> keys;
    // Numbers (the codes of a scan's lookups, by the thousand) sort as plain
    // pairs, blanks first, as the order compares them.
    std::vector<std::pair<bool, double>> numbers;
    if (numeric)
      numbers.reserve(recs.size());
    else
      keys.reserve(recs.size());
    const uint32_t count = from.d->px->recordCount();
    const px::PxTable& px = *from.d->px;
    const size_t recordSize = px.info().recordSize;
    // The records are held in file order and met in the view's: each would
    // be a miss of its own, so their lines are asked for a few records
    // before; the places found then are kept for when the record comes.
    constexpr size_t kAhead = Impl::Warm::kAhead, kRing = 2 * kAhead;
    std::array<const uint8_t*, kRing> placed{};
    for (size_t i = 0; i < recs.size(); ++i) {
      if (i + kAhead < recs.size()) {
        const uint8_t* ahead = px.heldBytes(recs[i + kAhead]);
        placed[(i + kAhead) % kRing] = ahead;
        Impl::Warm::askLines(ahead, recordSize);
      }
      const uint32_t rec = recs[i];
      if (each) each->push_back(std::numeric_limits<double>::quiet_NaN());
      if (rec >= count) continue;  // the table changed since
      if (wholeNumbers) {
        if (const uint8_t* bytes = i < kAhead ? px.heldBytes(rec) : placed[i % kRing]) {
          double v = 0;
          px.numbers(bytes, 1, f, kBlankNumber, &v);
          if (each) each->back() = v;
          numbers.push_back(v == kBlankNumber ? std::pair(false, 0.0) : std::pair(true, v));
          continue;
        }
      }
      // A value that makes no key is left to the lookup that meets it, and a
      // damaged number equals no key (and would not sort).
      KeyValue k;
      try {
        k = keyFromValue(px.record(rec).value(f), type, d->fmt(), d->name);
      } catch (const px::EngineError&) {
        continue;
      }
      if (!k.isBlank && std::isnan(k.num)) continue;
      if (each && numeric) each->back() = k.held();
      if (numeric)
        numbers.push_back({!k.isBlank, k.isBlank ? 0.0 : k.num});
      else
        keys.push_back(std::move(k));
    }
    if (numeric) {
      std::sort(numbers.begin(), numbers.end());
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
      keys.reserve(numbers.size());
      for (const auto& [number, v] : numbers) keys.push_back(number ? KeyValue::number(v) : KeyValue::blank());
      return keys;
    }
    std::sort(keys.begin(), keys.end(),
              [type](const KeyValue& x, const KeyValue& y) { return KeyOrder::compareValues(type, x, y) < 0; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [type](const KeyValue& x, const KeyValue& y) { return KeyOrder::compareValues(type, x, y) == 0; }),
               keys.end());
    return keys;
  };
  std::vector<double> each;
  const bool warm = numeric && !from.d->warm.rows.empty();
  std::vector<KeyValue> keys = keysOf(from.d->aheadRecs, warm ? &each : nullptr);
  // An order made now reads on its way the records of every key the rest of
  // the scan will look up, as many as the table keeps read ahead: the later
  // windows then read none of its blocks again.
  if (d->orderPending) {
    const size_t most = px::PxTable::kMostAheadBytes / d->px->info().recordSize;
    const std::vector<uint32_t> coming = from.d->cur().ahead(from.d->aheadUpTo, most);
    d->wanted.keys = coming.size() > from.d->aheadRecs.size() ? keysOf(coming) : keys;
    // A scan longer than that looks up other keys later.
    d->wanted.moreKeysLater = coming.size() >= most;
  }
  const KeyOrder& order = d->cur().keyOrder();
  std::vector<uint32_t> recs;
  std::vector<std::pair<double, uint32_t>> firstOf;  // a number key's first record, for the scan's warming
  std::vector<KeyValue> key(1);
  size_t place = 0;
  for (KeyValue& k : keys) {
    const double held = k.held();
    key[0] = std::move(k);
    place = order.lowerBound(key, place, order.size());
    if (warm && place < order.size() && order.compareAt(place, key) == 0) firstOf.push_back({held, order.at(place)});
    for (; place < order.size() && order.compareAt(place, key) == 0; ++place) recs.push_back(order.at(place));
  }
  d->px->readAhead(std::move(recs));
  if (!warm || each.size() != from.d->warm.rows.size()) return;
  from.d->warm.sizes[1] = d->px->info().recordSize;
  for (size_t i = 0; i < each.size(); ++i) {
    const auto it = std::lower_bound(firstOf.begin(), firstOf.end(), std::make_pair(each[i], uint32_t(0)));
    if (it != firstOf.end() && it->first == each[i]) from.d->warm.rows[i].second = d->px->heldBytes(it->second);
  }
}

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
  if (!QFileInfo::exists(path)) Impl::failMissing(path, d->engine->missingAliasFolder(d->databaseName));
  px::PxTable::open(os::fsPath(path), px::OpenMode::ReadWrite)->empty();
}

}  // namespace store
