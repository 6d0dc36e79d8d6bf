// Every real sample table opens and dumps exactly as the independent reader did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "helpers/TempDir.h"
#include "paradox/Dump.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;

namespace {

// The folder given at build time; RELCP_SAMPLES_DIR in the environment wins
// (a Windows build run under Wine sees the folder under another name).
fs::path samplesDir() {
  const char* env = std::getenv("RELCP_SAMPLES_DIR");
  return env && *env ? fs::path(env) : fs::path(RELCP_SAMPLES_DIR);
}

// Where the samples must be there (RELCP_REQUIRE_SAMPLES set, as the CI
// entry sets it), their absence fails the test: a skip would pass a run that
// compared nothing.
bool samplesRequired() {
  const char* v = std::getenv("RELCP_REQUIRE_SAMPLES");
  return v && *v && std::string(v) != "0";
}

std::vector<fs::path> sampleTables() {
  std::vector<fs::path> out;
  const fs::path root = samplesDir();
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    for (auto& c : ext) c = char(std::tolower((unsigned char)c));
    if (ext == ".db") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Skips the test when the samples are missing, or fails it where they are required.
#define SKIP_WITHOUT_SAMPLES(where)                                                  \
  do {                                                                               \
    if (samplesRequired()) GTEST_FAIL() << "sample tables not found at " << (where); \
    GTEST_SKIP() << "sample tables not found at " << (where);                        \
  } while (0)

TEST(Samples, EveryTableDumpsAsExpected) {
  auto tables = sampleTables();
  if (tables.empty()) SKIP_WITHOUT_SAMPLES(samplesDir());
  int compared = 0;
  for (const auto& t : tables) {
    const fs::path expected = t.string() + ".csv";
    if (!fs::exists(expected)) continue;
    SCOPED_TRACE(t.string());
    std::ostringstream out;
    ASSERT_NO_THROW(px::dumpCsv(t, out));
    const std::string want = readFile(expected);
    const std::string got = out.str();
    if (got != want) {
      // Point at the first line that differs.
      std::istringstream a(got), b(want);
      std::string la, lb;
      int line = 1;
      while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
      ADD_FAILURE() << "line " << line << "\n got: " << la.substr(0, 300) << "\nwant: " << lb.substr(0, 300);
    }
    ++compared;
  }
  EXPECT_GE(compared, 34);
}

TEST(Samples, EncryptedTablesAreRefusedNamingTheFile) {
  const fs::path dir = samplesDir() / "paradoxdriver" / "encrypt";
  if (!fs::exists(dir)) SKIP_WITHOUT_SAMPLES(dir);
  for (auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext != ".db") continue;
    try {
      px::PxTable::open(e.path(), px::OpenMode::ReadOnly);
      ADD_FAILURE() << "opened " << e.path();
    } catch (const px::EngineError& err) {
      EXPECT_EQ(err.kind(), px::ErrorKind::Password);
      EXPECT_NE(std::string(err.what()).find(e.path().string()), std::string::npos);
      EXPECT_NE(std::string(err.what()).find("senha"), std::string::npos);
    }
  }
}

// A cursor's scan reads what the record-by-record reads read, on every
// real table: numbers, dates and text, blank ones included.
TEST(Samples, CursorScanAgreesWithRecordReads) {
  auto tables = sampleTables();
  if (tables.empty()) SKIP_WITHOUT_SAMPLES(samplesDir());
  for (const auto& file : tables) {
    if (!fs::exists(file.string() + ".csv")) continue;
    SCOPED_TRACE(file.string());
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    auto check = px::PxTable::open(file, px::OpenMode::ReadOnly);
    const auto& fields = t->info().fields;
    uint32_t seen = 0;
    std::string a, b;
    px::Cursor c = t->cursor();
    for (c.seekToFirst(); c.valid(); c.next()) {
      const uint32_t rec = c.position();
      const px::Record v = c.record();
      ASSERT_EQ(rec, seen++);
      for (int f = 0; f < int(fields.size()); ++f) {
        EXPECT_EQ(v.date(f), check->record(rec).date(f));
        const double x = v.number(f), y = check->record(rec).number(f);
        EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y)));
        EXPECT_EQ(v.isBlank(f), check->record(rec).isBlank(f));
        v.text(f, a);
        check->record(rec).text(f, b);
        EXPECT_EQ(a, b);
      }
    }
    EXPECT_EQ(seen, t->recordCount());
  }
}

