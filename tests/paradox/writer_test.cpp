// Writing the module's own tables: round trips, crash safety, locking and the
// refusals a writer owes its callers.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "helpers/ChildProcess.h"
#include "helpers/TempDir.h"
#include "paradox/Dump.h"
#include "paradox/internal/FieldCodec.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldDef;
using px::FieldType;
using px::Value;

namespace {

using testutil::Child;
using testutil::TempDir;
using testutil::pathFromUtf8;
using testutil::utf8;

std::vector<FieldDef> instalmentFields() {
  return {{"DataVenc", FieldType::Date, 4},   {"Valor", FieldType::Number, 8}, {"Descricao", FieldType::Alpha, 60},
          {"Parcela", FieldType::Short, 2},   {"Codigo", FieldType::Long, 4},  {"Pago", FieldType::Logical, 1},
          {"Quantia", FieldType::Money, 8},   {"Hora", FieldType::Time, 4},    {"Momento", FieldType::Timestamp, 8},
          {"Preco", FieldType::BCD, 2},       {"Id", FieldType::AutoInc, 4},   {"Marca", FieldType::Bytes, 4},
          {"Nota", FieldType::Memo, 30}};
}

std::vector<Value> row(int i) {
  return {Value::date(px::paradoxDayFromCivil(2026, 1 + i % 12, 1 + i % 28)),
          Value::number(i * 10.25 - 3),
          Value::text(i % 2 ? "Farmácia São João nº " + std::to_string(i) : "Aluguel"),
          Value::integer(i % 7 - 3),
          Value::integer(-100000 + i),
          Value::boolean(i % 2 == 0),
          Value::number(0.1 * i),
          Value::time((i * 1000) % 86400000),
          Value::timestamp(6.3e13 + i),
          Value::text(std::to_string(i) + ".50"),
          Value::null(),
          Value::bytes(std::string("\x01\x02\x03\x04", 4)),
          Value::text(i % 3 ? "ação" : "")};
}

std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dump(const fs::path& p) {
  std::ostringstream o;
  px::dumpCsv(p, o);
  return o.str();
}

void touch(const std::string& file) { std::ofstream(pathFromUtf8(file)) << "1"; }

// Waits (a minute at most: a Windows child under Wine starts slowly) for a
// file a child makes once it is ready.
bool waitForFile(const fs::path& p) {
  for (int i = 0; i < 6000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(p);
}

// Children: TABLE READY-FILE [GO-FILE ...].

// Appends until killed, emptying the table every `emptyEvery` records; with
// `fill`, inside one fill (one lock, a block at a time). TABLE READY-FILE.
int appendUntilKilled(const std::vector<std::string>& a, bool fill, int emptyEvery) {
  auto t = px::PxTable::open(pathFromUtf8(a[0]), px::OpenMode::ReadWrite);
  if (fill) t->beginFill();
  touch(a[1]);
  for (int i = 0;; ++i) {
    if (i % emptyEvery == 0) t->empty();
    t->append({Value::text("registro " + std::to_string(i)), Value::number(i)});
  }
  return 0;
}

const testutil::Role appendForever("anexa-sempre",
                                   [](const std::vector<std::string>& a) { return appendUntilKilled(a, false, 50); });
const testutil::Role fillForever("enche-sempre",
                                 [](const std::vector<std::string>& a) { return appendUntilKilled(a, true, 500); });

// Appends N records of 90 times LETTER once GO-FILE exists.
const testutil::Role appendSome("anexa", [](const std::vector<std::string>& a) {
  try {
    auto t = px::PxTable::open(pathFromUtf8(a[0]), px::OpenMode::ReadWrite);
    touch(a[1]);
    if (!waitForFile(pathFromUtf8(a[2]))) return 2;
    const int n = std::stoi(a[4]);
    for (int i = 0; i < n; ++i) t->append({Value::text(std::string(90, a[3][0])), Value::integer(i)});
  } catch (...) {
    return 1;
  }
  return 0;
});

// Rewrites the 20 records over and over, all 'b' on one pass, all 'a' on
// the next, forever.
const testutil::Role updateForever("altera-sempre", [](const std::vector<std::string>& a) {
  auto t = px::PxTable::open(pathFromUtf8(a[0]), px::OpenMode::ReadWrite);
  touch(a[1]);
  for (int i = 0;; ++i) {
    const std::string v(250, i / 20 % 2 ? 'a' : 'b');
    t->update(uint32_t(i % 20), {Value::text(v), Value::text(v)});
  }
  return 0;
});

template <class F>
px::ErrorKind errorOf(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const px::EngineError& e) {
    if (message) *message = e.what();
    return e.kind();
  }
  ADD_FAILURE() << "no error raised";
  return px::ErrorKind::State;
}

// The crash tests' table: `start` records r0, r1... of 200 bytes, about 20
// per 4 KB block.
std::unique_ptr<px::PxTable> crashTable(const fs::path& file, int start) {
  auto t = px::PxTable::create(file, {{"Nome", FieldType::Alpha, 200}, {"Valor", FieldType::Number, 8}});
  for (int i = 0; i < start; ++i) t->append({Value::text("r" + std::to_string(i)), Value::number(i)});
  return t;
}

// True when `write` died of the injected failure.
bool dies(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::runtime_error&) {
    return true;
  }
  return false;
}

