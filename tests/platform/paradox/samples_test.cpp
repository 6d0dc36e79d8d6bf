// Every real sample table opens and dumps exactly as the independent reader did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paradox/Dump.h"

namespace fs = std::filesystem;

namespace {

// The folder given at build time; RELCP_SAMPLES_DIR in the environment wins
// (a Windows build run under Wine sees the folder under another name).
fs::path samplesDir() {
  const char* env = std::getenv("RELCP_SAMPLES_DIR");
  return env && *env ? fs::path(env) : fs::path(RELCP_SAMPLES_DIR);
}

// Looks through all subfolders and lower-cases the extension first, so "X.DB" and "x.db" both
// count. A missing root gives an empty list, which the callers turn into a skip. Directory
// iteration has no fixed order, so the paths are sorted to keep runs comparable.
std::vector<fs::path> sampleTables() {
  std::vector<fs::path> out;
  const fs::path root = samplesDir();
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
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

TEST(Samples, EveryTableDumpsAsExpected) {
  auto tables = sampleTables();
  if (tables.empty()) GTEST_SKIP() << "sample tables not found at " << samplesDir();
  int compared = 0;
  for (const auto& t : tables) {
    // The suffix is appended, not swapped: "X.DB" is checked against "X.DB.csv". A table without
    // that file is passed over and not counted.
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
  // Since tables without an expected dump are skipped silently, this floor keeps the test from
  // passing when those files go missing.
  EXPECT_GE(compared, 34);
}

TEST(Samples, EncryptedTablesAreRefusedNamingTheFile) {
  const fs::path dir = samplesDir() / "paradoxdriver" / "encrypt";
  if (!fs::exists(dir)) GTEST_SKIP();
  for (auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext != ".db") continue;
    // Only an EngineError is caught here; another exception type would escape and fail the test.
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
  if (tables.empty()) GTEST_SKIP();
  for (const auto& file : tables) {
    if (!fs::exists(file.string() + ".csv")) continue;
    SCOPED_TRACE(file.string());
    auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
    // A second handle on the same file, so the record reads go through a different table object
    // from the one the cursor walks.
    auto check = px::PxTable::open(file, px::OpenMode::ReadOnly);
    const auto& fields = t->info().fields;
    uint32_t seen = 0;
    std::string a, b;
    px::Cursor c = t->cursor();
    for (c.seekToFirst(); c.valid(); c.next()) {
      const uint32_t rec = c.position();
      const px::Record v = c.record();
      // Positions must run 0, 1, 2 with no gap or repeat; with the count check after the loop,
      // this proves the scan covers the whole table.
      ASSERT_EQ(rec, seen++);
      for (int f = 0; f < int(fields.size()); ++f) {
        EXPECT_EQ(v.date(f), check->record(rec).date(f));
        const double x = v.number(f), y = check->record(rec).number(f);
        // NaN is not equal even to itself, so two NaN results are accepted as agreement
        // explicitly.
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
