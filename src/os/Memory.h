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

// A program whose threads free what others allocated (a report replaced,
// freed away from the window): all of them take from one heap, and once a
// large structure is freed, settleFreedMemory() sorts what was freed there
// and then, so that the next allocation, on whatever thread, does not pay
// for a million freed pieces at once. Call oneHeapForAllThreads() once,
// early, before any thread is started.
void oneHeapForAllThreads();
void settleFreedMemory();

}  // namespace os
