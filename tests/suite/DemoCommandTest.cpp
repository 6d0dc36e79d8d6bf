// relcp-suite demo as a person runs it: a new or empty folder gets a suite;
// a folder that holds anything (perhaps the real suite) is refused untouched.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "helpers/SuiteTool.h"

namespace {

using testutil::fileBytes;
using testutil::ToolRun;

ToolRun demo(const QStringList& args) { return testutil::runSuiteTool("demo", args); }

}  // namespace

TEST(DemoCommand, MakesASuiteOnlyInANewOrEmptyFolder) {
  QTemporaryDir dir;
  const QString fresh = dir.filePath("nova");
  ASSERT_EQ(demo({fresh, "--instalments", "50"}).exit, 0);
  const QString empty = dir.filePath("vazia");
  ASSERT_TRUE(QDir().mkpath(empty));
  ASSERT_EQ(demo({empty, "--instalments", "50"}).exit, 0);
  EXPECT_TRUE(QFile::exists(empty + "/DADOS/TABCPR.db"));

  // The suite just made, its users and tables as they are: a second demo on
  // it, or on a folder with one stray file, names it and changes nothing.
  const QByteArray usersTable = fileBytes(fresh + "/Usuarios.DB");
  const QByteArray parcelas = fileBytes(fresh + "/DADOS/Parcelas.DB");
  ASSERT_FALSE(usersTable.isEmpty());
  const QString stray = dir.filePath("outra");
  ASSERT_TRUE(QDir().mkpath(stray));
  QFile f(stray + "/.oculto");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString aFile = dir.filePath("arquivo");
  ASSERT_TRUE(QFile::copy(fresh + "/Usuarios.DB", aFile));
  for (const QString& taken : {fresh, stray, aFile}) {
    const ToolRun s = demo({taken, "--seed", "9"});
    EXPECT_EQ(s.exit, 1) << taken.toStdString();
    EXPECT_TRUE(s.err.contains(QDir::toNativeSeparators(taken))) << s.err.toStdString();
    EXPECT_TRUE(s.err.contains("não é uma pasta vazia")) << s.err.toStdString();
  }
  EXPECT_EQ(fileBytes(fresh + "/Usuarios.DB"), usersTable);
  EXPECT_EQ(fileBytes(fresh + "/DADOS/Parcelas.DB"), parcelas);
  EXPECT_EQ(QDir(stray).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}
