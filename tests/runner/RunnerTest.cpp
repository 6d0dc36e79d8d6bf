#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "runner/Protocol.h"
#include "runner/Report.h"
#include "reports/StockLayouts.h"
#include "helpers/TabCprFixture.h"
#include "runner/ViewerLauncher.h"
#include "helpers/ErrorOf.h"
#include "helpers/Wait.h"

namespace runner {
namespace {

class RecordingLauncher : public ReportLauncher {
 public:
  bool launch(const RunRequest& req) override {
    requests.push_back(req);
    return answer;
  }
  std::vector<RunRequest> requests;
  bool answer = true;
};

// A suite-like folder: rpt with the stock layouts, DADOS with a work table.
class SuiteDir : public testutil::SuiteFolderTest {
 protected:
  RunRequest request(const QString& layout = "RelCP.rpt") const {
    RunRequest r;
    r.layoutPath = QDir(rpt_).filePath(layout);
    r.tablePath = table_;
    r.reportCode = 1;
    r.periodStart = testutil::dayNumber(2026, 3, 1);
    r.periodEnd = testutil::dayNumber(2026, 3, 31);
    return r;
  }
};

using ReportRun = SuiteDir;

TEST_F(ReportRun, FormsTheLayoutPathAndHandsOverTheContext) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"RelCP.rpt", "RelCP.rpt"}, {"RelCPG", "RelCPG.rpt"}, {"relcpfg", "RelCPFG.rpt"}, {"CHEPREE.RPT", "ChePreE.rpt"}};
  for (const Case& c : cases) {
    RecordingLauncher l;
    TReport r(&l);
    r.ReportDir = rpt_;
    r.Run(c.name, {.tablePath = table_, .reportCode = 7, .periodStart = 46082, .periodEnd = 46112});
    ASSERT_EQ(l.requests.size(), 1u) << c.name;
    EXPECT_EQ(l.requests[0].layoutPath, QDir(rpt_).filePath(c.file)) << c.name;
    EXPECT_EQ(l.requests[0].tablePath, table_);
    EXPECT_EQ(l.requests[0].reportCode, 7);
    EXPECT_EQ(l.requests[0].periodStart, 46082);
    EXPECT_EQ(l.requests[0].periodEnd, 46112);
  }
}

TEST_F(ReportRun, MissingLayoutIsAnErrorNamingTheFile) {
  RecordingLauncher l;
  TReport r(&l);
  r.ReportDir = rpt_;
  const std::string msg = errorOf([&] { r.Run("RelXYZ", {}); });
  EXPECT_NE(msg.find("RelXYZ.rpt"), std::string::npos) << msg;
  EXPECT_TRUE(l.requests.empty());
  // A name with a dot is taken as it is: "RelCP.txt" is not RelCP.rpt.
  EXPECT_NE(errorOf([&] { r.Run("RelCP.txt", {}); }).find("RelCP.txt"), std::string::npos);
  EXPECT_TRUE(l.requests.empty());
}

TEST_F(ReportRun, BusyViewerMeansNothingHappens) {
  RecordingLauncher l;
  l.answer = false;
  TReport r(&l);
  r.ReportDir = rpt_;
  EXPECT_NO_THROW(r.Run("RelCP.rpt", {}));
  EXPECT_EQ(l.requests.size(), 1u);
}

