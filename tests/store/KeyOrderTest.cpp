#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "store/KeyOrder.h"

using namespace storetest;
using store::ErrorKind;

namespace {

class KeyOrderTest : public Suite {
 protected:
  // Enough records for the cache; due dates repeat so that ties matter.
  void makeBig(uint32_t count) {
    std::vector<std::vector<px::Value>> recs;
    for (uint32_t r = 0; r < count; ++r)
      recs.push_back({i(r), i(r % 97), r % 13 == 0 ? nul() : d(2024, 1 + int(r * 7 % 12), 1 + int(r % 28)), nul(),
                      n(r), t("")});
    makeParcelas(recs);
  }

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

  // The cache is searched in place, not read whole: a damaged entry is met
  // when it is used, as an error that drops the file, never as a record
  // number outside the table; the next build sorts again.
  const QStringList files = QDir(cache).entryList({"*.idx"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  {
    QFile c(cache + "/" + files[0]);
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    c.seek(40);
    c.write("\xff\xff\xff\xff", 4);
  }
  {
    store::KeyOrder damaged;
    damaged.setCacheDir(cache);
    damaged.build(*tab, {f}, file);
    EXPECT_EQ(errorKindOf([&] { (void)damaged.records(); }), ErrorKind::Corrupt);
    EXPECT_FALSE(QFile::exists(cache + "/" + files[0]));
  }
  store::KeyOrder third;
  third.setCacheDir(cache);
  third.build(*tab, {f}, file);
  EXPECT_FALSE(third.fromCache());
  EXPECT_EQ(third.records(), first.records());
  // A cache file cut short or of another table's size is not taken either.
  {
    QFile c(cache + "/" + files[0]);
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    ASSERT_TRUE(c.resize(c.size() - 8));
  }
  store::KeyOrder shortened;
  shortened.setCacheDir(cache);
  shortened.build(*tab, {f}, file);
  EXPECT_FALSE(shortened.fromCache());
  EXPECT_EQ(shortened.records(), first.records());

  // A changed table is sorted again.
  tab.reset();
  {
    auto w = px::PxTable::open(file.toStdString(), px::OpenMode::ReadWrite);
    w->update(5, {i(5), i(1), d(1990, 1, 1), nul(), n(0), t("")});
  }
  tab = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  store::KeyOrder fourth;
  fourth.setCacheDir(cache);
  fourth.build(*tab, {f}, file);
  EXPECT_FALSE(fourth.fromCache());
  expectSorted(fourth, *tab, f);
}

// A cached order is searched by guessing where a number falls before
// halving: whatever the spread of the keys (even, skewed, runs of equal
// keys, blanks), every search answers as the sorted order in memory does.
TEST_F(KeyOrderTest, SearchesOfACachedOrderAgreeWithTheSortedOneWhateverTheSpread) {
  std::vector<std::vector<px::Value>> recs;
  const uint32_t count = 30000;
  for (uint32_t r = 0; r < count; ++r) {
    // Codes: even steps, then a squared tail; the second field in runs of
    // 97 equal keys; the third blank in every 13th record.
    const int64_t code = r < count / 2 ? int64_t(r) * 3 : int64_t(r) * int64_t(r) / 7;
    recs.push_back({i(code), i(r % 97), r % 13 == 0 ? nul() : d(2024, 1 + int(r * 7 % 12), 1 + int(r % 28)), nul(),
                    n(r), t("")});
  }
  makeParcelas(recs);
  const QString file = dados("Parcelas.DB");
  const QString cache = dir.path() + "/cache";
  auto tab = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  for (int f = 0; f < 3; ++f) {
    store::KeyOrder sorted;
    sorted.build(*tab, {f}, file);
    store::KeyOrder first;
    first.setCacheDir(cache);
    first.build(*tab, {f}, file);
    store::KeyOrder mapped;
    mapped.setCacheDir(cache);
    mapped.build(*tab, {f}, file);
    ASSERT_TRUE(mapped.fromCache()) << f;
    std::vector<double> probes = {-1e18, -1, 0, 1, 2, 3, 4, 96, 97, 98, 1e18};
    for (uint32_t r = 0; r < count; r += 37) {
      const double v = tab->record(r).isBlank(f) ? 0 : tab->record(r).number(f);
      if (f == 2) probes.push_back(double(tab->record(r).date(f)));
      else probes.insert(probes.end(), {v - 1, v, v + 1});
    }
    for (double v : probes) {
      const std::vector<store::KeyValue> key{store::KeyValue::number(v)};
      ASSERT_EQ(mapped.equalRange(key), sorted.equalRange(key)) << "campo " << f << " chave " << v;
      ASSERT_EQ(mapped.lowerBound(key, 0, mapped.size()), sorted.lowerBound(key, 0, sorted.size()));
    }
    const std::vector<store::KeyValue> blank{store::KeyValue::blank()};
    EXPECT_EQ(mapped.equalRange(blank), sorted.equalRange(blank)) << f;
  }
}

// A second program opening a big table neither sorts it nor walks its
// block chain: both come from the cache, and the records read through the
// kept chain are the ones the walk finds.
TEST_F(KeyOrderTest, KeptChainReadsTheSameRecordsAndIsRefusedWhenStale) {
  makeBig(30000);
  const QString file = dados("Parcelas.DB");
  const QString cache = dir.path() + "/cache";
  const auto build = [&](const px::PxTable& t) {
    store::KeyOrder o;
    o.setCacheDir(cache);
    o.build(t, {t.requireField("DataVencim")}, file);
    return o;
  };
  auto walked = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  const store::KeyOrder first = build(*walked);
  ASSERT_EQ(QDir(cache).entryList({"*.chain"}, QDir::Files).size(), 1);

  auto kept = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  const store::KeyOrder second = build(*kept);
  EXPECT_TRUE(second.fromCache());
  ASSERT_EQ(kept->recordCount(), walked->recordCount());
  for (uint32_t r = 0; r < kept->recordCount(); r += 997) {
    ASSERT_EQ(kept->record(r).integer(0), walked->record(r).integer(0)) << r;
  }
  EXPECT_EQ(kept->record(29999).integer(0), 29999);

  // A chain file that does not fit the table's header is ignored: the table
  // is walked as always.
  const QString chain = cache + "/" + QDir(cache).entryList({"*.chain"}, QDir::Files)[0];
  {
    QFile c(chain);
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    c.seek(c.size() - 4);
    c.write("\x01\x00\x00\x00", 4);  // the last run holds one record a block
  }
  auto again = px::PxTable::open(file.toStdString(), px::OpenMode::ReadOnly);
  const store::KeyOrder third = build(*again);
  EXPECT_EQ(third.records(), first.records());
  EXPECT_EQ(again->record(29999).integer(0), 29999);
}

// A filtered view of a big table looks at records only as it walks them: the
// lookups of a run answer as a full selection would.
TEST_F(KeyOrderTest, FilteredViewOfACachedOrderAnswersAsAFullSelection) {
  std::vector<std::vector<px::Value>> recs;
  for (int r = 0; r < 25000; ++r)
    recs.push_back({i(r), r % 3 ? t("P") : t("R"), t(r % 5 ? "Boleto" : "Pix"), t("")});
  makeContas(recs);
  engine->setIndexCacheDir(dir.path() + "/cache");
  for (int round = 0; round < 2; ++round) {  // sorted, then from the cache
    SCOPED_TRACE(round);
    auto c = table("ContasPR.db");
    c->setIndexFieldNames("CodigoCPR");
    c->setFilter("Natureza = 'P'");
    c->setFiltered(true);
    c->open();
    EXPECT_TRUE(c->findKey({24998}));
    EXPECT_EQ(c->asString("CondPagto"), "Boleto");
    EXPECT_FALSE(c->findKey({24999}));  // a receivable
    EXPECT_EQ(c->asInteger("CodigoCPR"), 24998) << "a failed search does not move";
    c->findNearest({24999});
    EXPECT_TRUE(c->eof());
    EXPECT_EQ(c->asInteger("CodigoCPR"), 24998) << "at the end on the last record shown";
    c->findNearest({3});
    EXPECT_EQ(c->asInteger("CodigoCPR"), 4);
    c->next();
    EXPECT_EQ(c->asInteger("CodigoCPR"), 5);
    c->first();
    EXPECT_EQ(c->asInteger("CodigoCPR"), 1);
    EXPECT_EQ(c->recordCount(), 16666);
    c->setFilter("CondPagto = 'Pix'");
    EXPECT_EQ(c->recordCount(), 5000);
    EXPECT_FALSE(c->findKey({7}));
    EXPECT_TRUE(c->findKey({10}));
  }
}

}  // namespace
