/*
 * Checks the layout around an aligned block: a tag and the size at the start of the allocation,
 * and a pointer back to that start just before the block.
 */
#include "general/GenAlignedBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

char* StartOf(void* Block) {
  char* Start;
  std::memcpy(&Start, static_cast<char*>(Block) - 8, sizeof(Start));
  return Start;
}

}  // namespace

TEST(GenAlignedBlocksTest, ZeroSizeGivesNone) {
  EXPECT_EQ(AllocAlignedBlock(0), nullptr);
  FreeAlignedBlock(nullptr);
  // 40 bytes are added to the size: 100 + 40 = 140.
  EXPECT_EQ(AlignedBlockSize(100), 140u);
}

TEST(GenAlignedBlocksTest, BlocksAreAlignedZeroedAndTagged) {
  // Heap blocks up to 65536 bytes, pages beyond.
  for (size_t Size : {size_t(1), size_t(15), size_t(16), size_t(1000), size_t(65536),
                      size_t(65537), size_t(1) << 20}) {
    SCOPED_TRACE(Size);
    char* Block = static_cast<char*>(AllocAlignedBlock(Size));
    ASSERT_NE(Block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % 16, 0u);
    size_t NonZero = 0;
    for (size_t I = 0; I < Size; ++I) NonZero += Block[I] != 0;
    EXPECT_EQ(NonZero, 0u);
    char* Start = StartOf(Block);
    EXPECT_GE(Block, Start + 24);
    // Tag, size and back pointer take 24 bytes and aligning to 16 adds at most 15, so the block
    // begins 24 to 39 bytes in.
    EXPECT_LT(Block, Start + 40);
    EXPECT_EQ(std::memcmp(Start, "FSLRGBLK", 8), 0);
    uint64_t Stored;
    std::memcpy(&Stored, Start + 8, 8);
    EXPECT_EQ(Stored, Size);
    std::memset(Block, 0xAB, Size);  // the whole block is writable
    FreeAlignedBlock(Block);
  }
}