// The table of `n` records left by a crash takes one more, and a later open
// sees it.
void expectWritableAfterTheCrash(std::unique_ptr<px::PxTable> r, const fs::path& file, uint32_t n) {
  r->append({Value::text("depois"), Value::number(1)});
  r.reset();
  auto again = px::PxTable::open(file, px::OpenMode::ReadOnly);
  ASSERT_EQ(again->recordCount(), n + 1);
  EXPECT_EQ(again->record(n).text(0), "depois");
}

}  // namespace

TEST(Writer, RoundTripsEveryWritableTypeAndKeepsBlankApartFromZero) {
  TempDir d;
  const auto file = d / "TabCPR.db";
  auto t = px::PxTable::create(file, instalmentFields());
  for (int i = 0; i < 300; ++i) t->append(row(i));  // several blocks
  std::vector<Value> blanks(instalmentFields().size());
  blanks[1] = Value::number(0);  // a stored zero
  t->append(blanks);
  t.reset();

  auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
  ASSERT_EQ(r->recordCount(), 301u);
  EXPECT_EQ(r->info().codePage, 1252);
  for (int i : {0, 1, 77, 299}) {
    auto want = row(i);
    EXPECT_EQ(r->record(i).date(0), want[0].i);
    EXPECT_DOUBLE_EQ(r->record(i).number(1), want[1].d);
    EXPECT_EQ(r->record(i).text(2), want[2].s);
    EXPECT_EQ(r->record(i).integer(3), want[3].i);
    EXPECT_EQ(r->record(i).integer(4), want[4].i);
    EXPECT_EQ(r->record(i).value(5).i, want[5].i);
    EXPECT_EQ(r->record(i).value(7).i, want[7].i);
    EXPECT_EQ(r->record(i).value(9).s, want[9].s);
    EXPECT_EQ(r->record(i).integer(10), i + 1) << "auto-increment hands out 1, 2, 3...";
    EXPECT_EQ(r->record(i).value(11).s, want[11].s);
    EXPECT_EQ(r->record(i).text(12), want[12].s);
  }
  EXPECT_EQ(r->info().autoIncrement, 301);
  EXPECT_TRUE(r->record(300).isBlank(0));
  EXPECT_FALSE(r->record(300).isBlank(1));
  EXPECT_TRUE(r->record(300).value(0).isNull());
  EXPECT_EQ(r->record(300).value(1).kind, Value::Kind::Double);
  EXPECT_TRUE(r->record(300).value(2).isNull());
  EXPECT_TRUE(r->record(300).value(9).isNull());
}

