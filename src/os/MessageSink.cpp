/*
 * Passes each message to the sink until messageOfMany() returns true, then keeps the later ones
 * for finish().
 */
#include "os/MessageSink.h"

#include <utility>

namespace os {

void RunMessages::add(const QString& text) {
  if (gathering_) {
    gathered_ << text;
    return;
  }
  gathering_ = sink_.messageOfMany(text);
}

void RunMessages::finish() {
  if (gathered_.isEmpty()) return;
  // Emptied before the sink is called: a second finish() shows nothing twice.
  const QStringList texts = std::exchange(gathered_, {});
  sink_.messageList(texts.size() == 1 ? QStringLiteral("Mais 1 mensagem deste relatório:")
                                      : QStringLiteral("Mais %1 mensagens deste relatório:").arg(texts.size()),
                    texts);
}

}  // namespace os
