/*
 * Finds the drawing library beside the program, resolves its entry function by name and lets that
 * function fill in the application and the drawing; each step that fails throws.
 */
#include <QDir>
#include <QLibrary>
#include <stdexcept>

#include "os/Process.h"
#include "suite/FileDrawing.h"

namespace suite {

FileDrawingModule loadFileDrawing(int& argc, char** argv) {
  const QString dir = os::programFolder();
  // The module stays loaded until the process ends: the application and the
  // drawing it made run its code.
  static QLibrary module;
  if (!module.isLoaded()) {
    module.setFileName(QDir(dir).filePath(QStringLiteral("relcp-suite-draw")));
    // An empty folder would leave a bare relative name, to be looked for elsewhere, so it is
    // refused before load() runs.
    if (dir.isEmpty() || !module.load())
      throw std::runtime_error(
          QStringLiteral("Não foi possível carregar o módulo de desenho dos relatórios (relcp-suite-draw) da pasta %1: %2")
              .arg(QDir::toNativeSeparators(dir), module.errorString())
              .toStdString());
  }
  const auto entry = reinterpret_cast<FileDrawingEntry>(module.resolve(kFileDrawingEntry));
  if (!entry)
    throw std::runtime_error(QStringLiteral("O módulo %1 não é desta versão do relcp-suite.")
                                 .arg(QDir::toNativeSeparators(module.fileName()))
                                 .toStdString());
  FileDrawingModule out;
  // argc goes by reference because a Qt application keeps it: argc and argv must outlive out.app.
  entry(argc, argv, out);
  return out;
}

}  // namespace suite
