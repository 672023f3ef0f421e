/*
 * Covers the stages that generated code passes through: the byte code list with its cursor and
 * squaring rule, the growing code buffer, the routine buffer that also records references and
 * error addresses, and the link context that numbers classes. Byte code is checked as a text
 * listing, the buffers by their sizes, contents and block addresses. In the buffers the size is
 * the current write position and the length is the extent of the code, and the two part as soon as
 * the position moves back.
 */
#include "compiler/CompCodeClasses.h"
#include "tests/compiler/CompilerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The defaults let a row of the table below vary one property of the location and leave the rest
// equal.
TMemoryLocation Var(int64_t Offset, TMemorySegment Segment = msInstanceData, TMemoryAccessFlags Flags = {}) {
  return MakeLocation(Offset, Segment, Flags);
}

std::string CodeClassesListing(const TByteCodeList& List) { return ByteCodeToText(List); }

// Multiplying two identical pushes drops the second push and the operator in favour of function 14
// on the single value left. Offset, segment, flags and type must all match; each later row changes
// one of them and keeps the plain product.
TEST(ByteCodeListTest, SquareRuleNeedsTwoEqualPushes) {
  struct TCase {
    const char* Name;
    TMemoryLocation A;
    TMemoryLocation B;
    TVariableType TypeB;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"same variable", Var(16), Var(16), tyFloat, "push float inst[16]\nfunc 14\n"},
      {"same local", Var(8, msLocalData), Var(8, msLocalData), tyFloat, "push float local[8]\nfunc 14\n"},
      {"other offset", Var(16), Var(24), tyFloat, "push float inst[16]\npush float inst[24]\nbinop *\n"},
      {"other segment", Var(16), Var(16, msLocalData), tyFloat,
       "push float inst[16]\npush float local[16]\nbinop *\n"},
      {"other flags", Var(16), Var(16, msInstanceData, {maIndexed}), tyFloat,
       "push float inst[16]\npush float inst[16]+idx\nbinop *\n"},
      {"other type", Var(16), Var(16), tyComplex, "push float inst[16]\npush complex inst[16]\nbinop *\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TByteCodeList List;
    List.EmitPush(tyFloat, Case.A);
    List.EmitPush(Case.TypeB, Case.B);
    List.EmitBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
    EXPECT_EQ(CodeClassesListing(List), Case.Expected);
  }
  // The same pair of pushes with an addition must stay as it is, since the rule belongs to
  // multiplication.
  TByteCodeList List;
  List.EmitPush(tyFloat, Var(16));
  List.EmitPush(tyFloat, Var(16));
  List.EmitBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  EXPECT_EQ(CodeClassesListing(List), "push float inst[16]\npush float inst[16]\nbinop +\n");
  // A single push before the cursor is not enough.
  TByteCodeList Short;
  Short.EmitPush(tyFloat, Var(16));
  Short.EmitBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  EXPECT_EQ(CodeClassesListing(Short), "push float inst[16]\nbinop *\n");
}

TEST(ByteCodeListTest, SquareRuleLooksBeforeTheCursor) {
  TByteCodeList List;
  List.EmitPush(tyFloat, Var(8));
  List.EmitPush(tyFloat, Var(8));
  List.EmitLabel(List.NewLabel());
  // Position 2 lies between the second push and the label. The rule must examine the two
  // instructions before the cursor, not the end of the list, and the label has to follow the
  // shortened code.
  List.SetCursor(2);
  List.EmitBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  EXPECT_EQ(CodeClassesListing(List), "push float inst[8]\nfunc 14\nlabel L0\n");
}