// A Qt program runs under the user's C locale, whose decimal mark may be a
// comma: decimal amounts stored as text (BCD) still read with their cents.
TEST(Writer, DecimalAmountsReadTheSameWhateverTheLocale) {
  TempDir d;
  const auto file = d / "Precos.db";
  auto t = px::PxTable::create(file, {{"Preco", FieldType::BCD, 2}});
  t->append({Value::text("1234.56")});
  t->append({Value::text("-0,25")});  // a comma is taken as the point when writing
  t.reset();

  const std::string was = setlocale(LC_NUMERIC, nullptr);
  bool comma = false;
  for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (setlocale(LC_NUMERIC, name) && std::string(localeconv()->decimal_point) == ",") {
      comma = true;
      break;
    }
  auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
  const double a = r->record(0).number(0), b = r->record(1).number(0);
  setlocale(LC_NUMERIC, was.c_str());
  EXPECT_DOUBLE_EQ(a, 1234.56) << (comma ? "under a comma locale" : "no comma locale on this machine");
  EXPECT_DOUBLE_EQ(b, -0.25);

  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {{"12.5", 12.5}, {" 7", 7.0},           {"+5", 5.0},          {"-0.125", -0.125},
               {"", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt}, {"+-1", std::nullopt},
               {"3.5x", std::nullopt}, {"  ", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(px::codec::decimalNumber(c.text), c.want) << c.text;
}

TEST(Writer, UpdateInPlaceEmptyAndAppendAgain) {
  TempDir d;
  const auto file = d / "work.db";
  auto t = px::PxTable::create(file, {{"Nome", FieldType::Alpha, 10}, {"Valor", FieldType::Number, 8}});
  for (int i = 0; i < 500; ++i) t->append({Value::text("r" + std::to_string(i)), Value::number(i)});
  EXPECT_EQ(t->record(250).text(0), "r250");  // its block is now held in memory
  t->update(250, {Value::text("mudado"), Value::null()});
  EXPECT_EQ(t->record(250).text(0), "mudado");
  EXPECT_EQ(t->record(249).text(0), "r249");
  EXPECT_TRUE(t->record(250).isBlank(1));
  EXPECT_EQ(t->record(251).text(0), "r251");

  auto other = px::PxTable::open(file, px::OpenMode::ReadOnly);
  EXPECT_EQ(other->recordCount(), 500u);
  EXPECT_EQ(other->record(250).text(0), "mudado");

  t->empty();
  EXPECT_EQ(t->recordCount(), 0u);
  EXPECT_EQ(fs::file_size(file), t->info().headerSize);
  EXPECT_TRUE(other->refresh());
  EXPECT_EQ(other->recordCount(), 0u);
  t->append({Value::text("novo"), Value::number(1)});
  EXPECT_EQ(px::PxTable::open(file, px::OpenMode::ReadOnly)->record(0).text(0), "novo");
}

TEST(Writer, ReadOnlyOpenNeverChangesAByte) {
  TempDir d;
  const auto file = d / "Parcelas.db";
  {
    auto t = px::PxTable::create(file, instalmentFields());
    for (int i = 0; i < 50; ++i) t->append(row(i));
  }
  const std::string before = fileBytes(file);
  const auto mtime = fs::last_write_time(file);
  {
    auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
    for (uint32_t i = 0; i < r->recordCount(); ++i)
      for (size_t f = 0; f < r->info().fields.size(); ++f) r->record(i).value(int(f));
    r->refresh();
    EXPECT_EQ(errorOf([&] { r->append(row(0)); }), px::ErrorKind::State);
    EXPECT_EQ(errorOf([&] { r->empty(); }), px::ErrorKind::State);
  }
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(fs::last_write_time(file), mtime);
}

TEST(Writer, KeyedTablesAreWrittenWholeButNeverAppendedTo) {
  TempDir d;
  const auto file = d / "ContasPR.DB";
  px::CreateOptions opt;
  opt.keyFieldCount = 1;
  auto t = px::PxTable::create(file, {{"Codigo", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 20}}, opt,
                               {{Value::integer(1), Value::text("a")}, {Value::integer(2), Value::text("b")}});
  EXPECT_TRUE(t->info().keyed());
  EXPECT_EQ(t->recordCount(), 2u);
  std::string msg;
  EXPECT_EQ(errorOf([&] { t->append({Value::integer(3), Value::text("c")}); }, &msg), px::ErrorKind::NotSupported);
  EXPECT_NE(msg.find("ContasPR.DB"), std::string::npos);
  EXPECT_NE(msg.find("chave"), std::string::npos);
  EXPECT_EQ(px::PxTable::open(file, px::OpenMode::ReadOnly)->recordCount(), 2u);
}

TEST(Writer, BadValuesAreRefusedNamingTheFieldAndWriteNothing) {
  TempDir d;
  const auto file = d / "t.db";
  px::CreateOptions cp437;
  cp437.codePage = 437;
  auto t = px::PxTable::create(file,
                               {{"Nome", FieldType::Alpha, 5}, {"Qtd", FieldType::Short, 2}, {"Dia", FieldType::Date, 4},
                                {"Preco", FieldType::BCD, 2}},
                               cp437);
  t->append({Value::text("ok"), Value::integer(1), Value::null(), Value::null()});
  const std::string before = fileBytes(file);
  struct Case {
    std::vector<Value> values;
    const char* field;
  };
  const std::vector<Case> cases = {
      {{Value::text("longo demais"), Value::null(), Value::null(), Value::null()}, "Nome"},
      {{Value::text("€"), Value::null(), Value::null(), Value::null()}, "Nome"},  // not in CP437
      {{Value::text("中"), Value::null(), Value::null(), Value::null()}, "Nome"},
      {{Value::null(), Value::integer(40000), Value::null(), Value::null()}, "Qtd"},
      {{Value::null(), Value::number(1.5), Value::null(), Value::null()}, "Qtd"},
      {{Value::null(), Value::text("abc"), Value::null(), Value::null()}, "Qtd"},
      {{Value::null(), Value::null(), Value::text("x"), Value::null()}, "Dia"},
      {{Value::null(), Value::null(), Value::null(), Value::text("1.234")}, "Preco"},
  };
  for (const auto& c : cases) {
    std::string msg;
    EXPECT_EQ(errorOf([&] { t->append(c.values); }, &msg), px::ErrorKind::InvalidArgument) << c.field;
    EXPECT_NE(msg.find(c.field), std::string::npos) << msg;
    EXPECT_NE(msg.find("t.db"), std::string::npos) << msg;
  }
  EXPECT_EQ(errorOf([&] { t->append({Value::null()}); }), px::ErrorKind::InvalidArgument);
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(t->recordCount(), 1u);
  EXPECT_EQ(errorOf([&] { t->requireField("NaoExiste"); }), px::ErrorKind::NotFound);
}

// A failure injected before each write of an append (the process dying
// there) leaves a table that opens and holds every earlier record.
TEST(Writer, DyingBetweenAnyTwoWritesLosesAtMostTheRecordBeingWritten) {
  TempDir d;
  const auto file = d / "crash.db";
  // Appends both fill blocks and start new ones, and the table's very first
  // block is covered too.
  for (int start : {0, 5, 19, 20, 40}) {
    for (int failAt = 0; failAt < 8; ++failAt) {
      SCOPED_TRACE("start " + std::to_string(start) + " failAt " + std::to_string(failAt));
      auto t = crashTable(file, start);
      int writes = 0;
      t->setWriteHook([&] {
        if (writes++ == failAt) throw std::runtime_error("morreu");
      });
      const bool died = dies([&] { t->append({Value::text("novo"), Value::number(-1)}); });
      t.reset();
      auto r = px::PxTable::open(file, px::OpenMode::ReadWrite);
      const uint32_t n = r->recordCount();
      EXPECT_TRUE(n == uint32_t(start) || n == uint32_t(start) + 1) << n;
      if (!died) { EXPECT_EQ(n, uint32_t(start) + 1); }
      for (int i = 0; i < start; ++i) ASSERT_EQ(r->record(i).text(0), "r" + std::to_string(i));
      if (n == uint32_t(start) + 1) { EXPECT_EQ(r->record(start).text(0), "novo"); }
      expectWritableAfterTheCrash(std::move(r), file, n);
    }
  }
}

// A fill dying before any of its writes leaves the records of the blocks
// written before it: a prefix of what was appended, in a table that opens
// and takes more records.
TEST(Writer, AFillDyingAtAnyWriteLeavesAPrefixOfItsRecords) {
  TempDir d;
  const auto file = d / "fill.db";
  struct Case {
    int start, added;
  };
  // About 20 records a block: 45 end two blocks and start a third, in one
  // write of new blocks; 4,000 (800 KiB) take several writes of many blocks.
  for (const Case c : {Case{0, 45}, Case{5, 45}, Case{19, 45}, Case{20, 45}, Case{0, 4000}, Case{7, 4000}}) {
    // As many failures as a whole fill has writes, and one past them.
    int whole = -1;
    for (int failAt = 0; whole < 0 || failAt <= whole; ++failAt) {
      SCOPED_TRACE("start " + std::to_string(c.start) + " added " + std::to_string(c.added) + " failAt " +
                   std::to_string(failAt));
      auto t = crashTable(file, c.start);
      int writes = 0;
      // Dead from that write on: nothing after it reaches the file.
      t->setWriteHook([&] {
        if (whole >= 0 && writes >= failAt) throw std::runtime_error("morreu");
        ++writes;
      });
      const bool died = dies([&] {
        t->beginFill();
        for (int i = c.start; i < c.start + c.added; ++i) {
          t->append({Value::text("r" + std::to_string(i)), Value::number(i)});
          // What the fill holds reads as written.
          if (i % 97 == 0 || i + 1 == c.start + c.added) {
            ASSERT_EQ(t->record(uint32_t(i)).text(0), "r" + std::to_string(i));
          }
        }
        t->endFill();
      });
      if (whole < 0) {
        // The run that counts: a write for the new blocks of each quarter
        // megabyte, one for their link and one for the counts, not three a block.
        ASSERT_FALSE(died);
        whole = writes;
        EXPECT_LE(whole, 3 * (c.added * 208 / (256 * 1024) + 1) + 3) << whole;
        failAt = -1;
        continue;
      }
      t.reset();
      auto r = px::PxTable::open(file, px::OpenMode::ReadWrite);
      const uint32_t n = r->recordCount();
      EXPECT_GE(n, uint32_t(c.start));
      EXPECT_LE(n, uint32_t(c.start + c.added));
      if (!died) { EXPECT_EQ(n, uint32_t(c.start + c.added)); }
      for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(r->record(i).text(0), "r" + std::to_string(i));
      expectWritableAfterTheCrash(std::move(r), file, n);
    }
  }
}

// A fill writes blocks, not rows: few writes, each block's records in one,
// and what was updated during the fill reaches the file with it.
TEST(Writer, AFillWritesABlockAtATimeAndKeepsItsUpdates) {
  TempDir d;
  const auto file = d / "blocos.db";
  auto t = px::PxTable::create(file, {{"Nome", FieldType::Alpha, 200}, {"Valor", FieldType::Number, 8}});
  int writes = 0;
  t->setWriteHook([&] { ++writes; });
  t->beginFill();
  EXPECT_TRUE(t->filling());
  for (int i = 0; i < 100; ++i) t->append({Value::text("r" + std::to_string(i)), Value::number(i)});
  t->update(3, {Value::text("alterado"), Value::number(-3)});   // in a block already written
  t->update(99, {Value::text("último"), Value::number(-99)});   // still in memory
  t->endFill();
  EXPECT_FALSE(t->filling());
  // 100 records of 208 bytes, 19 a block: 6 blocks of three writes at most
  // (block, link, counts) and the update of a row already written; a row at
  // a time would make some 300.
  EXPECT_LE(writes, 19);
  t.reset();
  auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
  ASSERT_EQ(r->recordCount(), 100u);
  EXPECT_EQ(r->record(3).text(0), "alterado");
  EXPECT_EQ(r->record(99).text(0), "último");
  EXPECT_EQ(r->record(50).number(1), 50);
}

// Starts the writer `role` on the table and kills it after a moment that
// grows with `round`.
void killWhileWriting(const char* role, const fs::path& file, const fs::path& ready, int round) {
  Child c = Child::start(role, {utf8(file), utf8(ready)});
  ASSERT_TRUE(waitForFile(ready));
  std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1500 * round));
  c.kill();
  c.wait();
}