// Against the real relcp-viewer, offscreen, on a server name of this test only.
class ViewerProcess : public SuiteDir {
 protected:
  void SetUp() override {
    SuiteDir::SetUp();
    static int n = 0;
    server_ = QStringLiteral("relcp-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
    program_ = QStringLiteral(RELCP_BIN_DIR "/relcp-viewer");
    if (!QFileInfo(program_).isExecutable()) GTEST_SKIP() << "relcp-viewer not built";
  }
  void TearDown() override { qunsetenv("RELCP_VIEWER_BUSY_MS"); }

  // Sends one raw line to whatever listens on the name; "" when nobody does.
  QByteArray send(const QByteArray& line) {
    QLocalSocket s;
    s.connectToServer(proto::channelName(server_, nullptr).value_or(server_));
    if (!s.waitForConnected(1000)) return {};
    s.write(line);
    s.waitForBytesWritten(1000);
    // Until a whole line came, or the viewer hung up (a closing viewer takes
    // the line and answers nothing).
    while (!s.canReadLine())
      if (!s.waitForReadyRead(5000)) break;
    return s.readLine();
  }
  bool viewerAnswers() { return send(proto::encode({proto::Type::Ping, {}, {}})).contains("\"ok\""); }

  QString server_, program_;
};

TEST_F(ViewerProcess, StartsReusesAndClosesTheViewerItStarted) {
  {
    ViewerLauncher launcher(server_, program_);
    EXPECT_FALSE(viewerAnswers());
    EXPECT_TRUE(launcher.launch(request()));
    EXPECT_TRUE(launcher.startedViewer());
    EXPECT_TRUE(viewerAnswers());
    // Only this user may talk to it.
    const QFileInfo socketFile(proto::channelName(server_, nullptr).value_or(QString()));
    ASSERT_TRUE(socketFile.exists());
    EXPECT_EQ(QFileInfo(socketFile.path()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::Permissions());
    EXPECT_FALSE(socketFile.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
    // Same viewer for the next request.
    EXPECT_TRUE(launcher.launch(request("RelCPG.rpt")));
    {
      // Another module finds the open viewer and leaves it open at its end.
      ViewerLauncher other(server_, program_);
      EXPECT_TRUE(other.launch(request("RelCT.rpt")));
      EXPECT_FALSE(other.startedViewer());
    }
    EXPECT_TRUE(viewerAnswers());
    EXPECT_TRUE(launcher.startedViewer());
  }
  EXPECT_FALSE(viewerAnswers());  // closed with the launcher that started it
}

TEST_F(ViewerProcess, BusyViewerIsLeftAlone) {
  qputenv("RELCP_VIEWER_BUSY_MS", "1500");
  ViewerLauncher launcher(server_, program_);
  ASSERT_TRUE(launcher.launch(request()));
  QElapsedTimer busy;
  busy.start();
  EXPECT_FALSE(launcher.launch(request("RelCPG.rpt")));  // still busy after the first
  // Refused until the viewer's busy time is over, then taken.
  ASSERT_TRUE(testutil::waitUntil([&] { return launcher.launch(request("RelCPG.rpt")); }, 20000, 100));
  EXPECT_GE(busy.elapsed(), 1000);
}

TEST_F(ViewerProcess, ViewerErrorsReachTheCaller) {
  ViewerLauncher launcher(server_, program_);
  QFile bad(QDir(rpt_).filePath("Quebrado.rpt"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{\n \"title\": \"x\",\n \"columns\": [\n");
  bad.close();
  std::string msg = errorOf([&] { launcher.launch(request("Quebrado.rpt")); });
  EXPECT_NE(msg.find("Quebrado.rpt"), std::string::npos) << msg;
  EXPECT_NE(msg.find("linha 4"), std::string::npos) << msg;

  RunRequest noTable = request();
  noTable.tablePath = dir_.filePath("DADOS/SUMIU.db");
  msg = errorOf([&] { launcher.launch(noTable); });
  EXPECT_NE(msg.find("SUMIU.db"), std::string::npos) << msg;
  // The viewer survives both and takes the next request.
  EXPECT_TRUE(launcher.launch(request()));
}

TEST_F(ViewerProcess, RefusesGarbageAndKeepsServing) {
  ViewerLauncher launcher(server_, program_);
  ASSERT_TRUE(launcher.launch(request()));
  for (const char* line : {"hello\n", "{\"v\":9,\"type\":\"ping\"}\n", "{\"v\":1,\"type\":\"format c:\"}\n"}) {
    const QByteArray reply = send(line);
    EXPECT_TRUE(reply.contains("\"error\"")) << line << " -> " << reply.constData();
  }
  EXPECT_TRUE(viewerAnswers());
}

TEST_F(ViewerProcess, MissingOrBrokenProgramIsNamed) {
  const QString missing = dir_.filePath("bin/relcp-viewer");
  ViewerLauncher a(server_, missing);
  std::string msg = errorOf([&] { a.launch(request()); });
  EXPECT_NE(msg.find(missing.toStdString()), std::string::npos) << msg;

  // A program that starts but never listens.
  const QString fake = dir_.filePath("falso-viewer");
  QFile f(fake);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nexit 3\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ViewerLauncher b(server_, fake);
  msg = errorOf([&] { b.launch(request()); });
  EXPECT_NE(msg.find(fake.toStdString()), std::string::npos) << msg;
}

TEST_F(ViewerProcess, SecondRequestWhileWaitingIsRefused) {
  ViewerLauncher launcher(server_, program_);
  int inner = -1;
  // Fires inside the launcher's wait for the viewer to come up.
  QTimer::singleShot(0, [&] { inner = launcher.launch(request("RelCPG.rpt")) ? 1 : 0; });
  EXPECT_TRUE(launcher.launch(request()));
  EXPECT_EQ(inner, 0);
}

TEST_F(ViewerProcess, StartsAgainAfterTheUserClosedIt) {
  ViewerLauncher launcher(server_, program_);
  ASSERT_TRUE(launcher.launch(request()));
  EXPECT_TRUE(send(proto::encode({proto::Type::Quit, {}, {}})).contains("\"ok\""));
  ASSERT_TRUE(testutil::waitUntil([&] { return !viewerAnswers(); }, 10000, 50));
  EXPECT_TRUE(launcher.launch(request("RelCPG.rpt")));
  EXPECT_TRUE(viewerAnswers());
}

}  // namespace
}  // namespace runner
