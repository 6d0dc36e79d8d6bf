#include "os/Memory.h"

namespace os {

// The Windows heap keeps freed blocks by itself.
void keepFreedMemory() {}

}  // namespace os