// A writer killed at a random moment, many times over.
TEST(Writer, KilledWriterProcessLeavesAReadableTable) {
  TempDir d;
  const auto file = d / "killed.db";
  px::PxTable::create(file, {{"Nome", FieldType::Alpha, 100}, {"Valor", FieldType::Number, 8}});
  uint32_t last = 0;
  for (int round = 0; round < 15; ++round) {
    ASSERT_NO_FATAL_FAILURE(killWhileWriting("anexa-sempre", file, d.path() / ("pronto" + std::to_string(round)), round));
    auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
    last = r->recordCount();
    EXPECT_LE(last, 50u);
    for (uint32_t i = 0; i < last; ++i) {
      const std::string name = r->record(i).text(0);
      ASSERT_EQ(name.rfind("registro ", 0), 0u) << name;
      ASSERT_EQ(r->record(i).number(1), std::stod(name.substr(9)));
    }
  }
}

// The same with a writer that fills: what it leaves is a run of consecutive
// records from one emptying on.
TEST(Writer, KilledFillingProcessLeavesAReadablePrefix) {
  TempDir d;
  const auto file = d / "enchendo.db";
  px::PxTable::create(file, {{"Nome", FieldType::Alpha, 100}, {"Valor", FieldType::Number, 8}});
  for (int round = 0; round < 15; ++round) {
    ASSERT_NO_FATAL_FAILURE(killWhileWriting("enche-sempre", file, d.path() / ("pronto" + std::to_string(round)), round));
    auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
    const uint32_t n = r->recordCount();
    EXPECT_LE(n, 500u);
    int first = -1;
    for (uint32_t i = 0; i < n; ++i) {
      const std::string name = r->record(i).text(0);
      ASSERT_EQ(name.rfind("registro ", 0), 0u) << name;
      const int k = std::stoi(name.substr(9));
      if (i == 0) first = k;
      ASSERT_EQ(k, first + int(i)) << "records in the order appended, none missing";
      ASSERT_EQ(first % 500, 0);
      ASSERT_EQ(r->record(i).number(1), k);
    }
  }
}

