/*
 * Collects machine code in a growable block, together with the source positions and references
 * that belong to it. Error addresses and references are recorded from the current write position,
 * so those calls must be interleaved with the writes they describe. Detach passes block and lists
 * to a new object and leaves the old one ready for the next routine. The installed code generator
 * class is a separate process-wide pointer.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "compiler/CompCodeClasses.h"

namespace {

template <class T>
void GrowForOneMore(std::vector<T>& Items, int32_t Count) {
  // The vector's size serves as the capacity and Count as the number in use. An empty vector grows
  // to 256 entries, a full one of 256 to 512, so afterwards the entry at Count exists and callers
  // can assign to it.
  if (static_cast<size_t>(Count) == Items.size()) Items.resize(std::max<size_t>(256, 2 * Items.size()));
}

const TPlatformCodeGeneratorClass*& InstalledCodeGeneratorClass() {
  // Being local, the pointer is ready whichever file's start-up code asks for it first.
  static const TPlatformCodeGeneratorClass* Class = nullptr;
  return Class;
}

}  // namespace

const TPlatformCodeGeneratorClass* SetPlatformCodeGeneratorClass(const TPlatformCodeGeneratorClass* Class) {
  const TPlatformCodeGeneratorClass* Previous = InstalledCodeGeneratorClass();
  InstalledCodeGeneratorClass() = Class;
  return Previous;
}

const TPlatformCodeGeneratorClass* GetPlatformCodeGeneratorClass() { return InstalledCodeGeneratorClass(); }

// TExternalRefList

void TExternalRefList::Add(const TExternalRef& Ref) {
  GrowForOneMore(FItems, FCount);
  FItems[static_cast<size_t>(FCount++)] = Ref;
}

TExternalRef TExternalRefList::GetRef(int32_t Index) const {
  if (Index < 0 || Index >= FCount) throw EInternalCompilerError(Format("Invalid reference index %d", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

// TErrorAddressList

void TErrorAddressList::Add(int32_t CodeOffset, int32_t PositionId) {
  GrowForOneMore(FItems, FCount);
  FItems[static_cast<size_t>(FCount++)] = TErrorAddressData{CodeOffset, PositionId};
}

void TErrorAddressList::AddShifted(const TErrorAddressList& Other, int32_t Delta) {
  // Other may be this list: read its count once.
  const int32_t OtherCount = Other.FCount;
  for (int32_t I = 0; I < OtherCount; ++I) {
    // A copy, not a reference: when Other is this list, Add may reallocate the array being read.
    const TErrorAddressData Item = Other.FItems[static_cast<size_t>(I)];
    Add(Item.CodeOffset + Delta, Item.PositionId);
  }
}

bool TErrorAddressList::FindPosition(int32_t CodeOffset, int32_t& PositionId) const {
  for (int32_t I = 0; I < FCount; ++I)
    if (FItems[static_cast<size_t>(I)].CodeOffset == CodeOffset) {
      PositionId = FItems[static_cast<size_t>(I)].PositionId;
      return true;
    }
  PositionId = 0;
  return false;
}

TErrorAddressData TErrorAddressList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= FCount) throw EInternalCompilerError(Format("Invalid error address index %d", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

// TCodeAssembler

TCodeAssembler::~TCodeAssembler() { FreeCode(); }

void TCodeAssembler::FreeCode() {
  if (FCode == nullptr) return;
  FreeBlock(FCode);
  FCode = nullptr;
  FCapacity = 0;
}

uint8_t* TCodeAssembler::AllocateBlock(int32_t Size) { return new uint8_t[static_cast<size_t>(Size)]; }

uint8_t* TCodeAssembler::GetCode() {
  FLinked = true;
  return FCode;
}

void TCodeAssembler::FreeBlock(uint8_t* Block) { delete[] Block; }

void TCodeAssembler::Reset() {
  FSize = 0;
  FLength = 0;
  FLinked = false;
}

void TCodeAssembler::Write(const void* Source, int32_t Len) {
  if (Len < 1) return;
  assert(CanWrite() && "code is written only before it is linked");
  const int64_t End = static_cast<int64_t>(FSize) + Len;
  if (End > FCapacity) {
    // One page more than the full pages in End: 10 gives 4096, and 4096 gives 8192. The 64-bit
    // arithmetic lets the limit check below see a size that would overflow 32 bits.
    const int64_t NewCapacity = (End / 4096 + 1) * 4096;
    if (NewCapacity > INT32_MAX) throw EInternalCompilerError("Code block too large");
    uint8_t* Block = AllocateBlock(static_cast<int32_t>(NewCapacity));
    // Bytes from FSize up to FLength need no copy: End lies beyond the old capacity, so this write
    // covers them all.
    if (FSize > 0) std::memcpy(Block, FCode, static_cast<size_t>(FSize));
    if (FCode != nullptr) FreeBlock(FCode);
    FCode = Block;
    FCapacity = static_cast<int32_t>(NewCapacity);
  }
  if (Source != nullptr) std::memcpy(FCode + FSize, Source, static_cast<size_t>(Len));
  FSize += Len;
  // While earlier code is patched, FSize lies below FLength, and the length must not shrink with
  // it.
  FLength = std::max(FLength, FSize);
}

void TCodeAssembler::SetPosition(int32_t P) {
  if (P >= 0 && P <= FLength) FSize = P;
}

void TCodeAssembler::MoveBlockTo(TCodeAssembler& Target) {
  Target.FCode = FCode;
  Target.FCapacity = FCapacity;
  Target.FLength = FLength;
  Target.FLinked = FLinked;
  Target.FSize = 0;
  // Giving up the pointer keeps this object from freeing the block a second time.
  FCode = nullptr;
  FCapacity = 0;
}

// TRoutineAssembler

TRoutineAssembler::TRoutineAssembler()
    : FErrorAddresses(std::make_unique<TErrorAddressList>()), FExternalRefs(std::make_unique<TExternalRefList>()) {}

TRoutineAssembler::~TRoutineAssembler() = default;

void TRoutineAssembler::Reset() {
  TCodeAssembler::Reset();
  FErrorAddresses->Clear();
  FExternalRefs->Clear();
  FFrameSize = 0;
  FExitJumpPosition = -1;
  FLoopRegisterLoadSize = 0;
  FUsedRegisters = TRegisterSet();
}

std::unique_ptr<TRoutineAssembler> TRoutineAssembler::Detach() {
  auto Result = std::make_unique<TRoutineAssembler>();
  Result->FFrameSize = FFrameSize;
  Result->FExitJumpPosition = FExitJumpPosition;
  Result->FLoopRegisterLoadSize = FLoopRegisterLoadSize;
  // The swap leaves this object with the new, empty lists, so the Reset below clears nothing that
  // was handed over.
  std::swap(Result->FErrorAddresses, FErrorAddresses);
  std::swap(Result->FExternalRefs, FExternalRefs);
  MoveBlockTo(*Result);
  // Must come last, since it clears the values copied above. It also zeroes the size and length,
  // which MoveBlockTo leaves standing here.
  Reset();
  return Result;
}

void TRoutineAssembler::AddErrorAddress(int32_t PositionId) { FErrorAddresses->Add(GetSize(), PositionId); }

void TRoutineAssembler::AddExternalRef(TExternalRefType RefType, void* Target, int32_t Index) {
  TExternalRef Ref;
  Ref.RefType = RefType;
  // The write position is already past the field: after a 5-byte call written at offset 0 the size
  // is 5 and the field starts at 1.
  Ref.Position = GetSize() - 4;
  Ref.Index = Index;
  Ref.Target = Target;
  FExternalRefs->Add(Ref);
}
