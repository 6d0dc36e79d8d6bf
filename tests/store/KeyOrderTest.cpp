#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "StoreFixture.h"
#include "os/QtFile.h"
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

  QString cache() const { return dir.path() + "/cache"; }
  QString onlyCacheFile() const {
    store::KeyOrder::finishCacheWrites();
    const QStringList files = QDir(cache()).entryList(QDir::Files | QDir::System);
    EXPECT_EQ(files.size(), 1);
    return files.isEmpty() ? QString() : cache() + "/" + files[0];
  }

  // The due-date order of Parcelas through the cache, on a table opened
  // anew; `byCode` breaks ties by the instalment's code (its record number).
  store::KeyOrder build(const QString& spelling = {}, const store::KeyOrder::Wanted& wanted = {},
                        bool byCode = false) {
    const QString file = spelling.isEmpty() ? dados("Parcelas.DB") : spelling;
    table_ = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
    store::KeyOrder o;
    o.setCacheDir(cache());
    std::vector<int> fields{table_->requireField("DataVencim")};
    if (byCode) fields.push_back(table_->requireField("CodigoParc"));
    o.build(*table_, fields, file, wanted);
    return o;
  }

  // The order a sort of the table gives, and its searches.
  void expectAsSorted(const store::KeyOrder& got, bool byCode = false) {
    auto tab = px::PxTable::open(os::fsPath(dados("Parcelas.DB")), px::OpenMode::ReadOnly);
    store::KeyOrder sorted;
    std::vector<int> fields{tab->requireField("DataVencim")};
    if (byCode) fields.push_back(tab->requireField("CodigoParc"));
    sorted.build(*tab, fields, dados("Parcelas.DB"));
    ASSERT_EQ(got.size(), sorted.size());
    EXPECT_TRUE(got.records() == sorted.records());
    for (const auto& day : {px::paradoxDayFromCivil(2024, 6, 10), px::paradoxDayFromCivil(2031, 12, 24)}) {
      const std::vector<store::KeyValue> key{store::KeyValue::number(double(day))};
      EXPECT_EQ(got.equalRange(key), sorted.equalRange(key));
    }
  }

  // Parcelas' header and chain as they are now, the table closed again.
  std::pair<px::TableInfo, std::vector<px::PxTable::ChainBlock>> layout(const QString& name = "Parcelas.DB") const {
    auto t = px::PxTable::open(dados(name).toStdString(), px::OpenMode::ReadOnly);
    return {t->info(), t->contents({}).chain};
  }

  // The chain's second and third blocks trade places in the file, the chain
  // going through their records in the same order as before: it then runs
  // through the file out of the file's order, as in a table that grew and
  // shrank.
  void tradePlacesOfSecondAndThirdBlocks(const QString& name) {
    const auto [info, chain] = layout(name);
    ASSERT_GE(chain.size(), 4u);
    QFile file(dados(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto at = [&](uint32_t block) { return qint64(info.headerSize) + qint64(block - 1) * info.blockSize; };
    const auto link = [](QByteArray& block, int which, uint32_t to) {
      block[which * 2] = char(to & 0xff);
      block[which * 2 + 1] = char(to >> 8);
    };
    const uint32_t a = chain[0].number, b = chain[1].number, c = chain[2].number, e = chain[3].number;
    file.seek(at(b));
    QByteArray second = file.read(info.blockSize);
    file.seek(at(c));
    QByteArray third = file.read(info.blockSize);
    link(second, 0, b);  // now at c's place, followed by the third's records at b's
    link(second, 1, a);
    link(third, 0, e);
    link(third, 1, c);
    file.seek(at(c));
    file.write(second);
    file.seek(at(b));
    file.write(third);
    QByteArray two(2, '\0');
    link(two, 0, c);
    file.seek(at(a));
    file.write(two);
    link(two, 0, b);
    file.seek(at(e) + 2);
    file.write(two);
  }

  // Takes a record out of its block as another program would: the records
  // after it move up, the block's size and the header's count go down.
  void deleteRecord(uint32_t rec) {
    const std::string f = dados("Parcelas.DB").toStdString();
    const auto [info, chain] = layout();
    uint32_t first = 0;
    for (const auto& b : chain) {
      if (rec < first + b.count) {
        QFile file(QString::fromStdString(f));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 at = info.headerSize + qint64(b.number - 1) * info.blockSize;
        file.seek(at);
        QByteArray block = file.read(info.blockSize);
        const qsizetype from = 6 + qsizetype(rec - first) * info.recordSize;
        block.remove(from, info.recordSize);
        block.append(QByteArray(info.recordSize, '\0'));
        const uint16_t add = uint16_t(uint8_t(block[4]) | uint8_t(block[5]) << 8) - info.recordSize;
        block[4] = char(add & 0xff);
        block[5] = char(add >> 8);
        file.seek(at);
        file.write(block);
        // The header's record count: 4 bytes at 6, least significant first.
        file.seek(6);
        QByteArray head = file.read(4);
        uint32_t n = 0;
        for (int k = 3; k >= 0; --k) n = n << 8 | uint8_t(head[k]);
        --n;
        for (int k = 0; k < 4; ++k) head[k] = char(n >> (8 * k));
        file.seek(6);
        file.write(head);
        return;
      }
      first += b.count;
    }
    FAIL() << "no record " << rec;
  }

  // The chain's second and third blocks change places (first, third,
  // second, fourth...), their bytes where they were.
  void swapSecondAndThirdBlocks() {
    const std::string f = dados("Parcelas.DB").toStdString();
    const auto [info, chain] = layout();
    ASSERT_GE(chain.size(), 4u);
    QFile file(QString::fromStdString(f));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto link = [&](uint32_t block, int which, uint32_t to) {
      file.seek(info.headerSize + qint64(block - 1) * info.blockSize + which * 2);
      const char b[2] = {char(to & 0xff), char(to >> 8)};
      file.write(b, 2);
    };
    const uint32_t a = chain[0].number, b = chain[1].number, c = chain[2].number, d4 = chain[3].number;
    link(a, 0, c);
    link(c, 1, a);
    link(c, 0, b);
    link(b, 1, c);
    link(b, 0, d4);
    link(d4, 1, b);
  }

  // Takes the chain's block at `index` out of it, as a program that frees a
  // block does: its neighbours linked past it, the header's counts down. Its
  // bytes stay in the file, records and all.
  void unchainBlock(size_t index) {
    const std::string f = dados("Parcelas.DB").toStdString();
    const auto [info, chain] = layout();
    ASSERT_GT(index, 0u);
    ASSERT_LT(index + 1, chain.size());
    QFile file(QString::fromStdString(f));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto put16 = [&](qint64 at, uint32_t v) {
      file.seek(at);
      const char b[2] = {char(v & 0xff), char(v >> 8)};
      file.write(b, 2);
    };
    const auto link = [&](uint32_t block, int which, uint32_t to) {
      put16(info.headerSize + qint64(block - 1) * info.blockSize + which * 2, to);
    };
    link(chain[index - 1].number, 0, chain[index + 1].number);
    link(chain[index + 1].number, 1, chain[index - 1].number);
    // The header's record count (4 bytes at 6) and blocks in use (2 at 10).
    const uint32_t records = info.headerRecordCount - chain[index].count;
    put16(6, records & 0xffff);
    put16(8, records >> 16);
    put16(10, info.usedBlocks - 1u);
  }

  std::unique_ptr<px::PxTable> table_;
};

// The cache against the table it stands for. Each case makes a 30,000-record
// table, builds its cached order, then changes the table behind the cache's
// back (as another program on a shared folder does, its time put back) or
// damages the cache; the next build must give exactly the order a sort of
// the table gives, patched where few blocks changed, and leave a cache that
// the build after it takes as it is.
TEST_F(KeyOrderTest, CacheAlwaysGivesTheOrderOfTheTableAsItIsNow) {
  using Source = store::KeyOrder::Source;
  struct Case {
    const char* name;
    std::function<void()> act;
    Source expect;
  };
  const uint32_t count = 30000;
  const auto record = [](uint32_t r, px::Value due) {
    return std::vector<px::Value>{i(r), i(r % 97), std::move(due), nul(), n(r), t("")};
  };
  // A due date changed in place through our engine, the file's size and time kept.
  const auto redate = [&](uint32_t rec) {
    return [=, this]() {
      const std::filesystem::path f = dados("Parcelas.DB").toStdString();
      const auto time = std::filesystem::last_write_time(f);
      const auto size = std::filesystem::file_size(f);
      {
        auto w = px::PxTable::open(f, px::OpenMode::ReadWrite);
        w->update(rec, record(rec, d(2031, 12, 24)));
      }
      std::filesystem::last_write_time(f, time);
      ASSERT_EQ(std::filesystem::file_size(f), size);
    };
  };
  const auto cacheBytes = [this](const std::function<void(QByteArray&)>& edit) {
    const QString f = onlyCacheFile();
    QByteArray b = fileBytes(f);
    edit(b);
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(b);
  };
  const auto flip = [&](double where) {
    return [=, this]() {
      cacheBytes([&](QByteArray& b) { b[qsizetype(double(b.size() - 1) * where)] ^= 0x10; });
    };
  };
  const std::vector<Case> cases = {
      {"a due date changed in the first block", redate(0), Source::Patched},
      {"a due date changed in a middle block", redate(count / 2), Source::Patched},
      {"a due date changed in the last block", redate(count - 1), Source::Patched},
      {"two due dates of one block changed, one to the first place and one to the last",
       [&]() {
         const std::filesystem::path f = dados("Parcelas.DB").toStdString();
         const auto time = std::filesystem::last_write_time(f);
         {
           auto w = px::PxTable::open(f, px::OpenMode::ReadWrite);
           w->update(count / 3, record(count / 3, d(2031, 12, 24)));
           w->update(count / 3 + 1, record(count / 3 + 1, d(2020, 1, 1)));
         }
         std::filesystem::last_write_time(f, time);
       },
       Source::Patched},
      {"a record appended",
       [&]() {
         auto w = px::PxTable::open(os::fsPath(dados("Parcelas.DB")), px::OpenMode::ReadWrite);
         w->append(record(count, d(2024, 3, 3)));
       },
       Source::Patched},
      {"a record deleted from a middle block", [this]() { deleteRecord(count / 2); }, Source::Patched},
      {"a block relinked after the next one", [this]() { swapSecondAndThirdBlocks(); }, Source::Patched},
      {"a bit flipped in the cache's header (its record count)",
       [&]() { cacheBytes([](QByteArray& b) { b[9] ^= 0x01; }); }, Source::Sorted},
      {"a bit flipped in the cache's check values of the blocks", flip(0.001), Source::Sorted},
      {"a bit flipped in the cache's order", flip(0.3), Source::Sorted},
      {"a bit flipped in the cache's keys", flip(0.8), Source::Sorted},
      {"a bit flipped in the cache's check value", flip(1.0), Source::Sorted},
      {"two entries of the cache's order swapped",
       [&]() {
         cacheBytes([](QByteArray& b) {
           // The order holds 4 bytes a record, after the header and check values.
           const qsizetype at = b.size() - 8 - qsizetype(count) * 8 - qsizetype(count) * 4 + 400;
           for (int k = 0; k < 4; ++k) std::swap(b[at + k], b[at + 4 + k]);
         });
       },
       Source::Sorted},
      {"the cache file cut short",
       [&]() { cacheBytes([](QByteArray& b) { b.truncate(b.size() / 2); }); }, Source::Sorted},
      {"the cache file emptied", [&]() { cacheBytes([](QByteArray& b) { b.clear(); }); },
       Source::Sorted},
      {"a FIFO in place of the cache file",
       [this]() {
         const QString f = onlyCacheFile();
         QFile::remove(f);
         ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0);
       },
       Source::Sorted},
      {"a link in place of the cache file",
       [this]() {
         const QString f = onlyCacheFile();
         QFile::remove(f);
         QFile other(dir.path() + "/outro");
         ASSERT_TRUE(other.open(QIODevice::WriteOnly));
         other.write("não é nosso");
         other.close();
         std::filesystem::create_symlink(other.fileName().toStdString(), f.toStdString());
       },
       Source::Sorted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeBig(count);
    QDir(cache()).removeRecursively();
    EXPECT_EQ(build().source(), Source::Sorted);
    c.act();
    if (HasFatalFailure()) return;
    const store::KeyOrder got = build();
    EXPECT_EQ(got.source(), c.expect);
    expectAsSorted(got);
    // What was written in its place is a cache file the next build takes whole.
    EXPECT_TRUE(QFileInfo(onlyCacheFile()).isFile() && !QFileInfo(onlyCacheFile()).isSymLink());
    EXPECT_EQ(build().source(), Source::Cache);
    if (QFile::exists(dir.path() + "/outro")) {
      EXPECT_EQ(fileBytes(dir.path() + "/outro"), "não é nosso");
    }
    QFile::remove(dir.path() + "/outro");
  }
}

// The records an order is told it will read are copied out of the blocks
// its proof reads, and the table keeps them: read back, every record is the
// table's own, whether the cache held (they were kept) or another program
// changed the table behind it (nothing kept, the usual reads). An order of
// two columns, which the cache serves whatever is asked.
TEST_F(KeyOrderTest, RecordsReadWhileProvingAreTheTablesOwn) {
  const uint32_t count = 30000;
  const auto day = [](int y, int m, int dd) { return store::KeyValue::number(double(px::paradoxDayFromCivil(y, m, dd))); };
  store::KeyOrder::Wanted wanted;
  wanted.range = true;
  wanted.from = day(2024, 3, 1);
  wanted.upTo = day(2024, 3, 31);
  wanted.most = 700;
  wanted.keys = {day(2024, 6, 10), day(2024, 1, 1), day(2031, 12, 24)};
  const auto redate = [&](uint32_t rec) {
    return [=, this]() {
      const std::filesystem::path f = dados("Parcelas.DB").toStdString();
      const auto time = std::filesystem::last_write_time(f);
      auto w = px::PxTable::open(f, px::OpenMode::ReadWrite);
      w->update(rec, {i(rec), i(rec % 97), d(2024, 3, 2), nul(), n(rec + 1), t("mudou")});
      w.reset();
      std::filesystem::last_write_time(f, time);
    };
  };
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"nothing changed", [] {}},
      {"a record changed in place in a middle block", redate(count / 2)},
      {"a record deleted from a middle block", [this]() { deleteRecord(count / 3); }},
      {"a block relinked after the next one", [this]() { swapSecondAndThirdBlocks(); }},
      // The records to copy out are planned from the cache file while it
      // checks itself: a damaged one must not hand over what it planned.
      {"a bit flipped in the cache's order",
       [&]() {
         const QString f = onlyCacheFile();
         QByteArray b = fileBytes(f);
         b[b.size() - 8 - qsizetype(count) * 16 - qsizetype(count) * 2] ^= 0x10;
         QFile out(f);
         ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
         out.write(b);
       }},
  };
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    makeBig(count);
    QDir(cache()).removeRecursively();
    build({}, {}, true);
    act();
    if (HasFatalFailure()) return;
    const store::KeyOrder got = build({}, wanted, true);
    EXPECT_NE(got.source(), store::KeyOrder::Source::Scanned);
    expectAsSorted(got, true);
    auto fresh = px::PxTable::open(dados("Parcelas.DB").toStdString(), px::OpenMode::ReadOnly);
    ASSERT_EQ(table_->recordCount(), fresh->recordCount());
    const int fields = int(fresh->info().fields.size());
    for (uint32_t r = 0; r < fresh->recordCount(); ++r) {
      std::vector<px::Value> mine, theirs;
      for (int f = 0; f < fields; ++f) mine.push_back(table_->record(r).value(f));
      for (int f = 0; f < fields; ++f) theirs.push_back(fresh->record(r).value(f));
      for (int f = 0; f < fields; ++f)
        ASSERT_TRUE(mine[size_t(f)].kind == theirs[size_t(f)].kind && mine[size_t(f)].i == theirs[size_t(f)].i &&
                    mine[size_t(f)].d == theirs[size_t(f)].d && mine[size_t(f)].s == theirs[size_t(f)].s)
            << "record " << r << " field " << f;
    }
  }
}

