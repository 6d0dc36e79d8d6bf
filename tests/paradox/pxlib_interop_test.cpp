// Interoperability with an independent implementation of the file format:
// tables written by pxlib are read value for value, and pxlib reads ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

extern "C" {
#include <paradox.h>
}

#include "helpers/TempDir.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;
using px::FieldType;
using px::Value;

namespace {

// Ties a pxlib document to a scope. Closing comes before deleting because PX_close still works on
// the document; leaving the scope is also what ends pxlib's use of the file.
struct PxDoc {
  pxdoc_t* doc = PX_new();
  ~PxDoc() {
    PX_close(doc);
    PX_delete(doc);
  }
};

// One row in plain C++ values, shared by both directions of the test. `day` is the day number
// paradoxDayFromCivil gives, `timeMs` counts milliseconds of the day (3600000 is 01:00), and `bcd`
// is text with exactly two decimals, since it is compared as text.
struct Sample {
  std::string alpha;
  long day;
  short s;
  long l;
  double money, number, ts;
  bool logical;
  long timeMs;
  const char* bcd;
  bool blanks;  // every field blank
};

// Order matters: the second test takes `k % 2`, so the first two entries must be the ones with
// values. The blank entry stays last because it does not advance the auto-increment counter that
// the first test compares with `i + 1`.
const std::vector<Sample> kSamples = {
    {"Aluguel de março", px::paradoxDayFromCivil(2026, 3, 5), 12, 123456, 1500.5, -0.1, 6.38e13, true, 3600000, "12.34", false},
    {"Çãõ éü", px::paradoxDayFromCivil(1999, 12, 31), -7, -1, -20.25, 1e20, 6.3e13 + 1000, false, 1, "-0.50", false},
    {"", 0, 0, 0, 0, 0, 0, false, 0, "", true},
};

}  // namespace

TEST(Pxlib, OursReadsWhatPxlibWrites) {
  testutil::TempDir dir;
  const fs::path file = dir / "pxlib.db";
  char names[12][12] = {"Texto", "Dia", "Curto", "Longo", "Dinheiro", "Numero", "Logico", "Hora", "Momento", "Bcd", "Bytes", "Auto"};
  // Name, type, length and decimals. BCD takes 17 bytes in the record whatever its decimals, here
  // 2.
  pxfield_t f[12] = {{names[0], pxfAlpha, 30, 0},  {names[1], pxfDate, 4, 0},    {names[2], pxfShort, 2, 0},
                     {names[3], pxfLong, 4, 0},    {names[4], pxfCurrency, 8, 0}, {names[5], pxfNumber, 8, 0},
                     {names[6], pxfLogical, 1, 0}, {names[7], pxfTime, 4, 0},     {names[8], pxfTimestamp, 8, 0},
                     {names[9], pxfBCD, 17, 2},    {names[10], pxfBytes, 5, 0},   {names[11], pxfAutoInc, 4, 0}};
  {
    PxDoc w;
    // pxlib frees the field array and its names with the document, so both must come from the
    // document's own allocator. The memcpy also copies pointers to the local `names`; the loop
    // replaces each with an allocated copy. The longest name, "Dinheiro", needs 9 of the 12 bytes.
    pxfield_t* fields = static_cast<pxfield_t*>(w.doc->malloc(w.doc, sizeof f, "campos"));
    std::memcpy(fields, f, sizeof f);
    for (int i = 0; i < 12; ++i) {
      fields[i].px_fname = static_cast<char*>(w.doc->malloc(w.doc, 12, "nome"));
      std::strcpy(fields[i].px_fname, names[i]);
    }
    ASSERT_EQ(PX_create_file(w.doc, fields, 12, file.c_str(), pxfFileTypNonIndexDB), 0);
    // The samples are UTF-8 and the table holds CP1252, so the encodings must be set before the
    // first record is put.
    PX_set_parameter(w.doc, "targetencoding", "CP1252");
    PX_set_parameter(w.doc, "inputencoding", "UTF-8");
    PX_set_value(w.doc, "codepage", 1252);
    const int rs = PX_get_recordsize(w.doc);
    std::vector<char> rec(rs);
    int n = 0;
    for (const auto& s : kSamples) {
      // A field of zero bytes is a blank one in this format. Clearing also keeps the previous
      // sample's bytes out of this record, and a blank sample is written just as it is here.
      std::fill(rec.begin(), rec.end(), 0);
      if (!s.blanks) {
        // Each offset is the sum of the lengths before it: 30 for the date, 34 for the short, up
        // to 91 for the auto-increment, 95 bytes in all. Changing a length in `f` shifts every
        // later offset.
        char* p = rec.data();
        PX_put_data_alpha(w.doc, p, 30, const_cast<char*>(s.alpha.c_str()));
        PX_put_data_long(w.doc, p + 30, 4, int(s.day));
        PX_put_data_short(w.doc, p + 34, 2, s.s);
        PX_put_data_long(w.doc, p + 36, 4, int(s.l));
        PX_put_data_double(w.doc, p + 40, 8, s.money);
        PX_put_data_double(w.doc, p + 48, 8, s.number);
        PX_put_data_byte(w.doc, p + 56, 1, s.logical ? 1 : 0);
        PX_put_data_long(w.doc, p + 57, 4, int(s.timeMs));
        PX_put_data_double(w.doc, p + 61, 8, s.ts);
        // The length passed here is the number of decimals, not the 17 bytes the field fills; the
        // next field therefore starts at 69 + 17 = 86.
        PX_put_data_bcd(w.doc, p + 69, 2, const_cast<char*>(s.bcd));
        PX_put_data_bytes(w.doc, p + 86, 5, const_cast<char*>("abcde"));
        PX_put_data_long(w.doc, p + 91, 4, ++n);
      }
      ASSERT_GE(PX_put_record(w.doc, rec.data()), 0);
    }
  }
  // The writer's scope has ended, so pxlib has closed the file before it is opened here.
  auto t = px::PxTable::open(file, px::OpenMode::ReadOnly);
  ASSERT_EQ(t->recordCount(), kSamples.size());
  ASSERT_EQ(t->info().fields.size(), 12u);
  EXPECT_EQ(t->info().fields[9].name, "Bcd");
  EXPECT_EQ(t->info().fields[9].type, FieldType::BCD);
  for (size_t i = 0; i < kSamples.size(); ++i) {
    const auto& s = kSamples[i];
    SCOPED_TRACE(i);
    if (s.blanks) {
      for (int fi = 0; fi < 12; ++fi) EXPECT_TRUE(t->record(uint32_t(i)).value(fi).isNull()) << fi;
      continue;
    }
    EXPECT_EQ(t->record(i).text(0), s.alpha);
    EXPECT_EQ(t->record(i).date(1), s.day);
    EXPECT_EQ(t->record(i).integer(2), s.s);
    EXPECT_EQ(t->record(i).integer(3), s.l);
    // Compared exactly, without a tolerance: a double is stored in all its 8 bytes, so even -0.1
    // must come back unchanged.
    EXPECT_EQ(t->record(i).number(4), s.money);
    EXPECT_EQ(t->record(i).number(5), s.number);
    EXPECT_EQ(t->record(i).value(6).i, s.logical ? 1 : 0);
    EXPECT_EQ(t->record(i).value(7).i, s.timeMs);
    EXPECT_EQ(t->record(i).value(8).d, s.ts);
    EXPECT_EQ(t->record(i).value(9).s, s.bcd);
    EXPECT_EQ(t->record(i).value(10).s, "abcde");
    EXPECT_EQ(t->record(i).integer(11), long(i + 1));
  }
}

