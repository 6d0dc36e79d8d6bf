// Malformed files raise the engine's error, in Portuguese, naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "helpers/TempDir.h"
#include "paradox/Dump.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as an
// empty string, with no error raised.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Truncation matters: the spoiled copies are often shorter than what the file held before. The
// stream closes on return, so the table can be opened next.
void writeAll(const fs::path& p, const std::string& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << b;
}

// Gives each test a fresh table of 400 records of 38 bytes (30 + 8) and its bytes in `good`. Tests
// spoil a copy of those bytes and write it over the same file, leaving `good` intact for the next
// case.
struct Fixture : ::testing::Test {
  testutil::TempDir dir;
  fs::path file;
  std::string good;
  void SetUp() override {
    file = dir / "Bad.db";
    auto t = px::PxTable::create(file, {{"Nome", FieldType::Alpha, 30}, {"Valor", FieldType::Number, 8}});
    for (int i = 0; i < 400; ++i) t->append({Value::text("linha " + std::to_string(i)), Value::number(i)});
    // The table object must let go of the file before its bytes are copied.
    t.reset();
    good = readAll(file);
  }
  // Writes the bytes, then opens the table and reads a field of each record, so damage noticed
  // only while reading counts as well as damage noticed on opening. The error must name the file.
  // State comes back only along with a recorded failure, and no case expects it.
  px::ErrorKind openError(const std::string& bytes, std::string* msg = nullptr) {
    writeAll(file, bytes);
    try {
      auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
      for (uint32_t i = 0; i < t->recordCount(); ++i) t->record(i).value(0);
    } catch (const px::EngineError& e) {
      if (msg) *msg = e.what();
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      return e.kind();
    }
    ADD_FAILURE() << "opened";
    return px::ErrorKind::State;
  }
};

}  // namespace

TEST_F(Fixture, MissingFile) {
  std::string msg;
  try {
    px::PxTable::open(file.parent_path() / "Nada.db", px::OpenMode::ReadOnly);
    // Without this, an open that raised nothing would pass the test.
    FAIL();
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::NotFound);
    EXPECT_NE(std::string(e.what()).find("Nada.db"), std::string::npos);
  }
}

TEST_F(Fixture, HeaderAndChainFaults) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    px::ErrorKind kind;
  };
  // The header size is two bytes, low one first. The casts keep a byte of 0x80 or more from
  // turning negative where char is signed.
  const uint16_t hs = uint16_t(uint8_t(good[2]) | (uint8_t(good[3]) << 8));
  // The blocks start at `hs`, 4,096 bytes apart, and are numbered from 1, with the next block's
  // number in their first two bytes. So 0x40 names block 64 of a four-block file, and a 1 in the
  // second block leads back to the first. The spoilers capturing `hs` use it by reference and run
  // while it is still in scope.
  const std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, px::ErrorKind::Corrupt},
      {"header cut", [](std::string& b) { b.resize(0x40); }, px::ErrorKind::Corrupt},
      {"record size that does not add up", [](std::string& b) { b[0] = 7; }, px::ErrorKind::Corrupt},
      {"zero record size", [](std::string& b) { b[0] = 0; b[1] = 0; }, px::ErrorKind::Corrupt},
      {"block size zero", [](std::string& b) { b[5] = 0; }, px::ErrorKind::Corrupt},
      {"header size past the end", [](std::string& b) { b[2] = char(0xFF); b[3] = char(0x7F); }, px::ErrorKind::Corrupt},
      {"not a data file", [](std::string& b) { b[4] = 1; }, px::ErrorKind::Corrupt},
      {"unknown field type", [](std::string& b) { b[0x78] = 0x42; }, px::ErrorKind::NotSupported},
      {"field count past the header", [](std::string& b) { b[0x21] = char(0xFF); b[0x22] = 0x03; }, px::ErrorKind::Corrupt},
      {"truncated in a block", [&](std::string& b) { b.resize(hs + 4096 + 100); }, px::ErrorKind::Corrupt},
      {"chain pointing past the end", [&](std::string& b) { b[hs] = char(0x40); b[hs + 1] = 0; }, px::ErrorKind::Corrupt},
      {"looping chain", [&](std::string& b) { b[hs + 4096] = 1; b[hs + 4096 + 1] = 0; }, px::ErrorKind::Corrupt},
      {"block claiming too many records", [&](std::string& b) { b[hs + 4] = char(0xFF); b[hs + 5] = 0x7F; }, px::ErrorKind::Corrupt},
      {"encrypted", [](std::string& b) { b[0x5C] = 1; }, px::ErrorKind::Password},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so that one fault never hides behind another.
    std::string b = good;
    c.spoil(b);
    std::string msg;
    EXPECT_EQ(openError(b, &msg), c.kind) << c.what << ": " << msg;
    EXPECT_EQ(msg.find("Tabela "), 0u) << c.what;
  }
}

