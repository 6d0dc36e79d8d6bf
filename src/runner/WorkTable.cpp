// The report work table read for the viewer and the drawing: whole into
// cells, or kept as its stored records and decoded on demand.
#include "runner/ReportModel.h"

#include <QFileInfo>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "calendar/Calendar.h"
#include "os/BoundedRead.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"

namespace runner {

namespace {

Cell readCell(const px::TableInfo& info, const px::Record& rec, int field) {
  Cell c;
  if (rec.isBlank(field)) return c;
  switch (info.fields[field].type) {
    case px::FieldType::Alpha: {
      // Straight to UTF-16 where the code page allows: no byte string between.
      char16_t text[256];
      const std::size_t n = info.fields[field].size <= 255 ? rec.alphaUtf16(field, text) : px::RecordCodec::npos;
      c.kind = Cell::Kind::Text;
      c.text = n != px::RecordCodec::npos ? QString(reinterpret_cast<const QChar*>(text), qsizetype(n))
                                          : QString::fromStdString(rec.text(field));
      break;
    }
    case px::FieldType::Memo:
    case px::FieldType::FmtMemo:
      c.kind = Cell::Kind::Text;
      c.text = QString::fromStdString(rec.text(field));
      break;
    case px::FieldType::Date:
      c.kind = Cell::Kind::Date;
      c.date = calendar::date(calendar::fromParadoxDay(rec.date(field)));
      break;
    case px::FieldType::Number:
    case px::FieldType::Money:
    case px::FieldType::Short:
    case px::FieldType::Long:
    case px::FieldType::AutoInc:
    case px::FieldType::BCD:
      c.kind = Cell::Kind::Number;
      c.number = rec.number(field);
      break;
    default: {
      const px::Value v = rec.value(field);
      c.kind = Cell::Kind::Text;
      c.text = v.kind == px::Value::Kind::Bool ? (v.i ? QStringLiteral("Sim") : QStringLiteral("Não")) : QString::fromStdString(v.s);
    }
  }
  return c;
}

}  // namespace

int WorkTable::fieldIndex(const QString& name) const {
  for (int i = 0; i < fields.size(); ++i)
    if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

namespace {

// The work table at `path` opened (read-only) for `scan`, its fields looked
// up: `fields` then those of `ifPresent` that the table has, their table
// field numbers in `index`. Errors in Portuguese naming the file (and the
// field when one is missing); `keep` leaves the table open.
std::unique_ptr<px::PxTable> openWorkTable(const QString& path, const QStringList& fields, const QStringList& ifPresent,
                                           QStringList& taken, std::vector<int>& index, bool keep,
                                           const std::function<void(const px::PxTable&)>& scan) {
  if (path.isEmpty()) throw std::runtime_error("Tabela de trabalho do relatório não informada.");
  // A FIFO or a folder is there: the file level refuses it by name below.
  if (!QFileInfo::exists(path)) {
    const QString why = os::absenceReason(path);
    if (!why.isEmpty())
      throw std::runtime_error(QStringLiteral("Não foi possível abrir a tabela de trabalho %1: %2.").arg(path, why).toStdString());
    throw std::runtime_error(QStringLiteral("Tabela de trabalho não encontrada: %1").arg(path).toStdString());
  }
  // Read again from the start when another program rewrites the table
  // meanwhile; the file level's errors leave as the plain kind.
  auto lookUp = [&](const px::PxTable& t) {
    taken = fields;
    index.clear();
    for (const QString& f : fields) {
      const int i = t.fieldIndex(f.toStdString());
      if (i < 0)
        throw std::runtime_error(
            QStringLiteral("O campo %1 pedido pelo layout não existe na tabela %2.").arg(f, path).toStdString());
      index.push_back(i);
    }
    for (const QString& f : ifPresent) {
      const int i = t.fieldIndex(f.toStdString());
      bool already = false;
      for (const QString& e : taken) already = already || e.compare(f, Qt::CaseInsensitive) == 0;
      if (i < 0 || already) continue;
      taken << f;
      index.push_back(i);
    }
    scan(t);
  };
  try {
    if (keep) return px::openConsistently(os::fsPath(path), lookUp);
    px::readConsistently(os::fsPath(path), lookUp);
    return nullptr;
  } catch (const px::EngineError& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace

WorkTable readWorkTable(const QString& path, const QStringList& fields, const QStringList& ifPresent) {
  WorkTable w;
  std::vector<int> idx;
  openWorkTable(path, fields, ifPresent, w.fields, idx, false, [&](const px::PxTable& t) {
    w.rows.clear();
    w.rows.reserve(t.recordCount());
    px::Cursor c = t.cursor();
    for (c.seekToFirst(); c.valid(); c.next()) {
      QVector<Cell> row;
      row.reserve(int(idx.size()));
      const px::Record rec = c.record();
      for (int i : idx) row << readCell(t.info(), rec, i);
      w.rows << std::move(row);
    }
  });
  return w;
}

StoredWorkTable storeWorkTable(const QString& path, const QStringList& fields, const QStringList& ifPresent) {
  StoredWorkTable s;
  s.table_ = openWorkTable(path, fields, ifPresent, s.fields, s.index_, true, [&](const px::PxTable& t) {
    s.recordSize_ = t.info().recordSize;
    s.bytes_.clear();
    s.bytes_.reserve(std::size_t(t.recordCount()) * s.recordSize_);
    px::Cursor c = t.cursor();
    for (c.seekToFirst(); c.valid(); c.next()) {
      const unsigned char* b = c.record().bytes();
      s.bytes_.insert(s.bytes_.end(), b, b + s.recordSize_);
    }
  });
  return s;
}

int StoredWorkTable::rowCount() const { return recordSize_ ? int(bytes_.size() / recordSize_) : 0; }

WorkTable StoredWorkTable::decode(const QVector<int>* rows, const QVector<int>& taken) const {
  WorkTable w;
  for (int f : taken) w.fields << fields[f];
  const int n = rows ? int(rows->size()) : rowCount();
  w.rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    const px::Record rec = table_->recordOf(bytes_.data() + std::size_t(rows ? (*rows)[i] : i) * recordSize_);
    QVector<Cell> row;
    row.reserve(int(taken.size()));
    for (int f : taken) row << readCell(table_->info(), rec, index_[std::size_t(f)]);
    w.rows << std::move(row);
  }
  return w;
}

WorkTable StoredWorkTable::rows(const QVector<int>& rows) const {
  QVector<int> taken(fields.size());
  std::iota(taken.begin(), taken.end(), 0);
  return decode(&rows, taken);
}

StoredWorkTable::Values StoredWorkTable::values(int field) const {
  const px::TableInfo& info = table_->info();
  const int taken = index_[std::size_t(field)];
  // A record holds its fields one after the other.
  std::size_t offset = 0;
  for (int f = 0; f < taken; ++f) offset += std::size_t(px::fieldWidth(info.fields[std::size_t(f)]));
  const std::size_t width = std::size_t(px::fieldWidth(info.fields[std::size_t(taken)]));
  Values v;
  const int n = rowCount();
  v.of.resize(std::size_t(n));
  std::unordered_map<std::string_view, int> seen;
  std::string_view last;
  int lastIndex = -1;
  for (int r = 0; r < n; ++r) {
    const unsigned char* rec = bytes_.data() + std::size_t(r) * recordSize_;
    const std::string_view bytes(reinterpret_cast<const char*>(rec + offset), width);
    // Rows come in runs of one value (the builder's order): the row before
    // is looked at first.
    if (lastIndex < 0 || bytes != last) {
      const auto [it, added] = seen.try_emplace(bytes, int(v.cells.size()));
      if (added) v.cells << readCell(info, table_->recordOf(rec), taken);
      last = bytes;
      lastIndex = it->second;
    }
    v.of[std::size_t(r)] = lastIndex;
  }
  return v;
}

WorkTable StoredWorkTable::all() const {
  QVector<int> taken(fields.size());
  std::iota(taken.begin(), taken.end(), 0);
  return decode(nullptr, taken);
}

}  // namespace runner
