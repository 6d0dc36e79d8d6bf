/*
 * Checks how os::CommandLine turns an argument list into options, positional arguments, a suite
 * folder and error texts. Each test declares the same options through reportOptions before calling
 * parse, then reads the outcome back from the same object; after a failed parse, error() holds the
 * message. The folder test also depends on an environment variable, which it sets and removes
 * itself.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "os/CommandLine.h"

namespace {

void reportOptions(os::CommandLine& cl) {
  cl.addSuite();
  cl.add("today", "DATA");
  cl.add("bypass");
}

}  // namespace

TEST(CommandLine, SuiteFolderSetting) {
  qputenv("ZEDUZIRI_DIR", "/srv/zed");
  const struct {
    QStringList args;
    QString dir;
  } cases[] = {
      {{"--suite", "/tmp/x"}, "/tmp/x"},
      {{"--suite=/tmp/y"}, "/tmp/y"},
      {{}, "/srv/zed"},
  };
  for (const auto& c : cases) {
    os::CommandLine cl;
    reportOptions(cl);
    ASSERT_TRUE(cl.parse(c.args)) << qPrintable(cl.error());
    EXPECT_EQ(cl.suiteDir(), c.dir) << qPrintable(c.args.join(' '));
  }
  // With neither --suite nor the variable, the folder is zeduziri under the home directory, so the
  // variable must be gone before this last parser is used.
  qunsetenv("ZEDUZIRI_DIR");
  os::CommandLine cl;
    reportOptions(cl);
  ASSERT_TRUE(cl.parse({}));
  EXPECT_EQ(cl.suiteDir(), QDir::homePath() + "/zeduziri");
}

TEST(CommandLine, ErrorsInTheProgramsWords) {
  const struct {
    QStringList args;
    QString error;
  } cases[] = {
      {{"--nada"}, "opção desconhecida: --nada"},
      {{"31", "--x", "1"}, "opção desconhecida: --x"},
      {{"31", "--today"}, "falta o valor de --today"},
      {{"--suite"}, "falta o valor de --suite"},
  };
  for (const auto& c : cases) {
    os::CommandLine cl;
    reportOptions(cl);
    EXPECT_FALSE(cl.parse(c.args)) << qPrintable(c.args.join(' '));
    EXPECT_EQ(cl.error(), c.error);
  }
}

TEST(CommandLine, OptionsAnywhereAmongThePositionalOnes) {
  os::CommandLine cl;
    reportOptions(cl);
  ASSERT_TRUE(cl.parse({"31", "--today", "16/12/2026", "01/08/25", "--bypass", "31/08/25"})) << qPrintable(cl.error());
  EXPECT_EQ(cl.positional(), (QStringList{"31", "01/08/25", "31/08/25"}));
  EXPECT_EQ(cl.value("today"), "16/12/2026");
  EXPECT_TRUE(cl.isSet("bypass"));
}