// Other writers end the file right after the last block's last record.
TEST_F(Fixture, ShortLastBlockReadsWhenItsRecordsAreAllThere) {
  const uint16_t hs = uint16_t(uint8_t(good[2]) | (uint8_t(good[3]) << 8));
  const size_t block = size_t(uint8_t(good[5])) * 1024, rs = 38;
  // (4,096 - 6) / 38 gives 107 whole records, the 6 being the block's own header. Three blocks
  // hold 321, which leaves 79 for the fourth.
  const size_t perBlock = (block - 6) / rs;
  ASSERT_EQ(good.size(), hs + 4 * block) << "400 records fill three blocks and part of a fourth";
  // 79 records take 3,002 bytes, so the file is cut 3,008 bytes into its fourth block.
  const size_t end = hs + 3 * block + 6 + (400 - 3 * perBlock) * rs;
  std::string wantDump;
  {
    // The dump of the full-length file is taken before the cut, as the text the shortened one must
    // give.
    std::ostringstream o;
    px::dumpCsv(file, o);
    wantDump = o.str();
  }
  writeAll(file, good.substr(0, end));
  {
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    EXPECT_EQ(t->recordCount(), 400u);
    EXPECT_EQ(t->record(399).text(0), "linha 399");
    std::ostringstream o;
    px::dumpCsv(file, o);
    EXPECT_EQ(o.str(), wantDump);
  }
  // Appending fills the short block, then starts a block after it.
  {
    auto t = px::PxTable::open(file, px::OpenMode::ReadWrite);
    // Of these 107 records, 28 fit in the fourth block beside its 79 and the other 79 need a
    // fifth.
    for (int i = 400; i < 400 + int(perBlock); ++i) t->append({Value::text("linha " + std::to_string(i)), Value::number(i)});
  }
  {
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 400 + perBlock);
    // Reading back all 507 shows that the new block did not land where the short one had ended.
    for (uint32_t i = 0; i < t->recordCount(); ++i) ASSERT_EQ(t->record(i).text(0), "linha " + std::to_string(i));
  }
  // A block whose records, or whose own header, run past the end is still damage.
  for (size_t cut : {end - 1, end - rs, hs + 3 * block + 3}) {
    // The cuts take one byte of the last record, then the whole of it, then leave only 3 of the
    // block header's 6 bytes.
    SCOPED_TRACE(cut);
    std::string msg;
    EXPECT_EQ(openError(good.substr(0, cut), &msg), px::ErrorKind::Corrupt);
    EXPECT_NE(msg.find("fim do arquivo"), std::string::npos) << msg;
    writeAll(file, good.substr(0, cut));
    std::ostringstream o;
    EXPECT_THROW(px::dumpCsv(file, o), px::EngineError);
  }
}

// The header's counts are checked against the chain; a reader whose header
// predates another writer's appends reads the header again instead.
TEST_F(Fixture, CountsThatDisagreeWithTheChainAreDamageUnlessAWriterCameBetween) {
  std::string b = good;
  // The low byte of 400 (0x190) is 0x90, so adding 5 carries nothing and the header says 405.
  b[6] = char(uint8_t(b[6]) + 5);
  std::string msg;
  EXPECT_EQ(openError(b, &msg), px::ErrorKind::Corrupt);
  EXPECT_NE(msg.find("cabeçalho diz 405 registros"), std::string::npos) << msg;
  EXPECT_NE(msg.find("400 registros"), std::string::npos) << msg;

  writeAll(file, good);
  // Both readers must be opened before the writer appends, so that they start from a header saying
  // 400. One then meets the change through recordCount(), the other through a cursor whose chain
  // was not walked before.
  auto lookups = px::PxTable::open(file, px::OpenMode::ReadOnly);
  auto scan = px::PxTable::open(file, px::OpenMode::ReadOnly);
  {
    auto w = px::PxTable::open(file, px::OpenMode::ReadWrite);
    for (int i = 400; i < 500; ++i) w->append({Value::text("linha " + std::to_string(i)), Value::number(i)});
  }
  EXPECT_EQ(lookups->recordCount(), 500u);
  EXPECT_EQ(lookups->record(499).text(0), "linha 499");
  uint32_t n = 0;
  px::Cursor c = scan->cursor();
  for (c.seekToFirst(); c.valid(); c.next()) ASSERT_EQ(c.record().text(0), "linha " + std::to_string(n++));
  EXPECT_EQ(n, 500u);
  EXPECT_EQ(scan->recordCount(), 500u);
  // Shows that the reader took in the new header, and did not merely follow the longer chain.
  EXPECT_EQ(scan->info().headerRecordCount, 500u);
}

