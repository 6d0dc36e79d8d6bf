#include "os/Memory.h"

namespace os {

// The Windows heap keeps freed blocks by itself.
void keepFreedMemory() {}

// Its heap sorts freed blocks as they are freed.
void oneHeapForAllThreads() {}
void settleFreedMemory() {}

}  // namespace os
