// A temporary suite folder with small real tables written by our engine.
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "calendar/Calendar.h"
#include "helpers/ErrorKindOf.h"
#include "os/QtFile.h"
#include "paradox/PxTable.h"
#include "store/Engine.h"
#include "store/Table.h"

// Builds a throwaway folder of real table files and an engine over it, so that store tests run
// against actual bytes on disk. The short helpers make typed field values for the rows; make()
// writes them to a file under DADOS, and table() then gives a component on that file. SetUp must
// run first, so a derived fixture calls it before registering indexes on the engine.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace storetest {

using testutil::errorKindOf;

inline px::Value d(int y, int m, int day) { return px::Value::date(px::paradoxDayFromCivil(y, unsigned(m), unsigned(day))); }
inline px::Value t(const char* s) { return px::Value::text(s); }
inline px::Value n(double v) { return px::Value::number(v); }
inline px::Value i(int64_t v) { return px::Value::integer(v); }
inline px::Value nul() { return px::Value::null(); }
// The date as the number a table takes in a search key and returns from asDateTime, where d()
// makes the value stored in a record.
inline double day(int y, int m, int dd) { return calendar::dayNumber(QDate(y, m, dd)); }

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Suite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("DADOS");
    engine = std::make_unique<store::Engine>(dir.path());
    engine->dateFormat() = store::DateFormat::brazilian();  // whatever the machine's locale
  }

  QString dados(const QString& file) const { return dir.path() + "/DADOS/" + file; }

  // Each record lists its values in the order of the fields. With keyFields at 0 the table has no
  // key.
  void make(const QString& file, const std::vector<px::FieldDef>& fields,
            const std::vector<std::vector<px::Value>>& recs, uint16_t keyFields = 0) {
    px::CreateOptions opt;
    opt.keyFieldCount = keyFields;
    px::PxTable::create(os::fsPath(dados(file)), fields, opt, recs);
  }

  // Instalments: code, account, due date, paid date, value, means.
  void makeParcelas(const std::vector<std::vector<px::Value>>& recs) {
    using px::FieldType;
    make("Parcelas.DB",
         {{"CodigoParc", FieldType::Long, 4}, {"CodigoCPR", FieldType::Long, 4}, {"DataVencim", FieldType::Date, 4},
          {"DataPagto", FieldType::Date, 4}, {"ValorParcela", FieldType::Number, 8}, {"Meio", FieldType::Alpha, 15}},
         recs);
  }

  // Accounts: code (key), nature, payment form, remark.
  void makeContas(const std::vector<std::vector<px::Value>>& recs) {
    using px::FieldType;
    make("ContasPR.db",
         {{"CodigoCPR", FieldType::Long, 4}, {"Natureza", FieldType::Alpha, 1}, {"CondPagto", FieldType::Alpha, 40},
          {"Observacao", FieldType::Alpha, 60}},
         recs, 1);
  }

  // A writable work table of mixed field types.
  void makeWork() {
    using px::FieldType;
    // No key here: tests post into this table, while a post to the keyed ContasPR.db is refused.
    make("Work.db",
         {{"Texto", FieldType::Alpha, 10}, {"Data", FieldType::Date, 4}, {"Valor", FieldType::Number, 8},
          {"Qtde", FieldType::Long, 4}, {"Curto", FieldType::Short, 2}, {"Hora", FieldType::Time, 4}},
         {});
  }

  // The table comes back closed, so the caller can still choose index, filter or master before
  // open().
  std::unique_ptr<store::Table> table(const QString& file, const QString& db = "NUVFDADOS") {
    auto tb = std::make_unique<store::Table>(*engine, file);
    tb->setDatabaseName(db);
    tb->setTableName(file);
    return tb;
  }

  // Walks the visible records, reading one field as text.
  static std::vector<QString> column(store::Table& tb, const QString& field) {
    std::vector<QString> out;
    // Leaves the table at its end, so a caller must reposition before reading a record.
    for (tb.first(); !tb.eof(); tb.next()) out.push_back(tb.asString(field));
    return out;
  }

  // Declared before the engine, so it is destroyed after it and the folder outlives the engine.
  QTemporaryDir dir;
  std::unique_ptr<store::Engine> engine;
};

}  // namespace storetest
