// Readers beside a writer process that keeps emptying and refilling a table,
// as a report does to its work table: a reader (reading ahead or not) gets
// whole records the writer wrote, or "alterada por outro programa", and never
// a false "quebrada".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "helpers/ChildProcess.h"
#include "helpers/TempDir.h"
#include "os/File.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;
using testutil::Child;
using testutil::pathFromUtf8;
using testutil::TempDir;
using testutil::utf8;

namespace {

// 1,024-byte blocks of 17 records: a full table spans more than one of the
// reader's 1 MiB windows and of its 256-block spans.
constexpr int kFull = 17 * 1400;

// Record `i` of generation `g`: its text says both, so that a record made of
// two writes, or blank bytes taken for a record, shows.
std::string text(int g, int i) {
  return std::string(40, char('a' + (g * 7 + i) % 26)) + "|" + std::to_string(g) + ":" + std::to_string(i);
}

// The tests' table of 1,024-byte blocks: `n` records of generation 1, record
// i numbered i with the text textOf(i).
void createTable(const fs::path& file, int n, const std::function<std::string(int)>& textOf) {
  px::CreateOptions opt;
  opt.blockSize = 1024;
  auto t = px::PxTable::create(file, {{"Texto", FieldType::Alpha, 50}, {"N", FieldType::Long, 4}, {"G", FieldType::Long, 4}},
                               opt);
  for (int i = 0; i < n; ++i) t->append({Value::text(textOf(i)), Value::integer(i), Value::integer(1)});
}

// Empties the table and fills it again, with a different number of records
// each time, until killed.
const testutil::Role refill("esvazia-e-enche", [](const std::vector<std::string>& a) {
  auto t = px::PxTable::open(pathFromUtf8(a[0]), px::OpenMode::ReadWrite);
  std::ofstream(pathFromUtf8(a[1])) << "1";
  for (int g = 1;; ++g) {
    t->empty();
    // Now a full table, now a few records: the emptying comes often, and a
    // reader that opened the full table meets it.
    const int n = g % 2 ? kFull + g % 17 : 100 + g % 17;
    for (int i = 0; i < n; ++i) t->append({Value::text(text(g, i)), Value::integer(i), Value::integer(g)});
  }
  return 0;
});

// Holds the table (a fill: the exclusive lock) through two rewrites of every
// record in place: "meio", then, once GO-FILE exists, "depois"; then ends the
// fill and exits. TABLE READY-FILE GO-FILE.
const testutil::Role holdAndRewrite("segura-e-reescreve", [](const std::vector<std::string>& a) {
  auto t = px::PxTable::open(pathFromUtf8(a[0]), px::OpenMode::ReadWrite);
  t->beginFill();
  auto rewrite = [&](const char* text) {
    for (uint32_t i = 0; i < t->recordCount(); ++i) t->update(i, {Value::text(text), Value::integer(i), Value::integer(2)});
  };
  rewrite("meio");
  std::ofstream(pathFromUtf8(a[1])) << "1";
  for (int i = 0; i < 6000 && !fs::exists(pathFromUtf8(a[2])); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  rewrite("depois");
  t->endFill();
  return 0;
});

struct Tally {
  int whole = 0, changed = 0, records = 0;
  std::map<std::string, int> failures;  // message -> times
  int torn = 0;
  int64_t lastGeneration = 0;  // the writer's newest refill a scan saw
};

// Checks one record read at position `pos`. The reader dawdles inside its
// first read of the file, so that the writer gets between two of its reads.
void check(const px::Record& r, uint32_t pos, Tally& tally) {
  const int64_t i = r.integer(1), g = r.integer(2);
  if (i != int64_t(pos) || g < 1 || r.text(0) != text(int(g), int(i))) ++tally.torn;
  ++tally.records;
  tally.lastGeneration = std::max(tally.lastGeneration, g);
  if (pos == 100) std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

}  // namespace

TEST(ConcurrentRead, ThousandScansBesideAWriterThatEmptiesAndRefills) {
  TempDir d;
  const fs::path file = d / "TABCPR.db";
  createTable(file, kFull, [](int i) { return text(1, i); });
  const fs::path ready = d / "pronto";
  Child writer = Child::start("esvazia-e-enche", {utf8(file), utf8(ready)});
  for (int i = 0; i < 6000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(ready));

  Tally tally;
  for (int scan = 0; scan < 1000; ++scan) {
    try {
      switch (scan % 4) {
        case 0: {  // a first scan: walks the chain while it reads
          auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
          px::Cursor c = t->cursor();
          for (c.seekToFirst(); c.valid(); c.next()) check(c.record(), c.position(), tally);
          break;
        }
        case 1: {  // the chain walked first, then read span by span
          auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
          const uint32_t n = t->recordCount();
          for (uint32_t r = 0; r < n; ++r) check(t->record(r), r, tally);
          break;
        }
        case 2: {  // read ahead a window at a time, as a report's scan does
          auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
          const uint32_t n = t->recordCount();
          for (uint32_t r = 0; r < n; ++r) {
            if (r % 500 == 0) {
              std::vector<uint32_t> window;
              for (uint32_t k = r; k < n && k < r + 500; ++k) window.push_back(k);
              t->readAhead(window);
            }
            check(t->record(r), r, tally);
          }
          break;
        }
        default:  // what the viewer and the dump do: start again when it changed
          px::readConsistently(file, [&](const px::PxTable& t) {
            px::Cursor c = t.cursor();
            for (c.seekToFirst(); c.valid(); c.next()) check(c.record(), c.position(), tally);
          });
      }
      ++tally.whole;
    } catch (const px::EngineError& e) {
      if (e.kind() == px::ErrorKind::Changed && std::string(e.what()).find("alterada por outro programa") != std::string::npos)
        ++tally.changed;
      else
        ++tally.failures[e.what()];
    }
  }
  writer.kill();
  writer.wait();

  EXPECT_EQ(tally.torn, 0);
  for (const auto& [message, times] : tally.failures) ADD_FAILURE() << message << " (" << times << " times)";
  EXPECT_GT(tally.whole, 0);
  // The writer went on refilling while the scans ran, not only before them:
  // a scan saw its second refill at least (under Wine it manages some five
  // in the time, here tens).
  EXPECT_GE(tally.lastGeneration, 2);
  std::cout << "scans whole: " << tally.whole << ", changed under the reader: " << tally.changed
            << ", records read: " << tally.records << ", newest refill seen: " << tally.lastGeneration << "\n";
  // The table the writer left is readable as it is.
  auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
  EXPECT_NO_THROW(t->recordCount());
}

// Each way of reading takes the shared lock: a table opened before another
// program took it for writing is read only once that program let it go, so
// the reader gets what it wrote, never its work half done. The reader's wait
// (told through the lock-wait notice) is what lets the writer finish.
TEST(ConcurrentRead, EveryReadWaitsForAWriterHoldingTheTable) {
  constexpr uint32_t kRecords = 17 * 30;
  const std::pair<const char*, std::function<std::vector<std::string>(const px::PxTable&)>> reads[] = {
      {"record by record",
       [](const px::PxTable& t) {
         std::vector<std::string> out;
         for (uint32_t r = 0; r < t.recordCount(); ++r) out.push_back(t.record(r).text(0));
         return out;
       }},
      {"cursor",
       [](const px::PxTable& t) {
         std::vector<std::string> out;
         px::Cursor c = t.cursor();
         for (c.seekToFirst(); c.valid(); c.next()) out.push_back(c.record().text(0));
         return out;
       }},
      {"read ahead",
       [](const px::PxTable& t) {
         std::vector<uint32_t> all(t.recordCount());
         for (uint32_t r = 0; r < all.size(); ++r) all[r] = r;
         t.readAhead(all);
         std::vector<std::string> out;
         for (uint32_t r = 0; r < t.recordCount(); ++r) out.push_back(t.record(r).text(0));
         return out;
       }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    TempDir d;
    const fs::path file = d / "TABCPR.db";
    createTable(file, int(kRecords), [](int) { return std::string("antes"); });
    // Opened, its chain walked, before the writer comes.
    auto reader = px::PxTable::open(file, px::OpenMode::ReadOnly);
    ASSERT_EQ(reader->recordCount(), kRecords);

    const fs::path ready = d / "pronto", go = d / "vai";
    Child writer = Child::start("segura-e-reescreve", {utf8(file), utf8(ready), utf8(go)});
    for (int i = 0; i < 6000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    bool waited = false;
    std::vector<std::string> got;
    {
      os::File::LockWaitNotice notice([&](const fs::path& p) {
        if (p.empty() || waited) return;
        waited = true;
        std::ofstream(go) << "1";
      });
      got = read(*reader);
    }
    std::ofstream(go) << "1";  // a reader that did not wait lets the writer go too
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_TRUE(waited) << "read while another program held the table";
    ASSERT_EQ(got.size(), size_t(kRecords));
    EXPECT_EQ(std::count(got.begin(), got.end(), "depois"), std::ptrdiff_t(kRecords)) << "first: " << got[0];
  }
}