// One changed byte in the header's sizes and counters: each table either reads
// exactly as before, through a scan and through record reads, or is refused
// with the engine's error naming it; never fewer rows without an error.
TEST(Samples, DamagedHeaderIsReadIdenticallyOrRefused) {
  const fs::path root = samplesDir();
  const std::vector<std::string> picks = {"rparadox/biolife.db", "python-pxlib/KOMMENT.DB", "paradoxdriver/db/ORDERS.DB",
                                          "paradoxdriver/db/CONTACTS.DB", "rparadox/of.db"};
  // Record size, header size, block size, record count, blocks in use, file
  // blocks, first and last block.
  const std::vector<size_t> offsets = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09,
                                       0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
  const std::vector<std::function<uint8_t(uint8_t)>> edits = {
      [](uint8_t b) { return uint8_t(b ^ 0x01); }, [](uint8_t b) { return uint8_t(b ^ 0x80); },
      [](uint8_t b) { return uint8_t(b - 1); },    [](uint8_t) { return uint8_t(0); },
      [](uint8_t) { return uint8_t(0xFF); }};
  int same = 0, refused = 0;
  for (const auto& name : picks) {
    const fs::path src = root / name;
    if (!fs::exists(src)) SKIP_WITHOUT_SAMPLES(root);
    testutil::TempDir dir;
    // The table with its blob file, under the same names.
    for (auto& e : fs::directory_iterator(src.parent_path()))
      if (e.path().stem() == src.stem() && e.path().extension() != ".csv") fs::copy_file(e.path(), dir.path() / e.path().filename());
    const fs::path file = dir.path() / src.filename();
    const std::string good = readFile(file);
    const std::string want = readFile(src.string() + ".csv");
    auto original = px::PxTable::open(file, px::OpenMode::ReadOnly);
    const uint32_t rows = original->recordCount();
    original.reset();
    for (size_t off : offsets) {
      for (size_t e = 0; e < edits.size(); ++e) {
        std::string bytes = good;
        bytes[off] = char(edits[e](uint8_t(bytes[off])));
        if (bytes == good) continue;
        SCOPED_TRACE(name + " byte " + std::to_string(off) + " edit " + std::to_string(e));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        auto outcome = [&](auto&& read) {
          try {
            return read() ? 1 : 0;
          } catch (const px::EngineError& err) {
            EXPECT_NE(std::string(err.what()).find(file.string()), std::string::npos) << err.what();
            return -1;
          }
        };
        const int scan = outcome([&] {
          std::ostringstream out;
          px::dumpCsv(file, out);
          return out.str() == want;
        });
        const int lookups = outcome([&] {
          auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
          if (t->recordCount() != rows) return false;
          for (uint32_t r = 0; r < rows; ++r) t->record(r).value(0);
          return true;
        });
        EXPECT_NE(scan, 0) << "a scan read other rows without an error";
        EXPECT_NE(lookups, 0) << "record reads found another count without an error";
        // One record short is what a writer that died before its counts
        // leaves; the rows are all read then.
        const uint32_t said = uint32_t(uint8_t(bytes[6])) | uint32_t(uint8_t(bytes[7])) << 8 |
                              uint32_t(uint8_t(bytes[8])) << 16 | uint32_t(uint8_t(bytes[9])) << 24;
        if (off >= 0x06 && off <= 0x09 && said + 1 != rows) {
          EXPECT_EQ(scan, -1) << "a record count the chain lacks";
        }
        (scan == 1 ? same : refused)++;
      }
    }
  }
  EXPECT_GT(same, 0);
  EXPECT_GT(refused, 0);
}
