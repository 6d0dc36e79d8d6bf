// Qt's dialogs speak Brazilian Portuguese once its catalog is installed: the
// package that carries it is one of the build's dependencies.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "os/QtTranslations.h"

TEST(QtTranslations, DialogsOfQtInBrazilianPortuguese) {
  const QString catalog = os::installQtTranslations();
  ASSERT_FALSE(catalog.isEmpty()) << "qtbase_pt_BR.qm not found (package qt6-translations-l10n)";
  EXPECT_TRUE(catalog.endsWith("qtbase_pt_BR.qm")) << catalog.toStdString();
  const struct {
    const char* context;
    const char* english;
  } texts[] = {
      {"QFileDialog", "Look in:"},
      {"QFileDialog", "File &name:"},
      {"QFileDialog", "%1 already exists.\nDo you want to replace it?"},
      {"QPlatformTheme", "Cancel"},
      {"QPlatformTheme", "Save"},
      {"QPrintDialog", "Print"},
  };
  for (const auto& t : texts) {
    const QString shown = QCoreApplication::translate(t.context, t.english);
    EXPECT_NE(shown, QString::fromUtf8(t.english)) << t.context << ": " << t.english;
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}
