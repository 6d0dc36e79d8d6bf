/*
 * Turns the rows of a table into CSV text. dumpCsv hands readConsistently a callback that writes a
 * header line of field names, then walks a cursor and passes each field's Value through dumpText
 * and quoted. dumpText picks the form by the value's kind, and looks at the field itself just to
 * give the size of a Bytes field.
 */
#include "paradox/Dump.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace px {

namespace {

std::string twoDigits(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02u", v % 100);
  return b;
}

std::string dateText(int64_t day) {
  int y;
  unsigned m, d;
  civilFromParadoxDay(day, y, m, d);
  char b[32];
  // The sign is printed apart because %04d would count it as one of the four places: year -5 gives
  // "-0005" here, not "-005".
  if (y < 0) std::snprintf(b, sizeof b, "-%04d-%02u-%02u", -y, m, d);
  else std::snprintf(b, sizeof b, "%04d-%02u-%02u", y, m, d);
  return b;
}

std::string timeText(int64_t secondsOfDay) {
  return twoDigits(unsigned(secondsOfDay / 3600)) + ":" + twoDigits(unsigned(secondsOfDay / 60 % 60)) + ":" +
         twoDigits(unsigned(secondsOfDay % 60));
}

std::string numberText(double d) {
  char b[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale; 64 bytes are ample for it.
  auto r = std::to_chars(b, b + sizeof b, d);
  return std::string(b, r.ptr);
}

std::string quoted(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    if (c == '"') o += '"';
    o += c;
  }
  return o + "\"";
}

}  // namespace

std::string dumpText(const FieldDef& f, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::Text: return v.s;
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Double: return numberText(v.d);
    case Value::Kind::Bool: return v.i ? "true" : "false";
    case Value::Kind::Date: return dateText(v.i);
    case Value::Kind::Time:
      // A time outside the day cannot come from a real engine; show the stored count.
      if (v.i < 0 || v.i >= 86400000) return std::to_string(v.i);
      return timeText(v.i / 1000);
    case Value::Kind::Timestamp: {
      // Beyond about +-5 million years the day does not fit the calendar code.
      if (!std::isfinite(v.d) || std::fabs(v.d) > 1.8e20) return numberText(v.d);
      // Rounding down, not toward zero, keeps the time of day positive before day 0: -1000 ms
      // gives secs -1, day -1 and rest 86399, shown as 0000-12-30 23:59:59.
      const double secs = std::floor(v.d / 1000.0);
      const double day = std::floor(secs / 86400.0);
      const int64_t rest = int64_t(secs - day * 86400.0);
      return dateText(int64_t(day)) + " " + timeText(rest);
    }
    case Value::Kind::Bcd: return v.s;
    case Value::Kind::Bytes:
      if (f.type == FieldType::Bytes) return "<" + std::to_string(f.size) + " bytes>";
      return "<" + std::to_string(v.s.size()) + " bytes>";
  }
  return {};
}

void dumpCsv(const std::filesystem::path& file, std::ostream& out) {
  // Formed whole before it goes out: a scan that starts again (another
  // program wrote the table meanwhile) must not leave its first rows behind.
  std::string all;
  readConsistently(file, [&](const PxTable& t) {
    all.clear();
    const auto& fields = t.info().fields;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) line += ',';
      line += quoted(fields[i].name);
    }
    all += line + "\r\n";
    Cursor c = t.cursor();
    for (c.seekToFirst(); c.valid(); c.next()) {
      line.clear();
      const Record rec = c.record();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += quoted(dumpText(fields[i], rec.value(int(i))));
      }
      // With a single blank field the row would be an empty line, which many CSV readers skip; the
      // quotes keep it a row.
      if (fields.size() == 1 && line.empty()) line = "\"\"";
      all += line + "\r\n";
    }
  });
  out << all;
}

}  // namespace px