// A cache file cut and rewritten by another program while builds read it:
// no build dies (the file is read, never mapped) and every one gives the
// table's order.
TEST_F(KeyOrderTest, CacheCutWhileReadIsNeverACrashNorAWrongOrder) {
  makeBig(30000);
  build();
  const QString file = onlyCacheFile();
  const QByteArray good = fileBytes(file);
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    for (int k = 0; !stop; ++k) {
      QFile f(file);
      if (!f.open(QIODevice::ReadWrite)) continue;
      if (k % 2) f.resize(qint64(k * 7919) % good.size());
      else f.write(good);
    }
  });
  for (int k = 0; k < 20; ++k) expectAsSorted(build());
  stop = true;
  cutter.join();
}

// Where no cache can be kept safely, the order is sorted and nothing is
// written: a cache folder that is a link (whatever it names would be
// written) or a file.
TEST_F(KeyOrderTest, NoCacheInAFolderThatIsALinkOrAFile) {
  makeBig(30000);
  const QString elsewhere = dir.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  std::filesystem::create_symlink(elsewhere.toStdString(), cache().toStdString());
  EXPECT_EQ(build().source(), store::KeyOrder::Source::Sorted);
  expectAsSorted(build());
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  QFile::remove(cache());
  {
    QFile f(cache());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  expectAsSorted(build());
  EXPECT_EQ(fileBytes(cache()), "x");
}

// One cache per real file: a table reached through another spelling of its
// path (a "..", a linked folder) finds the cache the first spelling made.
TEST_F(KeyOrderTest, TwoSpellingsOfOnePathShareOneCache) {
  makeBig(30000);
  EXPECT_EQ(build().source(), store::KeyOrder::Source::Sorted);
  const QString linked = dir.path() + "/atalho";
  std::filesystem::create_symlink((dir.path() + "/DADOS").toStdString(), linked.toStdString());
  for (const QString& spelling : {dir.path() + "/DADOS/../DADOS/Parcelas.DB", linked + "/Parcelas.DB",
                                  dir.path() + "//DADOS/./Parcelas.DB"}) {
    SCOPED_TRACE(spelling.toStdString());
    EXPECT_EQ(build(spelling).source(), store::KeyOrder::Source::Cache);
  }
  store::KeyOrder::finishCacheWrites();
  EXPECT_EQ(QDir(cache()).entryList(QDir::Files).size(), 1);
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
  auto tab = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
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

// A filtered view of a big table looks at records only as it walks them: the
// lookups of a run answer as a full selection would.
TEST_F(KeyOrderTest, FilteredViewOfACachedOrderAnswersAsAFullSelection) {
  std::vector<std::vector<px::Value>> recs;
  for (int r = 0; r < 25000; ++r)
    recs.push_back({i(r), r % 3 ? t("P") : t("R"), t(r % 5 ? "Boleto" : "Pix"), t("")});
  makeContas(recs);
  engine->setIndexCacheDir(dir.path() + "/cache");
  for (int round = 0; round < 2; ++round) {  // the order of the blocks, twice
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

// A range asked for is answered from the one read of the blocks that makes
// it (its records, and the one just before and just after it), with no
// cache file: every search a scan of the range makes answers as the whole
// order does, and anything else makes the whole order, the same. A block
// out of the chain, whose records would lie in and around the range, counts
// for nothing.
TEST_F(KeyOrderTest, RangeIsAnsweredFromTheBlocksAsTheWholeOrderWould) {
  using Source = store::KeyOrder::Source;
  using store::KeyValue;
  const auto day = [](int y, int m, int dd) { return KeyValue::number(double(px::paradoxDayFromCivil(y, m, dd))); };
  struct Case {
    const char* name;
    KeyValue from, upTo;
  };
  const std::vector<Case> cases = {
      {"a month", day(2024, 3, 1), day(2024, 3, 31)},
      {"one day", day(2024, 6, 10), day(2024, 6, 10)},
      {"a day no instalment falls due", day(2024, 1, 30), day(2024, 1, 30)},
      {"before every due date", day(2000, 1, 1), day(2000, 12, 31)},
      {"after every due date", day(2030, 1, 1), day(2030, 12, 31)},
      {"from a blank date on", KeyValue::blank(), day(2024, 1, 5)},
      {"the whole year", day(2024, 1, 1), day(2024, 12, 31)},
  };
  const std::vector<std::pair<const char*, std::function<void()>>> tables = {
      {"as written", [] {}},
      {"a block taken out of the chain", [this] { unchainBlock(7); }},
      {"the chain through the file out of its order", [this] { tradePlacesOfSecondAndThirdBlocks("Parcelas.DB"); }},
      {"due dates in the order of the file",
       [this] {
         std::vector<std::vector<px::Value>> recs;
         for (uint32_t r = 0; r < 30000; ++r) {
           const QDate due = QDate(2024, 1, 1).addDays(r * 366 / 30000);
           recs.push_back({i(r), i(r % 97), r < 20 ? nul() : d(due.year(), due.month(), due.day()), nul(), n(r), t("")});
         }
         makeParcelas(recs);
       }},
  };
  for (const auto& [tableName, act] : tables)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tableName) + ": " + c.name);
      makeBig(30000);
      act();
      if (HasFatalFailure()) return;
      auto tab = px::PxTable::open(os::fsPath(dados("Parcelas.DB")), px::OpenMode::ReadOnly);
      store::KeyOrder sorted;
      sorted.build(*tab, {tab->requireField("DataVencim")}, dados("Parcelas.DB"));
      ASSERT_EQ(sorted.source(), Source::Sorted);
      store::KeyOrder::Wanted wanted;
      wanted.range = true;
      wanted.from = c.from;
      wanted.upTo = c.upTo;
      wanted.most = 700;
      const store::KeyOrder got = build({}, wanted);
      ASSERT_EQ(got.source(), Source::Scanned);
      ASSERT_EQ(got.size(), sorted.size());
      // The scan: the first place of the range, its records, the one after.
      const std::vector<KeyValue> from{c.from}, upTo{c.upTo};
      size_t p = got.lowerBound(from, 0, got.size());
      ASSERT_EQ(p, sorted.lowerBound(from, 0, sorted.size()));
      if (p > 0) {
        EXPECT_EQ(got.at(p - 1), sorted.at(p - 1));
      }
      for (; p < got.size() && got.compareAt(p, upTo) <= 0; ++p) ASSERT_EQ(got.at(p), sorted.at(p)) << p;
      if (p < got.size()) {
        EXPECT_EQ(got.at(p), sorted.at(p));
        EXPECT_GT(got.compareAt(p, upTo), 0);
      }
      // The keys of the range, each.
      for (const KeyValue& k : {c.from, c.upTo, day(2024, 3, 15)}) {
        if (store::KeyOrder::compareValues(px::FieldType::Date, k, c.from) < 0 ||
            store::KeyOrder::compareValues(px::FieldType::Date, k, c.upTo) > 0)
          continue;
        EXPECT_EQ(got.equalRange({k}), sorted.equalRange({k}));
      }
      EXPECT_EQ(got.source(), Source::Scanned) << "the scan's searches made no whole order";
      // The records copied out on the way are the table's own.
      auto fresh = px::PxTable::open(os::fsPath(dados("Parcelas.DB")), px::OpenMode::ReadOnly);
      for (size_t q = got.lowerBound(from, 0, got.size()); q < got.size() && got.compareAt(q, upTo) <= 0; ++q) {
        const uint32_t r = got.at(q);
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(table_->record(r).bytes()), table_->info().recordSize),
                  QByteArray(reinterpret_cast<const char*>(fresh->record(r).bytes()), fresh->info().recordSize))
            << "record " << r;
      }
      // Anything else: the whole order, as a sort gives it.
      expectAsSorted(got);
      EXPECT_NE(got.source(), Source::Scanned);
    }
}

