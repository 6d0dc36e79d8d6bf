#include "os/Memory.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#endif

namespace os {

namespace {

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
// Every first touch of a heap page is a fault of its own, and under a
// hypervisor a fault costs more than reading the 4 KiB it maps: a report's
// buffers and orders cost a thousand of them. The heap is grown once here
// (by the 16 MiB pad) and that part, from its first 2 MiB boundary to the
// heap's end, is asked for 2 MiB pages; what the program allocates after
// this call starts at that boundary. Only the main thread's heap: other
// threads allocate from heaps of their own, and the heap's later growth is
// not asked. Where the system gives no large pages the request changes
// nothing.
void askForHugePages() {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  // Larger than any free piece of the young heap: taken from its top, it
  // shows where the top starts, and grows the heap by itself plus the pad.
  void* volatile probe = malloc(16 << 20);
  if (!probe) return;
  const uintptr_t heapTop = reinterpret_cast<uintptr_t>(probe);
  free(probe);
  const uintptr_t heapEnd = reinterpret_cast<uintptr_t>(sbrk(0)) & ~uintptr_t(4095);
  const uintptr_t hugeStart = (heapTop + kHugePage - 1) & ~(kHugePage - 1);
  if (heapEnd <= hugeStart + kHugePage || heapEnd - heapTop > (uintptr_t(64) << 20)) return;  // not a heap grown by sbrk
  // The way up to the boundary stays taken (untouched, so it costs no
  // memory): the allocations that follow start on large pages.
  if (hugeStart - heapTop > 64) {
    void* volatile wedge = malloc(hugeStart - heapTop - 32);
    (void)wedge;
  }
  madvise(reinterpret_cast<void*>(hugeStart), heapEnd - hugeStart, MADV_HUGEPAGE);
}
#endif

}  // namespace

void keepFreedMemory() {
#if defined(__GLIBC__)
  // Freed memory goes back to the system only above 64 MiB at the top of the
  // heap; the heap grows 16 MiB at a time; buffers below 32 MiB come from it
  // rather than from a mapping of their own that is unmapped when freed.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  askForHugePages();
#endif
#endif
}

void oneHeapForAllThreads() {
#if defined(__GLIBC__)
  // Each thread's heap of its own would take the pieces other threads free,
  // to be sorted by its own next allocation: the loader's, for the next report.
  mallopt(M_ARENA_MAX, 1);
#endif
}

void settleFreedMemory() {
#if defined(__GLIBC__)
  // An allocation too large for the small lists merges and sorts what they
  // hold (a sorting pass takes some thousands of pieces at a time).
  for (int i = 0; i < 64; ++i) {
    void* volatile p = malloc(size_t(1) << 16);
    free(p);
  }
#endif
}

}  // namespace os