TEST(ByteCodeListTest, InsertsAtTheCursorAndGrowsByDoubling) {
  TByteCodeList List;
  EXPECT_EQ(List.GetCapacity(), 0);
  List.EmitLabel(0);
  EXPECT_EQ(List.GetCapacity(), 256);
  List.EmitLabel(1);
  List.EmitLabel(2);
  List.SetCursor(1);
  // Inserted before index 1, the jump pushes L1 and L2 back and the cursor moves behind it to 2.
  List.EmitJump(7);
  EXPECT_EQ(List.GetCursor(), 2);
  EXPECT_EQ(List.GetCount(), 4);
  EXPECT_EQ(CodeClassesListing(List), "label L0\njump L7\nlabel L1\nlabel L2\n");
  List.CursorToEnd();
  // Four instructions are present, so the 253 added here make 257, one more than the first
  // capacity of 256.
  for (int32_t I = 4; I < 257; ++I) List.EmitRemove(tyInt);
  EXPECT_EQ(List.GetCapacity(), 512);
  // Truncating also pulls the cursor back, as it may not lie beyond the count.
  List.Truncate(2);
  EXPECT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetCursor(), 2);
  // Numbering starts at 0 because EmitLabel with an explicit number does not advance the counter
  // of NewLabel.
  EXPECT_EQ(List.NewLabel(), 0);
  EXPECT_EQ(List.NewLabel(), 1);
  List.Clear();
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(List.GetLabelCount(), 0);
  // Clear keeps the allocated storage for reuse but resets the count and the label numbers.
  EXPECT_EQ(List.GetCapacity(), 512);
  EXPECT_THROW(List.SetCursor(1), EInternalCompilerError);
}

TEST(ByteCodeListTest, MemOpsMapToOperations) {
  TByteCodeList List;
  List.EmitMemOp(moPush, tyInt, Var(8));
  List.EmitMemOp(moPop, tyInt, Var(8));
  List.EmitMemOp(moSaveTop, tyBool, Var(12, msFractalVars));
  // The pushed value is an address, so the listing shows the type pointer although tyComplex was
  // passed.
  List.EmitMemOp(moPushRef, tyComplex, Var(32, msLocalData));
  List.EmitFloatCopy(-2);
  EXPECT_EQ(CodeClassesListing(List),
            "push int inst[8]\npop int inst[8]\nsavetop bool vars[12]\npushref pointer local[32]\nfloatcopy -2\n");
  EXPECT_EQ(List.GetInstruction(4).Value, -2);
}

// Code buffers

class FailingAssembler : public TCodeAssembler {
public:
  ~FailingAssembler() override { FreeCode(); }
  // Keeps a record of the requested sizes before passing the request on. A forced failure throws
  // first and therefore leaves no entry.
  uint8_t* AllocateBlock(int32_t Size) override {
    if (Fail) throw EOutOfMemory("no memory");
    Allocations.push_back(Size);
    return TCodeAssembler::AllocateBlock(Size);
  }
  bool Fail = false;
  std::vector<int32_t> Allocations;
};

// The first 5000 bytes need two pages of 4096, and the next 3192 fill these 8192 exactly without a
// new block. One byte more takes 12288, three pages, so the buffer grows to the need and does not
// double.
TEST(CodeAssemblerTest, GrowsInWholePages) {
  FailingAssembler Assembler;
  std::vector<uint8_t> Bytes(8193);
  // Neighbouring bytes get different values, so the final comparison would notice code copied to a
  // shifted place when the block grows.
  for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<uint8_t>(I * 7);
  Assembler.Write(nullptr, 0);
  EXPECT_EQ(Assembler.GetBlock(), nullptr);
  Assembler.Write(Bytes.data(), 5000);
  EXPECT_EQ(Assembler.GetCapacity(), 8192);
  Assembler.Write(Bytes.data() + 5000, 3192);
  EXPECT_EQ(Assembler.Allocations, std::vector<int32_t>{8192});
  Assembler.Write(Bytes.data() + 8192, 1);
  EXPECT_EQ(Assembler.Allocations, (std::vector<int32_t>{8192, 12288}));
  EXPECT_EQ(Assembler.GetCapacity(), 12288);
  EXPECT_EQ(Assembler.GetSize(), 8193);
  EXPECT_EQ(std::memcmp(Assembler.GetBlock(), Bytes.data(), 8193), 0);
}