// The whole order, made after a range's, must put the range's records where
// the range put them: places already handed out would name other records.
// A table changed meanwhile is refused with a message that says to try again,
// and the range still answers as before.
TEST_F(KeyOrderTest, WholeOrderAfterARangeRefusesATableChangedMeanwhile) {
  using store::KeyValue;
  makeBig(30000);
  const auto day = [](int y, int m, int dd) { return KeyValue::number(double(px::paradoxDayFromCivil(y, m, dd))); };
  store::KeyOrder::Wanted wanted;
  wanted.range = true;
  wanted.from = day(2024, 3, 1);
  wanted.upTo = day(2024, 3, 31);
  const store::KeyOrder got = build({}, wanted);
  ASSERT_EQ(got.source(), store::KeyOrder::Source::Scanned);
  const size_t first = got.lowerBound({wanted.from}, 0, got.size());
  const uint32_t rec = got.at(first);
  {
    auto w = px::PxTable::open(os::fsPath(dados("Parcelas.DB")), px::OpenMode::ReadWrite);
    w->update(rec, {i(rec), i(rec % 97), d(2024, 3, 31), nul(), n(rec), t("")});
  }
  try {
    (void)got.records();
    ADD_FAILURE() << "a whole order that moved the range's records";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Changed);
    EXPECT_NE(std::string(e.what()).find("tente de novo"), std::string::npos) << e.what();
  }
  EXPECT_EQ(got.at(first), rec);
  EXPECT_EQ(got.source(), store::KeyOrder::Source::Scanned);
}

