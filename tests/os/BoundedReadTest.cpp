// Reading a whole small file: the size cap holds to the byte, whatever
// stat says, and nothing but a regular file is read.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/BoundedRead.h"

namespace {

struct Read {
  std::optional<QByteArray> bytes;
  QString why;
  bool missing = false;
};

Read readBounded(const QString& path, qint64 limit, bool cutAtLimit = false) {
  Read r;
  r.bytes = os::readFileBounded(path, limit, &r.why, &r.missing, cutAtLimit);
  return r;
}

}  // namespace

TEST(BoundedRead, TheLimitHoldsToTheByte) {
  QTemporaryDir dir;
  const QString file = dir.filePath("layout.rpt");
  const QByteArray content(100, 'x');
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();

  struct Case {
    const char* what;
    qint64 limit;
    bool cut;
    std::optional<QByteArray> expected;
  };
  const Case cases[] = {
      {"exactly at the limit", 100, false, content},
      {"one byte over", 99, false, std::nullopt},
      {"over, cut at the limit", 99, true, content.left(99)},
      {"well under", 1000, false, content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = readBounded(file, c.limit, c.cut);
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_FALSE(r.missing);
    if (!c.expected) {
      EXPECT_TRUE(r.why.contains("grande demais")) << r.why.toStdString();
    }
  }
}

TEST(BoundedRead, OnlyARegularFileIsRead) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  const Read missing = readBounded(dir.filePath("nada.rpt"), 100);
  EXPECT_FALSE(missing.bytes);
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.why.isEmpty());

  const Read folder = readBounded(dir.path(), 100);
  EXPECT_FALSE(folder.bytes);
  EXPECT_FALSE(folder.missing);
  EXPECT_EQ(folder.why, "é uma pasta");

  // A pipe with no writer must answer at once, not hold the program.
  auto pending = std::async(std::launch::async, [&] { return readBounded(fifo, 100); });
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const Read pipe = pending.get();
  EXPECT_FALSE(pipe.bytes);
  EXPECT_FALSE(pipe.missing);
  EXPECT_TRUE(pipe.why.contains("não é um arquivo comum")) << pipe.why.toStdString();
}

// A file whose size stat does not tell (the system's own files, a file
// growing while it is read): the cap holds on what is read, not on stat.
TEST(BoundedRead, AFileLargerThanItsStatIsStillCapped) {
  const QString status = "/proc/self/status";
  if (!QFileInfo(status).isFile() || QFileInfo(status).size() != 0) GTEST_SKIP() << "no /proc with sizes of 0";

  const Read whole = readBounded(status, 1024 * 1024);
  ASSERT_TRUE(whole.bytes) << whole.why.toStdString();
  EXPECT_TRUE(whole.bytes->startsWith("Name:"));
  ASSERT_GT(whole.bytes->size(), 64);

  const Read over = readBounded(status, 64);
  EXPECT_FALSE(over.bytes);
  EXPECT_TRUE(over.why.contains("grande demais")) << over.why.toStdString();

  const Read cut = readBounded(status, 64, true);
  ASSERT_TRUE(cut.bytes);
  EXPECT_EQ(*cut.bytes, whole.bytes->left(64));
}
