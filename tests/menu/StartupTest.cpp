/*
 * Runs the program's start steps with hooks that only note their names, so the order and the
 * effect of a failure can be checked without a real companion, session or heartbeat. runSteps goes
 * through alias, companion, idle limit and session check; then a marker file in the suite folder
 * or an accepted hand-over gives Menu and a heartbeat write, otherwise Login. A hook that throws
 * during start has its text put in sink.errors. shutDown restarts the companion if one was found.
 */
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

#include "menu/Startup.h"
#include "helpers/RecordingSink.h"

namespace {

struct StartupFixture : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Hooks that record the steps they run; `failingStep` names a step that throws.
  menu::StartupHooks hooks(const QString& failingStep = {}, bool acceptOne = false, bool companion = false) {
    // The name is recorded before the throw, so a failing step still shows in steps. The hooks
    // copy this lambda, since they are called after hooks has returned.
    auto step = [this, failingStep](const QString& name) {
      steps << name;
      if (name == failingStep) throw std::runtime_error(("Erro em " + name).toStdString());
    };
    menu::StartupHooks h;
    h.setUpAlias = [=] { step("alias"); };
    h.lookForCompanion = [=] { step("companheiro"); return companion; };
    h.readIdleLimit = [=] { step("limite"); return 12; };
    // The limit goes into the step's name, so "sessao 12" proves that the 12 from readIdleLimit
    // reached the check.
    h.checkSession = [=](int limit) { step(QString("sessao %1").arg(limit)); return acceptOne; };
    h.writeHeartbeat = [=] { step("ultativ"); };
    h.restartCompanion = [=] { step("reinicia"); };
    return h;
  }

  // An empty file is enough: the tests rely on its presence alone.
  void createMarker(const QString& name = "SaltaRelF.db") {
    QFile f(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  QTemporaryDir dir;
  QStringList steps;
  testutil::RecordingSink sink;
};

}  // namespace

TEST_F(StartupFixture, WithoutMarkerOrHandOverTheLoginCoversTheMenu) {
  store::Engine engine(dir.path());
  menu::Startup s(engine, sink, hooks());
  EXPECT_EQ(s.runSteps(), menu::Startup::StartState::Login);
  // No "ultativ" here: the heartbeat waits until the menu is ready.
  EXPECT_EQ(steps, (QStringList{"alias", "companheiro", "limite", "sessao 12"}));
  EXPECT_FALSE(s.movePeriodPanel());
  EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(StartupFixture, MarkerOrAcceptedHandOverMakesTheMenuReady) {
  for (bool marker : {true, false}) {
    SCOPED_TRACE(marker);
    // A folder for each pass, so the marker of the first cannot decide the second, where only the
    // accepted hand-over counts.
    QTemporaryDir d;
    if (marker) {
      QFile f(QDir(d.path()).filePath("saltarelf.DB"));  // names match whatever their case
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    store::Engine engine(d.path());
    steps.clear();
    menu::Startup s(engine, sink, hooks({}, /*acceptOne=*/!marker));
    EXPECT_EQ(s.runSteps(), menu::Startup::StartState::Menu);
    // The hand-over check runs in full even with the marker.
    EXPECT_EQ(steps, (QStringList{"alias", "companheiro", "limite", "sessao 12", "ultativ"}));
    EXPECT_TRUE(s.movePeriodPanel());
  }
}

TEST_F(StartupFixture, RunsOnceWhateverTheActivations) {
  createMarker();
  store::Engine engine(dir.path());
  menu::Startup s(engine, sink, hooks());
  s.runSteps();
  s.runSteps();
  s.runSteps();
  EXPECT_EQ(steps.count("alias"), 1);
  EXPECT_EQ(steps.count("ultativ"), 1);
}

TEST_F(StartupFixture, AFailingStepIsShownAndCountsAsNotAccepted) {
  // A failure ends the steps up to the hand-over check; the hand-over is not accepted.
  struct Case {
    const char* failingStep;
    QStringList ran;
  };
  const Case cases[] = {
      {"alias", {"alias"}},
      {"companheiro", {"alias", "companheiro"}},
      {"limite", {"alias", "companheiro", "limite"}},
      {"sessao 12", {"alias", "companheiro", "limite", "sessao 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingStep);
    steps.clear();
    sink.errors.clear();
    store::Engine engine(dir.path());
    // The hand-over would be accepted, so Login shows that a failure at any of the four steps
    // overrules it.
    menu::Startup s(engine, sink, hooks(c.failingStep, /*acceptOne=*/true));
    EXPECT_EQ(s.runSteps(), menu::Startup::StartState::Login);
    EXPECT_EQ(steps, c.ran);
    EXPECT_EQ(sink.errors, QStringList{QString("Erro em ") + c.failingStep});
  }
  // With the marker the menu is ready all the same.
  createMarker();
  steps.clear();
  store::Engine engine(dir.path());
  menu::Startup s(engine, sink, hooks("alias"));
  EXPECT_EQ(s.runSteps(), menu::Startup::StartState::Menu);
  // The failed alias skips the other three steps but not the heartbeat, which follows from the
  // marker.
  EXPECT_EQ(steps, (QStringList{"alias", "ultativ"}));
}

TEST_F(StartupFixture, AHeartbeatErrorAtStartKeepsTheMenuAndThePanelPlace) {
  createMarker();
  store::Engine engine(dir.path());
  menu::Startup s(engine, sink, hooks("ultativ"));
  EXPECT_EQ(s.runSteps(), menu::Startup::StartState::Menu);
  // With a heartbeat that succeeds this is true; the failed write is what keeps the panel in its
  // place.
  EXPECT_FALSE(s.movePeriodPanel());
  EXPECT_EQ(sink.errors, QStringList{"Erro em ultativ"});
  // The timer's write fails the same way: the timer is to stay off.
  EXPECT_FALSE(s.heartbeatTick());
}

TEST_F(StartupFixture, ClosingRestartsTheCompanionOnlyWhenItWasFound) {
  for (bool found : {true, false}) {
    SCOPED_TRACE(found);
    steps.clear();
    store::Engine engine(dir.path());
    data::Form1Tables tables(engine);
    menu::Startup s(engine, sink, hooks({}, false, found));
    s.runSteps();
    s.shutDown(tables);  // the tables are closed: closing them again does nothing
    // The answer of lookForCompanion during runSteps is kept until shutDown and decides the
    // restart.
    EXPECT_EQ(steps.contains("reinicia"), found);
  }
  // A companion that cannot be started is not reported.
  steps.clear();
  sink.errors.clear();
  store::Engine engine(dir.path());
  data::Form1Tables tables(engine);
  menu::Startup s(engine, sink, hooks("reinicia", false, true));
  s.runSteps();
  s.shutDown(tables);
  EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(StartupFixture, ACompanionFoundButNotAskedToCloseStillRestartsAtTheEnd) {
  store::Engine engine(dir.path());
  data::Form1Tables tables(engine);
  // The hook throws before it can return true, so the companion's presence has to come from
  // companionFound instead.
  menu::StartupHooks h = hooks("companheiro", false, true);
  h.companionFound = [] { return true; };  // found; the request write threw
  menu::Startup s(engine, sink, h);
  s.runSteps();
  EXPECT_EQ(sink.errors, QStringList{"Erro em companheiro"});
  s.shutDown(tables);
  EXPECT_TRUE(steps.contains("reinicia"));
}