// A keyed table's blocks hold its records in key order: ordered by its key,
// the order is read from them, with the records of the keys about to be
// looked up copied out on the way, and no cache file. Records out of that
// order (a table that is not what it says) are sorted the usual way. Either
// way the order is the one a sort of the keys gives.
TEST_F(KeyOrderTest, KeyedTableOrderIsReadFromItsBlocksWhenTheyHoldIt) {
  using Source = store::KeyOrder::Source;
  using store::KeyValue;
  struct Case {
    const char* name;
    std::function<px::Value(uint32_t)> code;
    Source expect;
    std::function<void()> act = [] {};
  };
  const uint32_t count = 25000;
  const std::vector<Case> cases = {
      {"codes ascending, some repeated, with gaps", [](uint32_t r) { return i(int64_t(r / 3) * 5 + 1); },
       Source::Scanned},
      {"blank codes first", [](uint32_t r) { return r < 40 ? nul() : i(r); }, Source::Scanned},
      {"the chain through the file out of its order", [](uint32_t r) { return i(r); }, Source::Scanned,
       [this] { tradePlacesOfSecondAndThirdBlocks("ContasPR.db"); }},
      {"one code out of order in a middle block", [](uint32_t r) { return i(r == count / 2 ? 7 : int64_t(r) * 2); },
       Source::Sorted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<px::Value>> recs;
    for (uint32_t r = 0; r < count; ++r) recs.push_back({c.code(r), t("P"), t(r % 5 ? "Boleto" : "Pix"), t("")});
    makeContas(recs);
    c.act();
    if (HasFatalFailure()) return;
    QDir(cache()).removeRecursively();
    const QString file = dados("ContasPR.db");
    // The order a sort of the keys gives, ties by record number.
    auto fresh = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
    std::vector<std::pair<double, uint32_t>> expected;
    for (uint32_t r = 0; r < count; ++r)
      expected.push_back({fresh->record(r).isBlank(0) ? -std::numeric_limits<double>::infinity()
                                                       : fresh->record(r).number(0),
                          r});
    std::sort(expected.begin(), expected.end());
    // Every code up to 700, most of them held by no record (between two
    // records of a block, or between two blocks), and some beyond the rest.
    store::KeyOrder::Wanted wanted;
    for (int k = 0; k <= 700; ++k) wanted.keys.push_back(KeyValue::number(k));
    for (double k : {24998.0, 49996.0, 123456.0}) wanted.keys.push_back(KeyValue::number(k));
    wanted.keys.push_back(KeyValue::blank());
    table_ = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
    store::KeyOrder got;
    got.setCacheDir(cache());
    got.build(*table_, {0}, file, wanted);
    EXPECT_EQ(got.source(), c.expect);
    const auto expectedRange = [&](const KeyValue& k) {
      const double v = k.isBlank ? -std::numeric_limits<double>::infinity() : k.num;
      const auto lo = std::lower_bound(expected.begin(), expected.end(), std::make_pair(v, uint32_t(0)));
      const auto hi = std::lower_bound(expected.begin(), expected.end(),
                                       std::make_pair(v, std::numeric_limits<uint32_t>::max()));
      return std::make_pair(size_t(lo - expected.begin()), size_t(hi - expected.begin()));
    };
    for (const KeyValue& k : wanted.keys) {
      const auto [lo, hi] = expectedRange(k);
      // As a findKey and a scan's lookups search it.
      EXPECT_EQ(got.equalRange({k}), std::make_pair(lo, hi)) << k.num;
      EXPECT_EQ(got.lowerBound({k}, 0, got.size()), lo) << k.num;
      if (lo > 0) {
        EXPECT_LT(got.compareAt(lo - 1, {k}), 0) << k.num;
      }
      if (hi < got.size()) {
        EXPECT_GT(got.compareAt(hi, {k}), 0) << k.num;
      }
      for (size_t p = lo; p < hi; ++p) {
        ASSERT_EQ(got.at(p), expected[p].second);
        ASSERT_EQ(got.compareAt(p, {k}), 0);
        ASSERT_EQ(
            QByteArray(reinterpret_cast<const char*>(table_->record(got.at(p)).bytes()), table_->info().recordSize),
            QByteArray(reinterpret_cast<const char*>(fresh->record(got.at(p)).bytes()), fresh->info().recordSize));
      }
    }
    std::vector<uint32_t> order;
    for (const auto& e : expected) order.push_back(e.second);
    EXPECT_TRUE(got.records() == order);
    if (c.expect == Source::Scanned) {
      EXPECT_TRUE(got.partial()) << "the keys asked for made no whole order";
      EXPECT_FALSE(QDir(cache()).exists() && !QDir(cache()).isEmpty()) << "no cache file";
    }
    // A key not asked for: the whole order, the same.
    const KeyValue other = KeyValue::number(1001);
    EXPECT_EQ(got.equalRange({other}), expectedRange(other));
    EXPECT_FALSE(got.partial());
    EXPECT_TRUE(got.records() == order);
    // Told that other keys come later, the whole order at once.
    wanted.moreKeysLater = true;
    store::KeyOrder whole;
    whole.build(*table_, {0}, file, wanted);
    EXPECT_FALSE(whole.partial());
    EXPECT_TRUE(whole.records() == order);
    EXPECT_EQ(whole.equalRange({wanted.keys[7]}), expectedRange(wanted.keys[7]));
  }
}

// The whole order, made after one known at the keys asked for, must hold
// their records where it said: a table changed meanwhile is refused with a
// message that says to try again.
TEST_F(KeyOrderTest, WholeKeyedOrderRefusesATableChangedSinceTheKeysAsked) {
  using store::KeyValue;
  std::vector<std::vector<px::Value>> recs;
  for (uint32_t r = 0; r < 25000; ++r) recs.push_back({i(int64_t(r) * 2), t("P"), t("Boleto"), t("")});
  makeContas(recs);
  const QString file = dados("ContasPR.db");
  store::KeyOrder::Wanted wanted;
  wanted.keys = {KeyValue::number(100), KeyValue::number(30000)};
  table_ = px::PxTable::open(os::fsPath(file), px::OpenMode::ReadOnly);
  store::KeyOrder got;
  got.build(*table_, {0}, file, wanted);
  ASSERT_TRUE(got.partial());
  ASSERT_EQ(got.equalRange({KeyValue::number(100)}), std::make_pair(size_t(50), size_t(51)));
  {
    // Record 50's code becomes 101 in place, as another program writes it
    // (a keyed table: this engine writes none).
    const auto [info, chain] = layout("ContasPR.db");
    uint32_t first = 0;
    size_t b = 0;
    while (first + chain[b].count <= 50) first += chain[b++].count;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(info.headerSize + qint64(chain[b].number - 1) * info.blockSize + 6 + qint64(50 - first) * info.recordSize);
    f.write(QByteArray("\x80\x00\x00\x65", 4));
  }
  try {
    (void)got.equalRange({KeyValue::number(7)});
    ADD_FAILURE() << "a whole order that moved the records of a key asked for";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Changed);
    EXPECT_NE(std::string(e.what()).find("tente de novo"), std::string::npos) << e.what();
  }
  EXPECT_EQ(got.equalRange({KeyValue::number(100)}), std::make_pair(size_t(50), size_t(51)));
}

}  // namespace
