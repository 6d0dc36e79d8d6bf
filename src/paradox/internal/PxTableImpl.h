// What a PxTable holds: its file, header, record codec and block chain, the
// records read ahead, a fill's lock; and the upkeep that keeps the header and
// the chain in step with the file under its writers' locks.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "os/File.h"
#include "paradox/Codepage.h"
#include "paradox/PxTable.h"
#include "paradox/SortedIndex.h"
#include "paradox/internal/BlobFile.h"
#include "paradox/internal/BlockChain.h"
#include "paradox/internal/FieldCodec.h"
#include "paradox/internal/Header.h"

namespace px {

using os::File;

struct PxTable::Impl {
  Impl(std::filesystem::path p, OpenMode m)
      : path(std::move(p)),
        mode(m),
        file(m == OpenMode::ReadOnly ? File::openRead(path) : File::openReadWrite(path)),
        blobs(path),
        chain(file, path) {
    chain.setReload([this] {
      if (!headerChanged()) return false;
      readHeader();
      return true;
    });
  }

  std::filesystem::path path;
  OpenMode mode;
  File file;
  TableInfo info;
  std::vector<uint8_t> watched;  // the header's first bytes as last read or written
  BlobFile blobs;
  RecordCodec codec;
  // The chain is walked on first need, and the table's own cursor made on
  // first read: both are caches of what the file holds.
  mutable BlockChain chain;
  mutable std::unique_ptr<Cursor> reader;
  // A fill: the exclusive lock held from beginFill() to endFill().
  std::optional<File::Lock> fill;
  int32_t fillAutoInc = 0;
  std::vector<uint8_t> fillRecord;  // a fill's record being encoded, reused row after row
  // Records read ahead (ascending numbers, their bytes in the same order),
  // good while the chain's generation is `chainGen`; `gen` counts the read
  // aheads, so that a cursor knows when its pointer into them is stale.
  struct Ahead {
    std::vector<uint32_t> recs;
    std::vector<uint8_t> bytes, more;  // the first records' bytes, then the rest's
    uint64_t chainGen = 0;
    uint64_t gen = 0;
    SortedIndex<uint32_t> index;  // of recs: held records are met out of file order
  } ahead;

  const uint8_t* heldRecord(uint32_t rec) const {
    if (ahead.recs.empty() || ahead.chainGen != chain.generation()) return nullptr;
    const size_t i = ahead.index.lowerBound(ahead.recs, rec);
    if (i == ahead.recs.size() || ahead.recs[i] != rec) return nullptr;
    const size_t at = i * info.recordSize;
    return at < ahead.bytes.size() ? ahead.bytes.data() + at : ahead.more.data() + (at - ahead.bytes.size());
  }

  void readHeader() {
    const uint64_t size = file.size();
    info = header::read(file, path, size, watched);
    codec = RecordCodec(info, Codepage::get(info.codePage), path, &blobs);
    chain.reset(info, size);
    autoIncField = std::any_of(info.fields.begin(), info.fields.end(),
                               [](const FieldDef& f) { return f.type == FieldType::AutoInc; });
  }
  // The table numbers its records itself: they are appended through values.
  bool autoIncField = false;

  bool headerChanged() const {
    uint8_t now[header::kWatchedBytes] = {};
    const size_t n = std::min<size_t>(watched.size(), sizeof now);
    if (!file.readAtMost(0, now, n)) return true;
    return std::memcmp(now, watched.data(), n) != 0;
  }

  void requireWritable() const {
    if (mode != OpenMode::ReadWrite) tableError(ErrorKind::State, path, "a tabela foi aberta só para leitura");
    if (info.keyed())
      tableError(ErrorKind::NotSupported, path,
                 "a tabela tem chave primária; este programa não grava em tabelas com chave");
  }

  // Under the exclusive lock: take in another writer's changes and make sure
  // the chain is known (walked here, never through a shared lock).
  void catchUp() {
    if (headerChanged()) {
      readHeader();
      requireWritable();
      chain.walk();
    }
    if (!chain.walked()) chain.walk();
  }

  // The fill's pending records reach the file, then the counts.
  void flushFill() {
    if (chain.flush()) writeCounts(fillAutoInc);
  }

  // One write of the counters, in the header's first sector.
  void writeCounts(int32_t autoInc) {
    const header::Counts c = chain.counts();
    uint8_t bytes[header::kCountsSize];
    header::encodeCounts(c, bytes);
    chain.writeAt(header::kCountsOffset, bytes, sizeof bytes);
    std::memcpy(&watched[header::kCountsOffset], bytes, sizeof bytes);
    info.headerRecordCount = c.records;
    info.usedBlocks = c.usedBlocks;
    info.fileBlocks = c.fileBlocks;
    info.firstBlock = c.firstBlock;
    info.lastBlock = c.lastBlock;
    if (autoInc != info.autoIncrement) {
      uint8_t a[4];
      codec::put32(a, uint32_t(autoInc));
      chain.writeAt(header::kAutoIncOffset, a, 4);
      std::memcpy(&watched[header::kAutoIncOffset], a, 4);
      info.autoIncrement = autoInc;
    }
  }
};

}  // namespace px