// 4 + 5000 bytes exceed the first page and force a new block. The old block may be given up only
// after the allocation has succeeded, or the code written so far would be lost.
TEST(CodeAssemblerTest, FailedAllocationKeepsTheBlock) {
  FailingAssembler Assembler;
  const uint8_t Bytes[4] = {1, 2, 3, 4};
  Assembler.Write(Bytes, 4);
  uint8_t* Block = Assembler.GetBlock();
  Assembler.Fail = true;
  std::vector<uint8_t> Large(5000);
  EXPECT_THROW(Assembler.Write(Large.data(), 5000), EOutOfMemory);
  EXPECT_EQ(Assembler.GetBlock(), Block);
  EXPECT_EQ(Assembler.GetSize(), 4);
  EXPECT_EQ(Assembler.GetCapacity(), 4096);
  EXPECT_EQ(std::memcmp(Block, Bytes, 4), 0);
}

TEST(CodeAssemblerTest, PatchingGoesBackWithinTheLength) {
  TCodeAssembler Assembler;
  const uint8_t Bytes[6] = {1, 2, 3, 4, 5, 6};
  Assembler.Write(Bytes, 6);
  Assembler.SetPosition(2);
  const uint8_t Patch = 9;
  // Overwriting at 2 moves the write position to 3 but leaves the length at 6.
  Assembler.Write(&Patch, 1);
  EXPECT_EQ(Assembler.GetSize(), 3);
  EXPECT_EQ(Assembler.GetLength(), 6);
  EXPECT_EQ(Assembler.GetBlock()[2], 9);
  // Positions beyond the length or below zero are ignored, and the write position stays at 3.
  Assembler.SetPosition(7);
  EXPECT_EQ(Assembler.GetSize(), 3);
  Assembler.SetPosition(-1);
  EXPECT_EQ(Assembler.GetSize(), 3);
  Assembler.SetPosition(6);
  // A null source still advances the position, here from 6 to 8, which reserves room without
  // supplying bytes.
  Assembler.Write(nullptr, 2);
  EXPECT_EQ(Assembler.GetLength(), 8);
  EXPECT_FALSE(Assembler.GetLinked());
  // Fetching the code through GetCode sets the linked flag, which GetBlock leaves alone. Reset
  // clears the flag and the length but keeps the block.
  EXPECT_EQ(Assembler.GetCode(), Assembler.GetBlock());
  EXPECT_TRUE(Assembler.GetLinked());
  Assembler.Reset();
  EXPECT_EQ(Assembler.GetLength(), 0);
  EXPECT_FALSE(Assembler.GetLinked());
  EXPECT_NE(Assembler.GetBlock(), nullptr);
}

TEST(RoutineAssemblerTest, ReferencesAndErrorAddressesAtTheWritePosition) {
  TRoutineAssembler Routine;
  const uint8_t Call[5] = {0xE8, 0, 0, 0, 0};
  Routine.Write(Call, 1);
  Routine.AddErrorAddress(1025);
  Routine.Write(Call + 1, 4);
  int32_t Target = 0;
  // The reference points at the four-byte operand just written: the write position 5 less 4 gives
  // 1. The error address was added after one byte and has the same offset.
  Routine.AddExternalRef(erGlobalFunction, &Target, -1);
  ASSERT_EQ(Routine.GetExternalRefs()->GetCount(), 1);
  const TExternalRef Ref = Routine.GetExternalRefs()->GetRef(0);
  EXPECT_EQ(Ref.Position, 1);
  EXPECT_EQ(Ref.RefType, erGlobalFunction);
  EXPECT_EQ(Ref.Target, &Target);
  EXPECT_EQ(Ref.Index, -1);
  int32_t Id = -1;
  EXPECT_TRUE(Routine.GetErrorAddresses()->FindPosition(1, Id));
  EXPECT_EQ(Id, 1025);
}

