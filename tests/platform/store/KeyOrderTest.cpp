/*
 * Checks that a sorted record order is reused from a cache folder only while it still matches its
 * table. One test builds the same order four times, each with a new KeyOrder on the same folder:
 * cold, cached, after damage to the cache file, and after a change to the table. The steps depend
 * on each other, since each build uses the files the earlier ones left.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "platform/store/KeyOrder.h"

using namespace storetest;

namespace {

class KeyOrderTest : public Suite {
 protected:
  // Enough records for the cache; due dates repeat so that ties matter.
  void makeBig(uint32_t count) {
    std::vector<std::vector<px::Value>> recs;
    // Record 14 gets month 1 + 98 % 12 = 3 and day 15. Dates repeat every 84 records, and days
    // stop at 28 so every month is valid.
    for (uint32_t r = 0; r < count; ++r)
      recs.push_back({i(r), i(r % 97), r % 13 == 0 ? nul() : d(2024, 1 + int(r * 7 % 12), 1 + int(r % 28)), nul(),
                      n(r), t("")});
    makeParcelas(recs);
  }

  // Equal dates must be in ascending record number, so a record listed twice in a row fails too.
  static void expectSorted(const store::KeyOrder& o, const px::PxTable& t, int field) {
    for (size_t k = 1; k < o.records().size(); ++k) {
      const int64_t a = t.record(o.records()[k - 1]).date(field), b = t.record(o.records()[k]).date(field);
      ASSERT_TRUE(a < b || (a == b && o.records()[k - 1] < o.records()[k])) << k;
    }
  }
};

TEST_F(KeyOrderTest, SecondBuildComesFromTheCacheUntilTheFileChanges) {
  makeBig(30000);
  const QString file = dados("Parcelas.DB");
  const QString cache = dir.path() + "/cache";
  auto tab = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  const int f = tab->requireField("DataVencim");

  store::KeyOrder first;
  first.setCacheDir(cache);
  first.build(*tab, {f}, file);
  EXPECT_FALSE(first.fromCache());
  expectSorted(first, *tab, f);

  store::KeyOrder second;
  second.setCacheDir(cache);
  second.build(*tab, {f}, file);
  EXPECT_TRUE(second.fromCache());
  EXPECT_EQ(second.records(), first.records());
  // The keys come back with the order: searches agree.
  const std::vector<store::KeyValue> key{store::KeyValue::number(double(px::paradoxDayFromCivil(2024, 6, 10)))};
  EXPECT_EQ(second.equalRange(key), first.equalRange(key));

  // A damaged cache file is not trusted.
  const QStringList files = QDir(cache).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  {
    QFile c(cache + "/" + files[0]);
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so only these four bytes change; the block's end closes the
    // file before the next build.
    c.seek(40);
    c.write("\xff\xff\xff\xff", 4);
  }
  store::KeyOrder third;
  third.setCacheDir(cache);
  third.build(*tab, {f}, file);
  EXPECT_FALSE(third.fromCache());
  EXPECT_EQ(third.records(), first.records());

  // A changed table is sorted again.
  tab.reset();
  {
    auto w = px::PxTable::open(file.toStdString(), px::OpenMode::ReadWrite);
    // Record 5 moves from 2024-12-06 to before every 2024 date, so the old order would fail
    // expectSorted.
    w->update(5, {i(5), i(1), d(1990, 1, 1), nul(), n(0), t("")});
  }
  tab = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  store::KeyOrder fourth;
  fourth.setCacheDir(cache);
  fourth.build(*tab, {f}, file);
  EXPECT_FALSE(fourth.fromCache());
  expectSorted(fourth, *tab, f);
}

}  // namespace
