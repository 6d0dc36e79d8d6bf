/*
 * Loads the qtbase catalog from Qt's own translations folder or, failing that, from the one beside
 * the program, and installs it. The application object must exist first: it owns the translator,
 * and its folder is searched.
 */
#include "os/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "os/MessageText.h"

namespace os {

QString installQtTranslations() {
  // Brazilian Portuguese whatever the workstation's own language: the
  // module speaks nothing else.
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QLocale& ptBr = brazilianLocale();
  if (!translator->load(ptBr, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      !translator->load(ptBr, QStringLiteral("qtbase"), QStringLiteral("_"), QCoreApplication::applicationDirPath() +
                                                                                QStringLiteral("/translations"))) {
    // Deleted here, or it would stay with the application unused.
    delete translator;
    return {};
  }
  QCoreApplication::installTranslator(translator);
  return translator->filePath();
}

}  // namespace os
