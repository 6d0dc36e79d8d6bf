#include "paradox/PxRewrite.h"

#include "os/File.h"

namespace px {

using os::File;

namespace {

std::string contents(const File& f) {
  std::string s(f.size(), '\0');
  if (!s.empty()) f.readAt(0, s.data(), s.size());
  return s;
}

}  // namespace

void rewriteTable(const std::filesystem::path& file, const std::function<bool(const TableInfo&, Records&)>& change) {
  // The records are read before the exclusive lock is taken (the reader takes
  // shared locks of its own), then the file is checked, under the lock, to be
  // the very bytes they were read from; a change in between starts again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string before = contents(File::openRead(file));
    auto t = PxTable::open(file, OpenMode::ReadOnly);
    const TableInfo info = t->info();
    // A table without a key is changed record by record, under the lock of each write.
    if (!info.keyed())
      throw EngineError(ErrorKind::NotSupported, "Tabela " + file.string() + ": só tabelas com chave são regravadas inteiras");
    // Written back, a table that does not add up would make its damage the
    // table's content (a blank record read from a block's unwritten space).
    if (t->recordCount() != info.headerRecordCount)
      throw EngineError(ErrorKind::Corrupt, "Tabela " + file.string() + ": o cabeçalho diz " +
                                                std::to_string(info.headerRecordCount) + " registros e os blocos têm " +
                                                std::to_string(t->recordCount()) + "; a tabela não é regravada");
    Records records(t->recordCount());
    for (uint32_t r = 0; r < records.size(); ++r) {
      const Record rec = t->record(r);
      records[r].reserve(info.fields.size());
      for (int i = 0; i < int(info.fields.size()); ++i) records[r].push_back(rec.value(i));
    }
    t.reset();

    File f = File::openReadWrite(file);
    File::Lock lock(f, true);
    if (!f.isAt(file) || contents(f) != before) continue;
    if (!change(info, records)) return;

    CreateOptions opt;
    opt.codePage = info.codePage;
    opt.blockSize = info.blockSize;
    opt.fileVersion = info.fileVersion;
    opt.tableName = info.tableName;
    opt.keyFieldCount = info.keyFieldCount;
    PxTable::create(file, info.fields, opt, records);
    return;
  }
  throw EngineError(ErrorKind::Locked, "Tabela " + file.string() + ": alterada por outro programa o tempo todo; tente de novo");
}

}  // namespace px