TEST_F(Fixture, TableChangedUnderAReaderIsAnErrorNotACrash) {
  auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
  // Walks the chain now, so the reader still believes in record 399 when the writer empties the
  // table.
  ASSERT_EQ(r->recordCount(), 400u);
  {
    auto w = px::PxTable::open(file, px::OpenMode::ReadWrite);
    w->empty();
  }
  try {
    r->record(399).value(0);
    FAIL();
  } catch (const px::EngineError& e) {
    // Not damage: the file adds up, another program emptied it.
    EXPECT_EQ(e.kind(), px::ErrorKind::Changed);
    EXPECT_NE(std::string(e.what()).find("alterada por outro programa"), std::string::npos) << e.what();
  }
  r->refresh();  // the error already took in the new header
  EXPECT_EQ(r->recordCount(), 0u);
}

// Found by fuzzing: a sub-allocated blob entry past the 64th, and a timestamp
// too far out for the calendar.
TEST(FuzzFindings, BlobEntryIndexPastTheUsualRangeIsReadSafely) {
  testutil::TempDir dir;
  const fs::path file = dir / "Memo.db";
  {
    auto t = px::PxTable::create(file, {{"Nota", FieldType::Memo, 11}});
    t->append({Value::text("x")});
  }
  std::string b = readAll(file);
  const uint16_t hs = uint16_t(uint8_t(b[2]) | (uint8_t(b[3]) << 8));
  const size_t tail = hs + 6 + 1;  // the 10 bytes after the 1-byte leader
  b[tail] = char(0xFE);            // offset 0x1000FE: block 0x100000, entry 254
  b[tail + 2] = 0x10;
  b[tail + 4] = 5;                 // length 5
  writeAll(file, b);
  // The file runs 2,000 bytes past 0x100000, so the block the offset names does begin inside it.
  // Its first byte, 3, is the one that marks a shared block.
  writeAll(dir / "MEMO.MB", std::string(0x100000 + 2000, '\3'));
  auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
  // A shared block's table holds 64 entries: entry 254 is damage, refused
  // naming the table and the field, never read from wherever it points.
  try {
    const px::Value v = t->record(0).value(0);
    ADD_FAILURE() << "read as a value of " << v.s.size() << " bytes";
  } catch (const px::EngineError& e) {
    EXPECT_EQ(e.kind(), px::ErrorKind::Corrupt);
    const std::string msg = e.what();
    EXPECT_NE(msg.find("Memo.db"), std::string::npos) << msg;
    EXPECT_NE(msg.find("campo Nota"), std::string::npos) << msg;
    EXPECT_NE(msg.find("entrada fora da tabela do bloco"), std::string::npos) << msg;
  }
}

TEST(FuzzFindings, TimestampOutsideTheCalendarDumpsAsItsNumber) {
  px::FieldDef f{"M", FieldType::Timestamp, 8};
  // A value with no calendar date is printed as its number, and so is a time below zero.
  EXPECT_EQ(px::dumpText(f, Value::timestamp(-2.19621e+145)), "-2.19621e+145");
  EXPECT_EQ(px::dumpText({"H", FieldType::Time, 4}, Value::time(-5)), "-5");
  // The ordinary case beside them: 63,681,000,000,000 ms is about 737,048 days, and ten days more
  // still falls in 2018.
  EXPECT_EQ(px::dumpText(f, Value::timestamp(63681000000000.0 + 86400000.0 * 10)).substr(0, 4), "2018");
}

