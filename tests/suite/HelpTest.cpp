// Every program answers --help with its usage in Portuguese on stdout and
// exit 0: without a display (it is read before any window system is asked
// for) and with one.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Output {
  // The program's own exit code, or -1 when it crashed, so a crash can't pass for the 0 or 1 a
  // test expects.
  int exit;
  QString out, err;
};

Output run(const QString& program, const QStringList& args, bool display) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Cleared for both kinds of run, so neither the desktop nor a suite folder set on the
  // developer's machine can change the answer.
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZEDUZIRI_DIR"}) env.remove(v);
  if (display) env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QString(RELCP_BIN_DIR) + "/" + program, args);
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value; after a timeout the output so far is still handed back.
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(Help, EveryProgramAnswersWithItsUsage) {
  struct Case {
    const char* program;
    QStringList args;
    const char* words;  // a piece of the usage only this program has
  };
  // Some cases put other options or a command before the help option: it must win wherever it
  // stands, with the rest left unused.
  const Case cases[] = {
      {"relcp", {"--help"}, "--captura ARQUIVO"},
      {"relcp", {"--suite", "/nenhuma", "-h"}, "--painel CODIGO"},
      {"relcp-viewer", {"--help"}, "--xlsx SAIDA"},
      {"relcp-viewer", {"--pdf", "x.pdf", "--help"}, "--table ARQUIVO"},
      {"relcp-dump", {"--help"}, "relcp-dump ARQUIVO"},
      {"relcp-suite", {"--help"}, "--sem-direito"},
      {"relcp-suite", {"demo", "--help"}, "--bypass"},
      {"relcp-suite", {"report", "-h"}, "--xlsx ARQUIVO"},
  };
  for (const Case& c : cases)
    for (const bool display : {false, true}) {
      const std::string what = std::string(c.program) + " " + c.args.join(' ').toStdString() + (display ? " (tela)" : "");
      const Output s = run(c.program, c.args, display);
      EXPECT_EQ(s.exit, 0) << what << "\n" << s.err.toStdString();
      EXPECT_TRUE(s.out.startsWith("uso: ")) << what << "\n" << s.out.toStdString();
      EXPECT_TRUE(s.out.contains(QString::fromUtf8(c.words))) << what << "\n" << s.out.toStdString();
      EXPECT_TRUE(s.out.contains("mostra este texto")) << what;
      // Anything on stderr fails the run, even a mere warning from a library.
      EXPECT_TRUE(s.err.isEmpty()) << what << "\n" << s.err.toStdString();
    }
}

TEST(Help, ADumpOfATableNamedLikeTheOptionGoesAfterTheDashes) {
  // After "--" the word is a file name. Read as the option it would give exit 0, as in the cases
  // above; here opening the table must fail and the message must name it.
  const Output s = run("relcp-dump", {"--", "--help"}, false);
  EXPECT_EQ(s.exit, 1);
  EXPECT_TRUE(s.err.contains("--help")) << s.err.toStdString();
}