TEST(Writer, TwoProcessesAppendingNeverInterleave) {
  TempDir d;
  const auto file = d / "shared.db";
  px::PxTable::create(file, {{"Quem", FieldType::Alpha, 100}, {"N", FieldType::Long, 4}});
  const int perWriter = 400;
  // Both start appending at the same moment, once both have the table open.
  const fs::path go = d / "vai";
  std::vector<Child> kids;
  for (int w = 0; w < 2; ++w) {
    const fs::path ready = d.path() / ("pronto" + std::to_string(w));
    kids.push_back(Child::start("anexa", {utf8(file), utf8(ready), utf8(go), std::string(1, char('a' + w)),
                                          std::to_string(perWriter)}));
  }
  for (int w = 0; w < 2; ++w) ASSERT_TRUE(waitForFile(d.path() / ("pronto" + std::to_string(w))));
  touch(utf8(go));
  for (auto& k : kids) EXPECT_EQ(k.wait(), 0);
  auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
  ASSERT_EQ(r->recordCount(), uint32_t(2 * perWriter));
  int next[2] = {0, 0};
  for (uint32_t i = 0; i < r->recordCount(); ++i) {
    const std::string who = r->record(i).text(0);
    ASSERT_TRUE(who == std::string(90, 'a') || who == std::string(90, 'b')) << i;
    const int w = who[0] - 'a';
    EXPECT_EQ(r->record(i).integer(1), next[w]++) << "each writer's records keep their order";
  }
}

