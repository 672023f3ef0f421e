#pragma once
// Zero-filled memory blocks aligned to 16 bytes, for the data of compiled
// formulas, layer images and mappings. Each block carries a hidden header: the
// tag "FSLRGBLK" and the requested size at the start of the allocation, and
// the allocation's start in the 8 bytes just before the block. Small blocks
// come from the heap, large ones from fresh pages. No lock of its own: the
// heap and the page allocation are thread-safe.

#include <cstddef>
#include <cstdint>

// Blocks up to this size come from the heap.
constexpr size_t MaxHeapAlignedBlock = 65536;

// Null for Size 0; raises EOutOfMemory when no memory is left.
void* AllocAlignedBlock(size_t Size);
// Null is ignored. Raises the last operating-system error when the pages of a
// large block cannot be released.
void FreeAlignedBlock(void* Block);
// The bytes actually reserved for a block of Size bytes.
constexpr size_t AlignedBlockSize(size_t Size) { return Size + 40; }
