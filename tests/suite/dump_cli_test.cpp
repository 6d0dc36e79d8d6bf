// relcp-suite dump, run as a user runs it: exact bytes on stdout, messages
// on stderr, exit status 0 / 1 / 2.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "os/QtFile.h"
#include "paradox/PxTable.h"

namespace {

// Each test makes its files in a temporary folder, starts the built relcp-suite as a separate
// process through suite(), and checks the status and the two streams it hands back.
struct CliRun {
  int status;
  QByteArray out, err;
};

CliRun suite(const QStringList& args) {
  QProcess p;
  p.start(QString(RELCP_BIN_DIR) + "/relcp-suite", args);
  p.waitForFinished(60000);
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

}  // namespace

TEST(DumpCommand, PrintsTheTableAndFindsItWhateverTheLetterCase) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/Parcelas.DB";
  {
    // t is destroyed at the end of this block, before the program opens the same file.
    auto t = px::PxTable::create(os::fsPath(file),
                                 {{"Descricao", px::FieldType::Alpha, 20}, {"Valor", px::FieldType::Number, 8}});
    t->append({px::Value::text("Aluguel, março"), px::Value::number(1500.5)});
    t->append({px::Value::null(), px::Value::number(0)});
  }
  // The comma inside the text forces the quotes; a null prints as nothing while a zero prints as
  // 0, so the last row is ",0".
  const QByteArray want = "Descricao,Valor\r\n\"Aluguel, março\",1500.5\r\n,0\r\n";
  // The second name differs from Parcelas.DB on disk in both stem and extension.
  for (const QString& name : {file, dir.path() + "/parcelas.db"}) {
    CliRun r = suite({"dump", name});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, want);
    EXPECT_TRUE(r.err.isEmpty());
  }
}

TEST(DumpCommand, UnreadableTableGivesItsMessageAndStatusOne) {
  QTemporaryDir dir;
  QFile bad(dir.path() + "/Ruim.db");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write(QByteArray(100, 'x'));
  bad.close();
  // Nada.db is never created, Ruim.db exists but holds only 100 x's: missing and malformed must
  // fail alike.
  for (const QString& name : {dir.path() + "/Nada.db", bad.fileName()}) {
    CliRun r = suite({"dump", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QFileInfo(name).fileName())) << r.err.toStdString();
  }
  // A missing argument is told apart from a table that fails to open, which gives 1.
  EXPECT_EQ(suite({"dump"}).status, 2);
}
