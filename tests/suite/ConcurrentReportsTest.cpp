// Four relcp-suite report processes on one suite at once: each one's PDF is
// the PDF of the same report run alone, or the run was refused with the
// message; the work table dumps cleanly afterwards.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "store/WorkTableClaim.h"

namespace {

const QString kTool = QString(RELCP_BIN_DIR) + "/relcp-suite";

std::unique_ptr<QProcess> start(const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("ZEDUZIRI_DIR");
  p->setProcessEnvironment(env);
  p->start(kTool, args);
  return p;
}

struct Done {
  int exit;
  QString out, err;
};

Done finish(QProcess& p, const QByteArray& errSoFar = {}) {
  EXPECT_TRUE(p.waitForFinished(120000)) << p.arguments().join(' ').toStdString();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(errSoFar + p.readAllStandardError())};
}

Done run(const QStringList& args) { return finish(*start(args)); }

// The PDF's text, page by page; the time it was printed is not the report's.
QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", pdf, "-"});
  if (!p.waitForFinished(30000)) return {};
  static const QRegularExpression printed(QStringLiteral("Impresso em \\S+ às \\d\\d:\\d\\d"));
  return QString::fromUtf8(p.readAllStandardOutput()).replace(printed, QStringLiteral("Impresso em -"));
}

}  // namespace

TEST(ConcurrentReports, FourRunsOnOneSuiteEachGetTheirOwnReportOrAreRefused) {
  QTemporaryDir dir;
  const QString suite = dir.filePath("suite");
  ASSERT_EQ(run({"demo", suite, "--today", "16/12/2026"}).exit, 0);
  const QString tabCpr = suite + "/DADOS/TABCPR.db";
  const QStringList codes = {"1", "2", "3", "4"};
  auto reportArgs = [&](const QString& code, const QString& pdf) {
    return QStringList{"report", "--suite", suite, "--today", "16/12/2026", "--pdf", pdf, code, "01/01/2026", "31/12/2026"};
  };

  // Each report alone: its PDF and the work table it leaves.
  QStringList aloneText, aloneDump;
  for (const QString& code : codes) {
    const QString pdf = dir.filePath("so-" + code + ".pdf");
    const Done d = run(reportArgs(code, pdf));
    ASSERT_EQ(d.exit, 0) << d.err.toStdString();
    aloneText << pdfText(pdf);
    ASSERT_FALSE(aloneText.back().isEmpty());
    const Done dump = run({"dump", tabCpr});
    ASSERT_EQ(dump.exit, 0) << dump.err.toStdString();
    aloneDump << dump.out;
  }
  for (int i = 1; i < codes.size(); ++i) ASSERT_NE(aloneText[i], aloneText[0]) << "the reports must differ";

  // All four start while the work table is held here, and it is let go once
  // each of them says it waits: then they meet.
  store::WorkTableClaim held = store::WorkTableClaim::take(tabCpr, 0);
  std::vector<std::unique_ptr<QProcess>> procs;
  for (const QString& code : codes) procs.push_back(start(reportArgs(code, dir.filePath("junto-" + code + ".pdf"))));
  std::vector<QByteArray> err(procs.size());
  auto allWaiting = [&] {
    for (size_t i = 0; i < procs.size(); ++i) {
      procs[i]->waitForReadyRead(20);
      err[i] += procs[i]->readAllStandardError();
    }
    const bool oneGaveUp = std::any_of(procs.begin(), procs.end(), [](const auto& p) { return p->state() == QProcess::NotRunning; });
    return oneGaveUp || std::all_of(err.begin(), err.end(), [](const QByteArray& e) { return e.contains("Aguardando"); });
  };
  for (int i = 0; i < 1500 && !allWaiting(); ++i) {
  }
  held.release();

  int good = 0;
  for (int i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE("code " + codes[i].toStdString());
    const Done d = finish(*procs[i], err[i]);
    EXPECT_TRUE(d.err.contains("Aguardando")) << d.err.toStdString();  // each one waited and said so
    const QString pdf = dir.filePath("junto-" + codes[i] + ".pdf");
    if (d.exit == 0) {
      ++good;
      EXPECT_EQ(pdfText(pdf), aloneText[i]);
    } else {
      EXPECT_EQ(d.exit, 1);
      EXPECT_TRUE(d.err.contains("em uso por outro relatório")) << d.err.toStdString();
      EXPECT_FALSE(QFile::exists(pdf));
    }
  }
  EXPECT_GE(good, 1);
  std::cout << good << " of " << codes.size() << " runs made their report, the others were refused\n";

  const Done dump = run({"dump", tabCpr});
  EXPECT_EQ(dump.exit, 0) << dump.err.toStdString();
  EXPECT_TRUE(aloneDump.contains(dump.out)) << "TabCPR holds no single run's rows";
}
