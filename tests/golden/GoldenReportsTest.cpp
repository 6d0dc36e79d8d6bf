// Golden files of every report code: on one small demo suite with a fixed
// today, the builder's messages, the work table it leaves (TabCPR, or DespCons
// for a chart) and the viewer's CSV of the stock layout are compared byte by
// byte with the files of tests/golden. They pin what the reports produce while
// the code under them changes.
//
// A change meant to alter the output: RELCP_UPDATE_GOLDEN=1 rewrites the files
// (scripts/update-golden.sh does it); review the diff before committing it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const kSeed = "57";
const char* const kInstalments = "320";
const char* const kToday = "15/06/2025";
const char* const kStart = "01/03/2025";
const char* const kEnd = "31/08/2025";

struct Case {
  int code;
  const char* layout;  // nullptr: a chart, whose output is DespCons
};

const Case kCases[] = {
    {1, "RelCP.rpt"},   {2, "RelCPF.rpt"},  {3, "RelCT.rpt"},    {4, "ChePreE.rpt"},
    {5, "RelCAPC.rpt"}, {6, "RelCPC.rpt"},  {7, "RelCPG.rpt"},   {8, "RelCPFG.rpt"},
    {9, "RelCPD.rpt"},  {11, "RelCPR.rpt"}, {31, nullptr},       {91, nullptr},
};

struct Output {
  int status = -1;
  QByteArray out, err;
};

Output run(const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("ZEDUZIRI_DIR");
  p.setProcessEnvironment(env);
  p.start(QString(RELCP_BIN_DIR) + "/" + program, args);
  if (!p.waitForFinished(120000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

QString entryIgnoringCase(const QString& dir, const QString& name) {
  for (const QString& e : QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    if (e.compare(name, Qt::CaseInsensitive) == 0) return dir + "/" + e;
  return dir + "/" + name;
}

bool updating() { return qEnvironmentVariableIntValue("RELCP_UPDATE_GOLDEN") != 0; }

// Compares `got` with the golden file, or writes it when updating.
void checkGolden(const QString& name, const QByteArray& got) {
  const QString file = QString(RELCP_SOURCE_DIR) + "/tests/golden/" + name;
  QFile f(file);
  if (updating()) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(got);
    return;
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString()
                                           << " is missing; scripts/update-golden.sh writes it";
  const QByteArray want = f.readAll();
  EXPECT_EQ(QString::fromUtf8(got).toStdString(), QString::fromUtf8(want).toStdString()) << "differs from " << file.toStdString();
}

// Lines after the header: a golden listing without rows would pin nothing.
int dataRows(const QByteArray& csv) {
  int lines = 0;
  for (const QByteArray& l : csv.split('\n'))
    if (!l.trimmed().isEmpty()) ++lines;
  return lines - 1;
}

class GoldenReport : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenReport, MatchesTheGoldenFiles) {
  const Case c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString suite = dir.path() + "/suite";

  const Output demo = run("relcp-suite", {"demo", suite, "--seed", kSeed, "--instalments", kInstalments, "--today", kToday});
  ASSERT_EQ(demo.status, 0) << demo.err.toStdString();

  const QString code = QString::number(c.code);
  const QString pdf = dir.path() + "/out.pdf", png = dir.path() + "/out.png";
  QStringList args{"report", "--suite", suite, "--today", kToday};
  args << (c.layout ? QStringList{"--pdf", pdf} : QStringList{"--png", png}) << code << kStart << kEnd;
  const Output report = run("relcp-suite", args);
  ASSERT_EQ(report.status, 0) << report.err.toStdString();
  const QString prefix = QString("code%1").arg(c.code, 2, 10, QChar('0'));
  checkGolden(prefix + "-messages.txt", report.err);

  const QString dados = entryIgnoringCase(suite, "DADOS");
  const Output tab = run("relcp-suite", {"dump", entryIgnoringCase(dados, "TabCPR.db")});
  ASSERT_EQ(tab.status, 0) << tab.err.toStdString();
  checkGolden(prefix + "-TabCPR.csv", tab.out);
  EXPECT_GT(dataRows(tab.out), 0) << "the golden suite gives code " << c.code << " no rows";

  if (!c.layout) {
    const Output desp = run("relcp-suite", {"dump", entryIgnoringCase(dados, "DespCons.db")});
    ASSERT_EQ(desp.status, 0) << desp.err.toStdString();
    checkGolden(prefix + "-DespCons.csv", desp.out);
    EXPECT_GT(dataRows(desp.out), 0);
    return;
  }
  const QString csv = dir.path() + "/out.csv";
  const Output viewer = run("relcp-viewer", {"--csv", csv, entryIgnoringCase(entryIgnoringCase(suite, "rpt"), c.layout),
                                          "--table", entryIgnoringCase(dados, "TabCPR.db"), "--code", code,
                                          "--start", kStart, "--end", kEnd});
  ASSERT_EQ(viewer.status, 0) << viewer.err.toStdString();
  QFile out(csv);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QByteArray listing = out.readAll();
  checkGolden(prefix + "-" + QString(c.layout).section('.', 0, 0) + ".csv", listing);
  EXPECT_GT(dataRows(listing), 0) << "the listing of code " << c.code << " has only its header";
}

INSTANTIATE_TEST_SUITE_P(EveryCode, GoldenReport, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "code" + std::to_string(i.param.code); });

}  // namespace
