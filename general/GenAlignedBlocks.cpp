#include "general/GenAlignedBlocks.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "general/OrvaneWinApi.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr char BlockTag[8] = {'F', 'S', 'L', 'R', 'G', 'B', 'L', 'K'};
// Only the protection matters to the page allocation.
constexpr DWORD MemCommit = 0x1000;
constexpr DWORD MemRelease = 0x8000;

struct TBlockHeader {
  char Tag[8];
  uint64_t Size;
};
static_assert(sizeof(TBlockHeader) == 16, "tag and size, 8 bytes each");

// The first multiple of 16 at or after Start + 24: room for the header and the
// start pointer, and the block still ends inside Size + 40 bytes.
char* BlockOf(char* Start) {
  const uintptr_t A = reinterpret_cast<uintptr_t>(Start) + 24;
  return reinterpret_cast<char*>((A + 15) & ~uintptr_t(15));
}

}  // namespace

void* AllocAlignedBlock(size_t Size) {
  if (Size == 0) return nullptr;
  if (Size > SIZE_MAX - 40) throw EOutOfMemory("Out of memory");
  char* Start;
  if (Size <= MaxHeapAlignedBlock) {
    Start = static_cast<char*>(std::calloc(1, AlignedBlockSize(Size)));
  } else {
    // Fresh pages arrive zeroed.
    Start = static_cast<char*>(VirtualAlloc(nullptr, AlignedBlockSize(Size), MemCommit, PAGE_READWRITE));
  }
  if (Start == nullptr) throw EOutOfMemory("Out of memory");
  TBlockHeader Header;
  std::memcpy(Header.Tag, BlockTag, sizeof(BlockTag));
  Header.Size = Size;
  std::memcpy(Start, &Header, sizeof(Header));
  char* Block = BlockOf(Start);
  std::memcpy(Block - 8, &Start, sizeof(Start));
  return Block;
}

void FreeAlignedBlock(void* Block) {
  if (Block == nullptr) return;
  char* Start;
  std::memcpy(&Start, static_cast<char*>(Block) - 8, sizeof(Start));
  TBlockHeader Header;
  std::memcpy(&Header, Start, sizeof(Header));
  assert(std::memcmp(Header.Tag, BlockTag, sizeof(BlockTag)) == 0 && "not a live aligned block");
  // A cleared tag marks a block that is no longer live.
  std::memset(Start, 0, sizeof(Header.Tag));
  if (Header.Size <= MaxHeapAlignedBlock) {
    std::free(Start);
  } else if (!VirtualFree(Start, 0, MemRelease)) {
    RaiseLastOSError();
  }
}