TEST(Pxlib, PxlibReadsWhatOursWrites) {
  testutil::TempDir dir;
  const fs::path file = dir / "ours.db";
  {
    // For BCD the size given is the number of decimals, 2, unlike pxlib's length of 17. There is
    // no Bytes field, so the auto-increment is field 10 here.
    auto t = px::PxTable::create(file, {{"Texto", FieldType::Alpha, 30},
                                        {"Dia", FieldType::Date, 4},
                                        {"Curto", FieldType::Short, 2},
                                        {"Longo", FieldType::Long, 4},
                                        {"Dinheiro", FieldType::Money, 8},
                                        {"Numero", FieldType::Number, 8},
                                        {"Logico", FieldType::Logical, 1},
                                        {"Hora", FieldType::Time, 4},
                                        {"Momento", FieldType::Timestamp, 8},
                                        {"Bcd", FieldType::BCD, 2},
                                        {"Auto", FieldType::AutoInc, 4}});
    for (int k = 0; k < 200; ++k) {  // several blocks
      const auto& s = kSamples[k % 2];
      t->append({Value::text(s.alpha), Value::date(s.day), Value::integer(s.s), Value::integer(s.l), Value::number(s.money),
                 Value::number(s.number), Value::boolean(s.logical), Value::time(s.timeMs), Value::timestamp(s.ts),
                 Value::text(s.bcd), Value::null()});
    }
  }
  PxDoc r;
  ASSERT_EQ(PX_open_file(r.doc, file.c_str()), 0);
  // Text comes back in UTF-8, as the samples are written.
  PX_set_targetencoding(r.doc, "UTF-8");
  ASSERT_EQ(PX_get_num_records(r.doc), 200);
  ASSERT_EQ(PX_get_num_fields(r.doc), 11);
  EXPECT_STREQ(PX_get_field(r.doc, 4)->px_fname, "Dinheiro");
  for (int k = 0; k < 200; ++k) {
    const auto& s = kSamples[k % 2];
    // The caller owns the returned array, each value in it and the text of alpha and BCD values.
    pxval_t** v = PX_retrieve_record(r.doc, k);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(std::string(v[0]->value.str.val, v[0]->value.str.len), s.alpha);
    EXPECT_EQ(v[1]->value.lval, s.day);
    EXPECT_EQ(v[2]->value.lval, s.s);
    EXPECT_EQ(v[3]->value.lval, s.l);
    EXPECT_EQ(v[4]->value.dval, s.money);
    EXPECT_EQ(v[5]->value.dval, s.number);
    EXPECT_EQ(v[6]->value.lval, s.logical ? 1 : 0);
    EXPECT_EQ(v[7]->value.lval, s.timeMs);
    EXPECT_EQ(v[8]->value.dval, s.ts);
    EXPECT_EQ(std::string(v[9]->value.str.val), s.bcd);
    EXPECT_EQ(v[10]->value.lval, k + 1);
    for (int i = 0; i < 11; ++i) {
      // The text goes first, as its pointer lies in the value freed next; the array goes last. A
      // Bytes field added to this table would need its data freed here too.
      if (v[i]->type == pxfAlpha || v[i]->type == pxfBCD) r.doc->free(r.doc, v[i]->value.str.val);
      r.doc->free(r.doc, v[i]);
    }
    r.doc->free(r.doc, v);
  }
}