// Damage that would read as more, or other, rows: refused, naming the table.
// The one tolerance kept is our own killed writer's: records written past
// the header's count, all in the last block.
TEST_F(Fixture, DamageNeverReadsAsMoreRows) {
  const uint16_t hs = uint16_t(uint8_t(good[2]) | (uint8_t(good[3]) << 8));
  const size_t block = size_t(uint8_t(good[5])) * 1024, rs = 38;
  const size_t perBlock = (block - 6) / rs;
  // Stores the low 16 bits of v, low byte first, as the header and block fields used here are laid
  // out.
  auto put16 = [](std::string& b, size_t at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
  };
  // Reads where a block's last record starts, counted from the first one, and not a number of
  // records: 107 records give 106 * 38 = 4,028, and the last block's 79 give 2,964. Here `blk`
  // counts from 0.
  auto add = [&](const std::string& b, int blk) {
    return int(uint8_t(b[hs + blk * block + 4]) | (uint8_t(b[hs + blk * block + 5]) << 8));
  };
  // Changes only what the header claims; the blocks keep their records.
  auto count = [&](std::string& b, int delta) { put16(b, 6, int(uint8_t(b[6]) | (uint8_t(b[7]) << 8)) + delta); };
  // A table as other writers leave one: the second block one record short.
  std::string shortMiddle = good;
  // Block 1 goes from 4,028 to 3,990, that is 106 records. The freed slot is blanked and the
  // header lowered to 399, so the table agrees with itself and must be read.
  put16(shortMiddle, hs + block + 4, add(good, 1) - int(rs));
  std::fill_n(shortMiddle.begin() + long(hs + block + 6 + (perBlock - 1) * rs), rs, '\0');
  count(shortMiddle, -1);
  // Makes the header say the table is keyed without touching a record. The same extra record that
  // is accepted in the unkeyed table must then be refused.
  auto keyed = [](std::string& b) {
    b[4] = 0;
    b[0x23] = 1;
  };
  // Three records; a header size moved half a block on finds there a block
  // (planted here) that says it holds 33.
  std::string three;
  {
    const fs::path small = dir / "Three.db";
    auto t = px::PxTable::create(small, {{"Nome", FieldType::Alpha, 30}, {"Valor", FieldType::Number, 8}});
    for (int i = 0; i < 3; ++i) t->append({Value::text("linha " + std::to_string(i)), Value::number(i)});
    t.reset();
    three = readAll(small);
  }
  auto misplaced = [&](std::string& b) {
    // Half a block is 2,048 bytes. The planted block has no neighbours and a last record at 32 *
    // 38 = 1,216, hence 33 records. They are filled with 'x' so that they do not look unwritten,
    // while the header still counts 3.
    const size_t moved = hs + block / 2;
    put16(b, 2, int(moved));
    put16(b, moved, 0);
    put16(b, moved + 2, 0);
    put16(b, moved + 4, int(32 * rs));
    std::fill_n(b.begin() + long(moved + 6), 33 * rs, 'x');
  };
  const size_t lastEnd = hs + 3 * block + 6 + (400 - 3 * perBlock) * rs;
  struct Case {
    const char* what;
    std::string base;
    std::function<void(std::string&)> spoil;
    int rows;  // -1: refused as damage
  };
  // A killed writer leaves the header at 399 with 400 records in the chain. The refused cases come
  // close to that: the extra slot is blank, or lies in a middle block, or the table is keyed, or
  // the offset (2,965) is not a multiple of 38.
  const std::vector<Case> cases = {
      {"killed writer: a written record past the count", good, [&](std::string& b) { count(b, -1); }, 400},
      {"killed writer: a record past the count ending a short last block", good.substr(0, lastEnd),
       [&](std::string& b) { count(b, -1); }, 400},
      {"header size misplacing the first block (3 records as 33)", three, misplaced, -1},
      {"short middle block as other writers leave it", shortMiddle, [](std::string&) {}, 399},
      {"last block counting a record never written", good, [&](std::string& b) { put16(b, hs + 3 * block + 4, add(b, 3) + int(rs)); }, -1},
      {"middle block counting a record never written", shortMiddle, [&](std::string& b) { put16(b, hs + block + 4, add(good, 1)); }, -1},
      {"byte count not of whole records", good, [&](std::string& b) { put16(b, hs + 3 * block + 4, add(b, 3) + 1); }, -1},
      {"keyed table with a record past the count", good, [&](std::string& b) { keyed(b); count(b, -1); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = c.base;
    c.spoil(b);
    if (c.rows < 0) {
      std::string msg;
      EXPECT_EQ(openError(b, &msg), px::ErrorKind::Corrupt) << msg;
      continue;
    }
    writeAll(file, b);
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    EXPECT_EQ(t->recordCount(), uint32_t(c.rows));
    // The count alone is not enough: the records accepted must also be readable.
    for (uint32_t i = 0; i < t->recordCount(); ++i) t->record(i).value(0);
  }
}

TEST(BlobDamage, EntriesOutsideTheirBlockAreRefused) {
  testutil::TempDir dir;
  const fs::path file = dir / "Memo.db";
  {
    auto t = px::PxTable::create(file, {{"Nota", FieldType::Memo, 11}});
    t->append({Value::text("x")});
  }
  const std::string table = readAll(file);
  const uint16_t hs = uint16_t(uint8_t(table[2]) | (uint8_t(table[3]) << 8));
  // The field's 10-byte tail after its 1-byte leader: offset, length.
  auto pointTo = [&](uint32_t offset, uint32_t length) {
    // Starts again from the untouched table, so no earlier case's pointer remains.
    std::string b = table;
    // Both numbers go low byte first, after the block's 6-byte header and the leader: 0x1000 is
    // stored as 00 10 00 00.
    for (int i = 0; i < 4; ++i) {
      b[hs + 7 + i] = char((offset >> (8 * i)) & 0xFF);
      b[hs + 11 + i] = char((length >> (8 * i)) & 0xFF);
    }
    writeAll(file, b);
  };
  // Chunk 1: a shared block, entry 0's data at 0x150; chunk 2: a block of its own, one chunk long.
  std::string mb(5 * 4096, 'd');
  mb[0x1000] = 3;
  // The entry gives its data's place in units of 16 bytes: 0x15 is 0x150, 0x01 is 0x10, inside the
  // entry table, and 0xF0 is 0xF00, where 300 bytes would end at 4,140, past the 4,096 of the
  // block.
  auto entryAt = [&](uint8_t sixteenths) { mb[0x1000 + 12] = char(sixteenths); };
  mb[0x2000] = 2;
  // The block's length in chunks of 4,096 bytes: 5,000 bytes fit in two but not in one. The file
  // goes on for two more chunks after this one, so the refusal cannot come from reaching its end.
  auto chunks = [&](uint8_t n) {
    mb[0x2001] = char(n);
    mb[0x2002] = 0;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool good;
  };
  // The low byte of the offset picks the entry, so 0x1000 + 64 asks for entry 64 when the last is
  // 63; 0xFF stands for a block of its own. `mb` is shared by the cases, so each sets the bytes it
  // depends on.
  const std::vector<Case> cases = {
      {"shared block entry", [&] { entryAt(0x15); pointTo(0x1000, 5); }, true},
      {"shared block entry over the entry table", [&] { entryAt(0x01); pointTo(0x1000, 5); }, false},
      {"shared block entry past its block", [&] { entryAt(0xF0); pointTo(0x1000, 300); }, false},
      {"shared block entry past the 64th", [&] { entryAt(0x15); pointTo(0x1000 + 64, 5); }, false},
      {"own block within its chunks", [&] { chunks(2); pointTo(0x20FF, 5000); }, true},
      {"own block past its chunks", [&] { chunks(1); pointTo(0x20FF, 5000); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to run before the blob file is written, because it changes `mb` as well as writing the
    // table.
    c.make();
    writeAll(dir / "MEMO.MB", mb);
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    if (c.good) {
      // Only the bounds are tested here, not the bytes returned.
      EXPECT_NO_THROW(t->record(0).value(0));
      continue;
    }
    try {
      t->record(0).value(0);
      ADD_FAILURE() << "read";
    } catch (const px::EngineError& e) {
      EXPECT_EQ(e.kind(), px::ErrorKind::Corrupt);
      EXPECT_NE(std::string(e.what()).find("Memo.db"), std::string::npos) << e.what();
    }
  }
}
