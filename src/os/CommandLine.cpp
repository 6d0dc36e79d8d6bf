/*
 * Registers options with Qt's parser, parses the arguments and turns a failure into one Portuguese
 * sentence kept in error_. Options must be added before parse(), and suiteDir() reads what parse()
 * left in the parser.
 */
#include "os/CommandLine.h"

#include <QDir>

#include "os/MessageText.h"

namespace os {

CommandLine::CommandLine() {
  // "-suite" reads as "--suite", not as five one-letter options.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void CommandLine::add(const QString& name, const QString& valueName) {
  parser_.addOption(QCommandLineOption(name, QString(), valueName));
  // Kept apart so that parse() can tell a missing value from other complaints.
  if (!valueName.isEmpty()) withValue_ << name;
}

bool CommandLine::parse(const QStringList& args) {
  error_.clear();
  // Qt takes the first element as the program's name and skips it, so a filler goes in front.
  if (parser_.parse(QStringList{QStringLiteral("programa")} + args)) return true;
  if (!parser_.unknownOptionNames().isEmpty()) {
    // As it was typed: "-x" or "--x".
    const QString name = parser_.unknownOptionNames().first();
    QString typed = "--" + name;
    // Qt reports the name without dashes or value; the search recovers the typed form, so "-x=3"
    // is reported as "-x".
    for (const QString& a : args)
      if (a == "-" + name || a == "--" + name || a.startsWith("--" + name + "=") || a.startsWith("-" + name + "=")) {
        typed = a.section('=', 0, 0);
        break;
      }
    error_ = QStringLiteral("opção desconhecida: %1").arg(clipEcho(typed));
    return false;
  }
  // Qt's other complaint is an option left without its value: the last word.
  const QString last = args.isEmpty() ? QString() : args.last();
  for (const QString& name : withValue_)
    if (last == "--" + name || last == "-" + name) {
      error_ = QStringLiteral("falta o valor de %1").arg(clipEcho(last));
      return false;
    }
  error_ = QStringLiteral("argumentos inválidos");
  return false;
}

QString CommandLine::suiteDir() const { return suiteDirFor(isSet(QStringLiteral("suite")) ? value(QStringLiteral("suite")) : QString()); }

// An empty option or variable counts as not given and falls through to the next source.
QString suiteDirFor(const QString& fromOption) {
  if (!fromOption.isEmpty()) return fromOption;
  const QString env = qEnvironmentVariable("ZEDUZIRI_DIR");
  if (!env.isEmpty()) return env;
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\ZEDUZIRI");
#else
  return QDir::homePath() + "/zeduziri";
#endif
}

}  // namespace os
