// The writers of the suite's own files: never through a link, never held by
// a pipe, the old file's mode kept, killed writers' leftovers removed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "helpers/FileLimit.h"
#include "os/File.h"
#include "os/QtFile.h"

namespace {

// A temporary folder of its own for each test or case, removed with its contents when the object
// goes out of scope, so nothing one case writes is seen by the next.
struct Folder {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  // Empties an existing file first. The QFile closes when put returns, so the bytes have reached
  // the file before a writer under test opens the same name.
  void put(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that can't be opened reads as "<ausente>", which keeps a missing file apart from an
  // empty one. The open follows links.
  QByteArray read(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
  }
};

// A writer of a suite file: false with the reason in `why`.
using Writer = std::function<bool(const QString& path, QString* why)>;

// Puts writers with different ways of reporting failure behind one signature, so the same cases
// run on each. The table writer throws FileError, which is turned here into false and a reason.
const std::vector<std::pair<const char*, Writer>>& writers() {
  static const std::vector<std::pair<const char*, Writer>> all = {
      {"arquivo inteiro", [](const QString& p, QString* e) { return os::writeSuiteFile(p, "novo", e); }},
      {"acréscimo", [](const QString& p, QString* e) { return os::appendToSuiteFile(p, "novo", e); }},
      {"tabela inteira",
       [](const QString& p, QString* e) {
         try {
           os::File::writeWholeFile(os::fsPath(p), {{"novo", 4}});
           return true;
         } catch (const os::FileError& err) {
           *e = QString::fromUtf8(err.what());
           return false;
         }
       }},
  };
  return all;
}

}  // namespace

TEST(SuiteFile, WhatStandsInTheFilesPlaceIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(Folder&)> make;  // puts something at "ALVO"
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"link para um arquivo",
       [](Folder& f) {
         f.put("outro.txt", "segredo");
         QFile::link(f.path("outro.txt"), f.path("ALVO"));
       },
       "link simbólico"},
      {"link para lugar nenhum", [](Folder& f) { QFile::link(f.path("outro.txt"), f.path("ALVO")); }, "link simbólico"},
      {"link para /dev/zero", [](Folder& f) { QFile::link("/dev/zero", f.path("ALVO")); }, "link simbólico"},
      {"FIFO sem leitor", [](Folder& f) { ASSERT_EQ(mkfifo(QFile::encodeName(f.path("ALVO")).constData(), 0600), 0); },
       "não é um arquivo comum"},
      {"pasta", [](Folder& f) { QDir().mkdir(f.path("ALVO")); }, "é uma pasta"},
  };
  for (const auto& [writerName, write] : writers())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writerName) + " / " + c.what);
      Folder f;
      c.make(f);
      const QFileInfo before(f.path("ALVO"));
      QString why;
      // A pipe must answer at once: run it aside and give up waiting after a while.
      auto done = std::async(std::launch::async, [&] { return write(f.path("ALVO"), &why); });
      ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the write waits on the pipe";
      // get() also orders the threads: once it returns, the writer has finished and `why` can be
      // read.
      EXPECT_FALSE(done.get());
      EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
      const QFileInfo after(f.path("ALVO"));
      EXPECT_EQ(after.isSymLink(), before.isSymLink());
      EXPECT_EQ(after.isDir(), before.isDir());
      // For a link whose target existed, the target must still read "segredo". For the dangling
      // link, a writer that followed it would create outro.txt: exists() would then be true and
      // the expected text "segredo", but the file would hold "novo", so the check fails. In the
      // remaining cases the file must be absent.
      EXPECT_EQ(f.read("outro.txt"), before.isSymLink() && QFileInfo::exists(f.path("outro.txt")) ? "segredo" : "<ausente>");
      EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(".tmp").size(), 0);
    }
}

