/*
 * Cuts the received bytes into lines, newline included, and hands over an overlong one unfinished,
 * after which cortada_ stops further intake.
 */
#include "os/ClienteLocal.h"

namespace os {

std::optional<QByteArray> ClienteLocal::linha() {
  const qsizetype fim = buffer_.indexOf('\n');
  QByteArray l;
  if (fim >= 0) {
    l = buffer_.left(fim + 1);
  } else if (buffer_.size() > maxLinha_) {
    l = buffer_;
    cortada_ = true;
  } else {
    return std::nullopt;
  }
  buffer_.remove(0, l.size());
  retoma();
  return l;
}

// The extra byte is for the newline: with maxLinha_ 4, "abcd\n" is a whole line and "abcde" is
// cut.
qsizetype ClienteLocal::espaco() const { return cortada_ ? 0 : maxLinha_ + 1 - buffer_.size(); }

}  // namespace os
