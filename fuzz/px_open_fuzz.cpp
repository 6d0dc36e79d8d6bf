// libFuzzer target: open a table from arbitrary bytes and read every value.
// The input is the .DB file, optionally followed by the marker "PXMBFILE" and
// the bytes of its .MB blob file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "paradox/Dump.h"
#include "paradox/PxTable.h"

namespace fs = std::filesystem;

// The folder is made on the first call and kept for the whole process. The process id in its name
// keeps fuzzers running in parallel off each other's files.
static fs::path workDir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("relcp-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Replaces the previous input's bytes. The stream closes on return, so the data is in the file
// before the table is opened.
static void put(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The last marker is the one that splits. "abcPXMBFILExy" gives cut 3, "abc" as the table and
  // "xy", from offset 11, as the blob file.
  const size_t cut = in.rfind("PXMBFILE");
  const fs::path db = workDir() / "F.db";
  const fs::path mb = workDir() / "F.MB";
  std::error_code ec;
  // Without this, an input with no marker would be read with the blob file of an earlier one, and
  // a crash could not be repeated from its input alone.
  fs::remove(mb, ec);
  if (cut != std::string_view::npos) {
    put(db, in.substr(0, cut));
    put(mb, in.substr(cut + 8));
  } else {
    put(db, in);
  }
  // EngineError is the accepted answer to bad bytes. Any other exception leaves the function and
  // counts as a finding.
  try {
    // A cursor's scan first (it walks the chain itself), then record reads.
    {
      auto s = px::PxTable::open(db, px::OpenMode::ReadOnly);
      const int nf = int(s->info().fields.size());
      std::string text;
      uint32_t seen = 0;
      try {
        px::Cursor c = s->cursor();
        // The limit ends the scan even if damaged links lead the chain in a circle.
        for (c.seekToFirst(); c.valid() && ++seen <= 20000; c.next()) {
          const px::Record v = c.record();
          for (int f = 0; f < nf; ++f) {
            try {
              v.date(f);
              v.number(f);
              v.isBlank(f);
              v.text(f, text);
            } catch (const px::EngineError&) {
            }
          }
        }
      } catch (const px::EngineError&) {
      }
    }
    auto t = px::PxTable::open(db, px::OpenMode::ReadOnly);
    const auto& fields = t->info().fields;
    for (uint32_t r = 0; r < t->recordCount() && r < 20000; ++r)
      for (size_t f = 0; f < fields.size(); ++f) {
        try {
          // Fetched again for each field inside the try, so a failure skips one field and the loop
          // goes on.
          const px::Record rec = t->record(r);
          px::dumpText(fields[f], rec.value(int(f)));
          rec.text(int(f));
          rec.number(int(f));
          rec.integer(int(f));
          rec.date(int(f));
        } catch (const px::EngineError&) {
        }
      }
  } catch (const px::EngineError&) {
  }
  return 0;
}
