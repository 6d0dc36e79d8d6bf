// While it lives, a wait of this thread for a table another program holds is
// said on the status line of `messages`, and the window keeps painting.
#pragma once

#include "os/File.h"
#include "os/MessageSink.h"

namespace os {

class LockWaitStatus {
 public:
  explicit LockWaitStatus(MessageSink& messages);

 private:
  File::LockWaitNotice notice_;
};

}  // namespace os
