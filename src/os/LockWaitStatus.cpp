/*
 * Turns the notices of a wait into status lines: a table's path is shown with the system's
 * separators, an empty path clears the line.
 */
#include "os/LockWaitStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

namespace os {

LockWaitStatus::LockWaitStatus(MessageSink& messages)
    : notice_([&messages](const std::filesystem::path& table) {
        if (table.empty()) {
          messages.status(QString());
          return;
        }
        const std::u8string u8 = table.u8string();
        const QString shown = QDir::toNativeSeparators(QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), qsizetype(u8.size())));
        messages.status(QStringLiteral("Aguardando outro programa liberar a tabela %1...").arg(shown));
        // Paints the line now, in the middle of the wait; clicks and keys stay queued until later.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      }) {}

}  // namespace os
