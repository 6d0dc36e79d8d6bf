#include "os/MessageText.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "os/SystemError.h"

namespace os {

const QLocale& brazilianLocale() {
  static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  return brazil;
}

QString cannotWrite(const QString& what, const QString& why) {
  return QStringLiteral("Não foi possível gravar %1: %2").arg(what, why);
}

QString clipEcho(const QString& text) {
  // Control characters shown as codes: a NUL would end the message (a UTF-16
  // file read as bytes is half NULs), a line break would break it.
  QString echoed;
  echoed.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) echoed += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
    else echoed += c;
  }
  if (echoed.size() <= kMaxEcho) return echoed;
  // Never half of a surrogate pair.
  int n = kMaxEcho;
  if (echoed[n - 1].isHighSurrogate()) --n;
  return echoed.left(n) + QChar(0x2026);
}

QString userMessage(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e))
    return QStringLiteral("Memória insuficiente para concluir a operação (um arquivo grande demais ou danificado?).");
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
    QString text = QStringLiteral("Erro de arquivo: %1").arg(QString::fromStdString(errorText(fe->code().value())));
    if (!fe->path1().empty()) text += QStringLiteral(" (%1)").arg(clipEcho(QString::fromStdString(fe->path1().string())));
    return text + '.';
  }
  if (const auto* se = dynamic_cast<const std::system_error*>(&e))
    if (se->code().category() == std::generic_category() || se->code().category() == std::system_category())
      return QStringLiteral("Erro do sistema: %1.").arg(QString::fromStdString(errorText(se->code().value())));
  return QString::fromUtf8(e.what());
}

}  // namespace os
