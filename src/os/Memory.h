// How the process's heap behaves under a long burst of allocations.
#pragma once

namespace os {

// A program that opens tables and lays reports out one after another
// allocates and frees the same large buffers again and again: the heap keeps
// what it freed instead of handing it back to the system and faulting it in
// again each time. Costs at most some tens of megabytes held after a burst.
// On Linux the heap is also asked for large pages (see the POSIX half): call
// it once, early, before the program's large allocations.
void keepFreedMemory();

}  // namespace os
