#include "platform/os/Memoria.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace os {

void retemMemoriaLiberada() {
#if defined(__GLIBC__)
  // Freed memory goes back to the system only above 64 MiB at the top of the
  // heap; the heap grows 16 MiB at a time; buffers below 32 MiB come from it
  // rather than from a mapping of their own that is unmapped when freed.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace os
