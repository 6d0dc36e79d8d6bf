// The programs' options, read by QCommandLineParser and answered in the
// programs' own words ("opção desconhecida: --x", "falta o valor de --x").
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace os {

class CommandLine {
 public:
  CommandLine();

  // An option with a value (`valueName` non-empty) or a switch.
  void add(const QString& name, const QString& valueName = {});
  // --suite PASTA, read back by suiteDir().
  void addSuite() { add(QStringLiteral("suite"), QStringLiteral("PASTA")); }

  // `args` without the program's name. False with error() set.
  bool parse(const QStringList& args);
  const QString& error() const { return error_; }

  bool isSet(const QString& name) const { return parser_.isSet(name); }
  QString value(const QString& name) const { return parser_.value(name); }
  QStringList positional() const { return parser_.positionalArguments(); }

  // The suite folder: --suite, else ZEDUZIRI_DIR, else this system's default.
  QString suiteDir() const;

 private:
  QCommandLineParser parser_;
  QStringList withValue_;
  QString error_;
};

// The suite folder when none was given on the command line.
QString suiteDirFor(const QString& fromOption);

}  // namespace os