TEST(Writer, DatesAndNumbersDumpInTheExchangeFormat) {
  TempDir d;
  const auto file = d / "fmt.db";
  auto t = px::PxTable::create(file, {{"D", FieldType::Date, 4}, {"N", FieldType::Number, 8}, {"T", FieldType::Alpha, 20}});
  t->append({Value::date(px::paradoxDayFromCivil(2026, 12, 15)), Value::number(1e6), Value::text("a,\"b\"")});
  t->append({Value::null(), Value::number(0.1), Value::text("Água")});
  t.reset();
  EXPECT_EQ(dump(file), "D,N,T\r\n2026-12-15,1e+06,\"a,\"\"b\"\"\"\r\n,0.1,Água\r\n");
}

TEST(Writer, AReaderNeverSeesAHalfWrittenRecord) {
  TempDir d;
  const auto file = d / "torn.db";
  {
    auto t = px::PxTable::create(file, {{"Texto", FieldType::Alpha, 250}, {"Outro", FieldType::Alpha, 250}});
    for (int i = 0; i < 20; ++i) t->append({Value::text(std::string(250, 'a')), Value::text(std::string(250, 'a'))});
  }
  const fs::path ready = d / "pronto";
  Child writer = Child::start("altera-sempre", {utf8(file), utf8(ready)});
  ASSERT_TRUE(waitForFile(ready));
  int mixed = 0;
  // The writer must have been at work while we read: reading goes on until
  // each record's letter, as read, changed three times on average (the
  // writer, waiting for our reads to end, gets a turn now and then).
  std::vector<char> last(20, 'a');
  int changes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 300 || (changes < 60 && std::chrono::steady_clock::now() < deadline); ++round) {
    auto r = px::PxTable::open(file, px::OpenMode::ReadOnly);
    ASSERT_EQ(r->recordCount(), 20u);
    for (uint32_t i = 0; i < r->recordCount(); ++i) {
      const px::Record rec = r->record(i);
      const std::string a = rec.text(0), b = rec.text(1);
      if (a.size() != 250 || a != b || a.find_first_not_of(a[0]) != std::string::npos) {
        ++mixed;
        continue;
      }
      if (a[0] != last[i]) ++changes;
      last[i] = a[0];
    }
  }
  writer.kill();
  writer.wait();
  EXPECT_EQ(mixed, 0);
  EXPECT_GE(changes, 60) << "the writer hardly wrote while the reader read";
}

