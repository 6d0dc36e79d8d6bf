// Records read ahead in file order: the same bytes as reads one at a time,
// whatever the order of the blocks in the file, never served once the table
// changed or another read ahead replaced them, and never a way around the
// checks of a damaged block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

#include "helpers/TempDir.h"
#include "paradox/PxError.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

constexpr uint32_t kBlock = 1024;
constexpr size_t kHeader = 2048;

struct Fixture {
  testutil::TempDir dir;
  fs::path file = dir.path() / "adiante.db";
  size_t rows = 0;

  static std::string name(size_t i) { return "registro " + std::to_string(i); }

  void make(size_t n) {
    rows = n;
    std::vector<std::vector<Value>> recs;
    for (size_t i = 0; i < n; ++i) recs.push_back({Value::text(name(i)), Value::integer(int64_t(i))});
    px::CreateOptions opt;
    opt.blockSize = kBlock;
    px::PxTable::create(file, {{"Nome", FieldType::Alpha, 120}, {"N", FieldType::Long, 4}}, opt, recs);
  }

  std::vector<uint8_t> bytes() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::vector<uint8_t>& b) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
  static void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }

  // Moves the blocks around in the file, the chain (and so the records'
  // order) kept: as a table others edited for years lies on disk.
  void shuffleBlocks(uint32_t seed) const {
    std::vector<uint8_t> b = bytes();
    const size_t blocks = (b.size() - kHeader) / kBlock;
    std::vector<size_t> at(blocks);  // file place of chain block i
    std::iota(at.begin(), at.end(), size_t(0));
    std::shuffle(at.begin(), at.end(), std::mt19937(seed));
    std::vector<uint8_t> out(b.begin(), b.begin() + std::ptrdiff_t(kHeader));
    out.resize(b.size());
    for (size_t i = 0; i < blocks; ++i) {
      uint8_t* dst = out.data() + kHeader + at[i] * kBlock;
      std::copy_n(b.data() + kHeader + i * kBlock, kBlock, dst);
      put16(dst, i + 1 < blocks ? uint16_t(at[i + 1] + 1) : 0);
      put16(dst + 2, i > 0 ? uint16_t(at[i - 1] + 1) : 0);
    }
    put16(out.data() + 0x0E, uint16_t(at.front() + 1));
    put16(out.data() + 0x10, uint16_t(at.back() + 1));
    write(out);
  }

  void expectRecord(const px::PxTable& t, uint32_t rec) const {
    const px::Record r = t.record(rec);
    EXPECT_EQ(r.text(0), name(rec)) << rec;
    EXPECT_EQ(r.integer(1), int64_t(rec)) << rec;
  }
};

TEST(ReadAhead, GivesTheRecordsOfTheFileWhereverItsBlocksLie) {
  for (const bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "blocks out of file order" : "blocks in file order");
    Fixture f;
    f.make(700);
    if (shuffled) f.shuffleBlocks(7);
    auto t = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 700u);
    // Out of order, repeated, past the end: a read ahead takes what it can.
    std::mt19937 rng(3);
    std::vector<uint32_t> ahead;
    for (int i = 0; i < 300; ++i) ahead.push_back(uint32_t(rng() % 760));
    t->readAhead(ahead);
    std::vector<uint32_t> order(700);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), rng);
    for (const uint32_t rec : order) f.expectRecord(*t, rec);
    // A cursor steps from records read ahead to records that were not.
    px::Cursor c = t->cursor();
    uint32_t seen = 0;
    for (c.seek(0); c.valid(); c.next(), ++seen) ASSERT_EQ(c.record().integer(1), int64_t(seen));
    EXPECT_EQ(seen, 700u);
  }
}

TEST(ReadAhead, ARecordIsNotServedFromAReadAheadThatWasReplaced) {
  Fixture f;
  f.make(200);
  auto t = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
  t->readAhead({10});
  f.expectRecord(*t, 10);
  // Record 150's bytes now lie where record 10's did.
  t->readAhead({150});
  f.expectRecord(*t, 10);
  f.expectRecord(*t, 150);
}

TEST(ReadAhead, WhatAnotherWriterDidIsSeenOnceTheTableIsRefreshed) {
  Fixture f;
  f.make(200);
  auto reader = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
  std::vector<uint32_t> all(200);
  std::iota(all.begin(), all.end(), 0u);
  reader->readAhead(all);
  f.expectRecord(*reader, 5);
  {
    auto writer = px::PxTable::open(f.file, px::OpenMode::ReadWrite);
    writer->empty();
    writer->append({Value::text("outro"), Value::integer(-1)});
  }
  ASSERT_TRUE(reader->refresh());
  ASSERT_EQ(reader->recordCount(), 1u);
  EXPECT_EQ(reader->record(0).text(0), "outro");
}

TEST(ReadAhead, ATableOpenForWritingReadsWhatItWrote) {
  Fixture f;
  f.make(50);
  auto t = px::PxTable::open(f.file, px::OpenMode::ReadWrite);
  t->readAhead({3, 4});
  t->update(4, {Value::text("mudado"), Value::integer(4)});
  EXPECT_EQ(t->record(4).text(0), "mudado");
  f.expectRecord(*t, 3);
}

TEST(ReadAhead, ADamagedBlockIsLeftToTheReadThatMeetsIt) {
  Fixture f;
  f.make(120);
  auto t = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
  ASSERT_EQ(t->recordCount(), 120u);
  // The fourth block now says it holds one record: not the chain walked.
  std::vector<uint8_t> b = f.bytes();
  Fixture::put16(b.data() + kHeader + 3 * kBlock + 4, 0);
  f.write(b);
  std::vector<uint32_t> all(120);
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_NO_THROW(t->readAhead(all));
  f.expectRecord(*t, 0);
  // Records per block: (1024 - 6) / 124.
  const uint32_t inFourth = 3 * 8 + 1;
  try {
    t->record(inFourth);
    FAIL() << "the damaged block was read as if whole";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::Corrupt) << e.what();
  }
}

}  // namespace