TEST(SuiteFile, AReplacedFileKeepsItsModeAndANewOneIsPlain) {
  Folder f;
  f.put("Usuarios.DB", "velho");
  ::chmod(QFile::encodeName(f.path("Usuarios.DB")).constData(), 0600);
  QString why;
  ASSERT_TRUE(os::writeSuiteFile(f.path("Usuarios.DB"), "novo", &why)) << why.toStdString();
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(f.path("Usuarios.DB")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(f.read("Usuarios.DB"), "novo");

  ::chmod(QFile::encodeName(f.path("Usuarios.DB")).constData(), 0640);
  // The second mode, 0640, goes through the table writer: a fixed mode could match one of the two
  // checks but not both.
  os::File::writeWholeFile(os::fsPath(f.path("Usuarios.DB")), {{"tabela", 6}});
  ASSERT_EQ(::stat(QFile::encodeName(f.path("Usuarios.DB")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Appending grows the file itself, and makes it when missing.
  ASSERT_TRUE(os::appendToSuiteFile(f.path("LOG.TXT"), "um\r\n", &why));
  ASSERT_TRUE(os::appendToSuiteFile(f.path("LOG.TXT"), "dois\r\n", &why));
  EXPECT_EQ(f.read("LOG.TXT"), "um\r\ndois\r\n");
}

TEST(SuiteFile, OnlyStaleTemporaryFilesOfOurOwnAreRemoved) {
  Folder f;
  // Moves a file's access and modification times back by `seconds`. lutimes acts on a link itself,
  // where utimes would change the link's target, so the link below gets old while segredo keeps
  // its time.
  auto age = [&](const QString& name, int seconds) {
    struct timeval tv[2];
    ::gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec -= seconds;
    tv[1] = tv[0];
    ::lutimes(QFile::encodeName(f.path(name)).constData(), tv);
  };
  f.put("Usuarios.DB", "velho");
  f.put("Usuarios.DB.tmp123456", "morto");  // a killed writer's, old
  age("Usuarios.DB.tmp123456", 3600);
  f.put("Usuarios.DB.tmp654321", "vivo");  // a writer at work now
  f.put("Usuarios.DB.tmpABC", "alheio");   // not a name we give
  age("Usuarios.DB.tmpABC", 3600);
  f.put("Outro.DB.tmp111111", "outro");  // another file's
  age("Outro.DB.tmp111111", 3600);
  f.put("segredo", "s");
  QFile::link(f.path("segredo"), f.path("Usuarios.DB.tmp222222"));  // a link is never followed or removed
  age("Usuarios.DB.tmp222222", 3600);

  QString why;
  ASSERT_TRUE(os::writeSuiteFile(f.path("Usuarios.DB"), "novo", &why)) << why.toStdString();
  // Of the seven names made above only Usuarios.DB.tmp123456 may go: it alone combines this file's
  // name, a numeric suffix, an old time and being a regular file. Comparing the whole sorted list
  // also catches a temporary left by this write.
  const QStringList left = QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  EXPECT_EQ(left, QStringList({"Outro.DB.tmp111111", "Usuarios.DB", "Usuarios.DB.tmp222222", "Usuarios.DB.tmp654321",
                               "Usuarios.DB.tmpABC", "segredo"}));
  EXPECT_EQ(f.read("segredo"), "s");

  // An old file still held by its writer (a lock) stays too.
  age("Usuarios.DB.tmp654321", 3600);
  // The file's time is now as old as that of the one removed earlier, so the lock alone keeps it
  // through the next write.
  os::File held = os::File::openReadWrite(os::fsPath(f.path("Usuarios.DB.tmp654321")));
  ASSERT_TRUE(held.tryLockExclusive());
  ASSERT_TRUE(os::writeSuiteFile(f.path("Usuarios.DB"), "novo", &why));
  EXPECT_TRUE(QFileInfo::exists(f.path("Usuarios.DB.tmp654321")));
  // Assigning an empty File lets go of the held one and its lock, so the next write finds the same
  // old file free and removes it.
  held = os::File();
  ASSERT_TRUE(os::writeSuiteFile(f.path("Usuarios.DB"), "novo", &why));
  EXPECT_FALSE(QFileInfo::exists(f.path("Usuarios.DB.tmp654321")));
}

// A write cut short (a full disk) fails as a whole: the old file stays as it
// was and no temporary file is left beside it.
TEST(SuiteFile, AFailedWholeWriteLeavesTheOldFileAndNoTemporary) {
  std::vector<std::pair<const char*, Writer>> all;
  const QByteArray large(64 * 1024, 'n');
  all.push_back({"arquivo inteiro", [&](const QString& p, QString* e) { return os::writeSuiteFile(p, large, e); }});
  all.push_back({"arquivo do usuário", [&](const QString& p, QString* e) { return os::writeWholeFile(p, large, e); }});
  all.push_back({"tabela inteira", [&](const QString& p, QString* e) {
                   // This form reports failure by its return value instead of throwing: an engaged
                   // result carries the reason, an empty one means success.
                   const auto failed = os::File::tryWriteWholeFile(os::fsPath(p), {{large.constData(), size_t(large.size())}});
                   if (failed) *e = QString::fromStdString(failed->reason);
                   return !failed;
                 }});
  for (const auto& [what, write] : all) {
    SCOPED_TRACE(what);
    Folder f;
    f.put("Usuarios.DB", "velho");
    QString why;
    bool ok;
    {
      // 64 KiB against a limit of 4096 bytes stops the write partway. The braces end the limit
      // before the checks, and before the second write, which needs room for all 65536 bytes.
      const FileLimit disk(4096);
      ok = write(f.path("Usuarios.DB"), &why);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(f.read("Usuarios.DB"), "velho");
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"Usuarios.DB"}));

    // And the same write, with room, replaces it.
    ASSERT_TRUE(write(f.path("Usuarios.DB"), &why)) << why.toStdString();
    EXPECT_EQ(f.read("Usuarios.DB"), large);
  }
}