#ifndef _WIN32
// A work table that is a link to another table (the company's parameters,
// say) is refused for writing; the table it names keeps every byte.
TEST(Writer, AWorkTableThatIsASymbolicLinkIsNeverWrittenThrough) {
  TempDir d;
  const auto target = d / "Parsist.DB";
  const auto link = d / "TABCPR.db";
  {
    auto t = px::PxTable::create(target, {{"Nome", FieldType::Alpha, 20}, {"Valor", FieldType::Number, 8}});
    for (int i = 0; i < 3; ++i) t->append({Value::text("param " + std::to_string(i)), Value::number(i)});
  }
  fs::create_symlink(target, link);
  const std::string before = fileBytes(target);
  const std::vector<std::function<void()>> writes = {
      [&] { px::PxTable::open(link, px::OpenMode::ReadWrite)->empty(); },
      [&] { px::PxTable::open(link, px::OpenMode::ReadWrite)->append({Value::text("x"), Value::number(1)}); },
      [&] { px::PxTable::create(link, {{"Nome", FieldType::Alpha, 20}}); },
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    std::string msg;
    EXPECT_EQ(errorOf(writes[i], &msg), px::ErrorKind::IO);
    EXPECT_NE(msg.find(utf8(link)), std::string::npos) << msg;
    EXPECT_NE(msg.find("link simbólico"), std::string::npos) << msg;
  }
  EXPECT_EQ(fileBytes(target), before);
  EXPECT_TRUE(fs::is_symlink(link));
  // Reading through the link writes nothing and still works.
  EXPECT_EQ(px::PxTable::open(link, px::OpenMode::ReadOnly)->recordCount(), 3u);
}
#endif
