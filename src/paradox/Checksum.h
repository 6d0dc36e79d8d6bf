// A fast 64-bit check value of a run of bytes (the XXH64 function): what a
// cache keeps to tell, block by block, whether a file still holds the bytes
// it was made from, and to tell its own file whole. Not a defence against
// someone forging a match; a guard against changes and damage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace px {

uint64_t checksum(const void* data, size_t n, uint64_t seed = 0);

}  // namespace px