// Detach moves the block itself, not a copy, together with its length, linked flag, lists and
// frame size. The write position and the used registers do not go along: the result starts at 0
// with an empty set, although register 3 was marked.
TEST(RoutineAssemblerTest, DetachHandsOverCodeListsAndFrame) {
  TRoutineAssembler Routine;
  const uint8_t Bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Routine.Write(Bytes, 8);
  Routine.AddErrorAddress(3);
  Routine.AddExternalRef(erField, nullptr, 2);
  Routine.SetFrameSize(48);
  Routine.MarkRegisterUsed(3);
  Routine.GetCode();
  uint8_t* Block = Routine.GetBlock();
  std::unique_ptr<TRoutineAssembler> Detached = Routine.Detach();
  EXPECT_EQ(Detached->GetBlock(), Block);
  EXPECT_EQ(Detached->GetCapacity(), 4096);
  EXPECT_EQ(Detached->GetLength(), 8);
  EXPECT_EQ(Detached->GetSize(), 0);
  EXPECT_TRUE(Detached->GetLinked());
  EXPECT_EQ(Detached->GetFrameSize(), 48);
  EXPECT_EQ(Detached->GetErrorAddresses()->GetCount(), 1);
  EXPECT_EQ(Detached->GetExternalRefs()->GetCount(), 1);
  EXPECT_TRUE(Detached->GetUsedRegisters().Empty());
  EXPECT_EQ(Routine.GetBlock(), nullptr);
  EXPECT_EQ(Routine.GetCapacity(), 0);
  EXPECT_EQ(Routine.GetLength(), 0);
  EXPECT_FALSE(Routine.GetLinked());
  EXPECT_EQ(Routine.GetFrameSize(), 0);
  EXPECT_EQ(Routine.GetErrorAddresses()->GetCount(), 0);
  EXPECT_EQ(Routine.GetExternalRefs()->GetCount(), 0);
  EXPECT_TRUE(Routine.GetUsedRegisters().Empty());
  // The emptied assembler takes new code in a new block.
  Routine.Write(Bytes, 2);
  // Detached still holds the old block, so the allocator cannot hand out that address again and
  // the comparison means something.
  EXPECT_NE(Routine.GetBlock(), Block);
}

TEST(ErrorAddressListTest, FindsExactOffsetsOnly) {
  TErrorAddressList List;
  List.Add(4, 100);
  List.Add(10, 101);
  List.Add(10, 102);
  int32_t Id = -1;
  // Of two entries with the same offset the one added first wins.
  EXPECT_TRUE(List.FindPosition(10, Id));
  EXPECT_EQ(Id, 101);
  // A miss also overwrites Id with 0, so the previous answer does not linger.
  EXPECT_FALSE(List.FindPosition(7, Id));
  EXPECT_EQ(Id, 0);
  TErrorAddressList Shifted;
  Shifted.Add(0, 1);
  // Each offset of the other list is moved by 100, so the entry at 4 is found at 104, behind the
  // entry Shifted already had.
  Shifted.AddShifted(List, 100);
  EXPECT_TRUE(Shifted.FindPosition(104, Id));
  EXPECT_EQ(Id, 100);
  EXPECT_EQ(Shifted.GetCount(), 4);
  for (int32_t I = 0; I < 300; ++I) List.Add(I * 2, I);
  EXPECT_EQ(List.GetCount(), 303);
  List.Clear();
  EXPECT_FALSE(List.FindPosition(4, Id));
}

// Link context


TEST(LinkContextTest, ProviderArrayGrowsTo16ThenDoubles) {
  std::vector<std::unique_ptr<TTestClass>> Classes;
  for (int32_t I = 0; I < 18; ++I) Classes.push_back(std::make_unique<TTestClass>());
  TLinkContext Context(nullptr, nullptr, cftNone);
  EXPECT_EQ(Context.GetClassBackEndCapacity(), 0);
  EXPECT_EQ(Context.RegisterClass(Classes[0].get()), 0);
  EXPECT_EQ(Context.GetClassBackEndCapacity(), 16);
  // Registering a class again gives its old index and takes no new slot.
  EXPECT_EQ(Context.RegisterClass(Classes[0].get()), 0);
  for (int32_t I = 1; I < 16; ++I) Context.RegisterClass(Classes[static_cast<size_t>(I)].get());
  EXPECT_EQ(Context.GetClassBackEndCapacity(), 16);
  // The seventeenth class no longer fits in the 16 slots, so the array doubles. Registering only
  // reserves the slot, which stays null until a back end is put there.
  EXPECT_EQ(Context.RegisterClass(Classes[16].get()), 16);
  EXPECT_EQ(Context.GetClassBackEndCapacity(), 32);
  EXPECT_EQ(Context.GetClassBackEnd(16), nullptr);
}

}  // namespace
