#include "os/Memoria.h"

namespace os {

// The Windows heap keeps freed blocks by itself.
void retemMemoriaLiberada() {}

}  // namespace os
