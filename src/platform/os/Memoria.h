// How the process's heap behaves under a long burst of allocations.
#pragma once

namespace os {

// A long drawing (a PDF of thousands of pages) allocates and frees the same
// large buffers page after page: the heap keeps what it freed instead of
// handing it back to the system and faulting it in again each time. Costs
// at most some tens of megabytes held after the burst.
void retemMemoriaLiberada();

}  // namespace os
