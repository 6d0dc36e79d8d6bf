/*
 * Hands out lines from the buffer that each system's half fills, then lets reading go on.
 */
#include "os/LocalClient.h"

namespace os {

std::optional<QByteArray> LocalClient::nextLine() {
  const qsizetype end = buffer_.indexOf('\n');
  QByteArray l;
  if (end >= 0) {
    l = buffer_.left(end + 1);
  } else if (buffer_.size() > maxLine_) {
    l = buffer_;
    cutLine_ = true;
  } else {
    return std::nullopt;
  }
  buffer_.remove(0, l.size());
  resume();
  return l;
}

// With maxLine_ 10 and 4 bytes held, 7 more fit.
qsizetype LocalClient::freeRoom() const { return cutLine_ ? 0 : maxLine_ + 1 - buffer_.size(); }

}  // namespace os
