// Cursors against a reference list of the records written: forward walks
// from the first record and from random seeks, with 1 KB blocks (a few
// records each, so walks cross many block boundaries) and 4 KB ones, on a
// chain walked before and on one the cursor walks while it reads.
#include <gtest/gtest.h>

#include "helpers/TempDir.h"
#include <filesystem>
#include <random>

#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

// Writes a table whose record i can be worked out from i alone, so a test knows what a cursor must
// return at any position. The names written are also kept in memory as the reference list.
struct Fixture {
  testutil::TempDir dir;
  fs::path file = dir.path() / "cursor.db";
  std::vector<std::string> names;

  // A record takes 200 + 4 + 4 = 208 bytes, so a 1,024-byte block holds 4 and a 4,096-byte block
  // 19. The date is null where i is a multiple of 3, record 0 included.
  void make(size_t n, uint32_t blockSize) {
    std::vector<std::vector<Value>> rows;
    names.clear();
    for (size_t i = 0; i < n; ++i) {
      names.push_back("registro " + std::to_string(i));
      rows.push_back({Value::text(names.back()), Value::integer(int64_t(i)),
                      i % 3 ? Value::date(px::paradoxDayFromCivil(2025, 1, 1) + int64_t(i)) : Value::null()});
    }
    px::CreateOptions opt;
    opt.blockSize = blockSize;
    px::PxTable::create(file, {{"Nome", FieldType::Alpha, 200}, {"N", FieldType::Long, 4}, {"Dia", FieldType::Date, 4}},
                        opt, rows);
  }

  // The asserts come first so that an invalid cursor is not read. They leave only this helper: the
  // caller's loop goes on after a failure.
  void expectAt(const px::Cursor& c, uint32_t rec) const {
    ASSERT_TRUE(c.valid());
    ASSERT_EQ(c.position(), rec);
    EXPECT_EQ(c.record().text(0), names[rec]);
    EXPECT_EQ(c.record().integer(1), int64_t(rec));
    EXPECT_EQ(c.record().isBlank(2), rec % 3 == 0);
  }
};

TEST(Cursor, WalksAndSeeksAgreeWithTheRecordsWritten) {
  for (uint32_t blockSize : {1024u, 4096u}) {
    for (size_t n : {size_t(0), size_t(1), size_t(4), size_t(37), size_t(600)}) {
      SCOPED_TRACE("block " + std::to_string(blockSize) + ", " + std::to_string(n) + " records");
      Fixture f;
      f.make(n, blockSize);
      for (bool walkedFirst : {false, true}) {
        auto t = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
        if (walkedFirst) {
          ASSERT_EQ(t->recordCount(), n);
        }
        px::Cursor c = t->cursor();
        uint32_t seen = 0;
        for (c.seekToFirst(); c.valid(); c.next()) f.expectAt(c, seen++);
        EXPECT_EQ(seen, n);
        EXPECT_EQ(t->recordCount(), n);

        // Seeded from the case's own numbers, so a failing run of seeks repeats exactly.
        std::mt19937 rng(uint32_t(n) + blockSize);
        for (int k = 0; k < 40; ++k) {
          // Up to two past n is drawn on purpose: with n = 4, the values 4, 5 and 6 must leave the
          // cursor invalid, and the next seek must bring it back.
          const uint32_t rec = uint32_t(rng() % (n + 3));
          c.seek(rec);
          if (rec >= n) {
            EXPECT_FALSE(c.valid()) << rec;
            continue;
          }
          for (uint32_t r = rec; r < rec + 8 && r < n; ++r, c.next()) f.expectAt(c, r);
        }
      }
    }
  }
}

TEST(Cursor, CursorsOnOneTableKeepTheirOwnPlaces) {
  Fixture f;
  f.make(300, 1024);
  auto t = px::PxTable::open(f.file, px::OpenMode::ReadOnly);
  px::Cursor a = t->cursor(), b = t->cursor();
  a.seekToFirst();
  b.seek(299);
  // The two walk towards each other, ending at records 149 and 150, while the table's own reads
  // jump by 7 (i = 50 reads record 50).
  for (uint32_t i = 0; i < 150; ++i) {
    f.expectAt(a, i);
    f.expectAt(b, 299 - i);
    // The table's own reads go through a third cursor.
    EXPECT_EQ(t->record((i * 7) % 300).text(0), f.names[(i * 7) % 300]);
    a.next();
    b.seek(298 - i);
  }
}

TEST(Cursor, SeesWhatTheTableWroteAfterItMoves) {
  Fixture f;
  f.make(5, 1024);
  auto t = px::PxTable::open(f.file, px::OpenMode::ReadWrite);
  px::Cursor c = t->cursor();
  c.seek(4);
  f.expectAt(c, 4);
  c.next();
  EXPECT_FALSE(c.valid());
  t->append({Value::text("novo"), Value::integer(5), Value::null()});
  // The cursor had run off the end before the append, so it has to be placed again.
  c.seek(5);
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.record().text(0), "novo");
  t->empty();
  c.seekToFirst();
  EXPECT_FALSE(c.valid());
}

}  // namespace
