/*
 * Builds the zero-filled record a calculating thread works in and takes it apart again, and serves
 * the objects and dynamic arrays of running formula code. AllocObject enters each object in the
 * record's registry, and ReleaseObject or FreeObject takes it out; DestroyFractalVars calls
 * ReleaseAllObjects first, so objects the code left behind are finalised while the record is still
 * whole. An object's header and its registry slot point at each other, and clearing the header's
 * side marks an object as already being released. Arrays are in no registry: SetDynamicArrayLength
 * alone replaces or frees their blocks.
 */
#include "compiler/CompGeneralVars.h"

#include <atomic>
#include <cstring>

#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralRefPoints.h"
#include "compiler/CompRoutines.h"
#include "general/GenAlignedBlocks.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// Lets the five pairs and the index be made and freed in one loop of eleven; a field put between
// them would break the assertion.
THugeFloatMath** HugeValues(THugeFractalVars& Vars) {
  static_assert(offsetof(THugeFractalVars, HugeIndex) - offsetof(THugeFractalVars, HugeZ) ==
                    10 * sizeof(THugeFloatMath*),
                "the eleven arbitrary-precision values lie one after the other");
  return &Vars.HugeZ[0];
}

// The block holds Capacity slots behind the chunk's 16 leading bytes, so 256 slots take 16 + 2048
// bytes. Used stays 0 from the zero-filled block.
TObjectChunk* NewChunk(int32_t Capacity, TObjectChunk* Next) {
  auto* Chunk = static_cast<TObjectChunk*>(
      AllocAlignedBlock(offsetof(TObjectChunk, Slots) + static_cast<size_t>(Capacity) * sizeof(void*)));
  Chunk->ChunkCapacity = Capacity;
  Chunk->NextChunk = Next;
  return Chunk;
}

void FinalizeObject(void* Object, TCommonFractalVars* FractalVars) {
  void** Methods = GetObjectHeader(Object)->MethodTable;
  // An object whose constructor routine has not yet given it its class has
  // nothing to finalise.
  if (Methods != nullptr && Methods[0] != nullptr)
    reinterpret_cast<TObjectDestructorRoutine>(Methods[0])(Object, FractalVars);
}

void FreeObjectBlock(void* Object) { FreeAlignedBlock(GetObjectHeader(Object)); }

// The first 16 bytes act as an array header that reads capacity 0 and length 0; the array's
// address is the middle of the area, just behind it.
alignas(16) uint8_t EmptyArrayArea[32];
alignas(16) uint8_t EmptyHugeArrayArea[32];

// Every arbitrary-precision value of the first Count elements of an array.
void FreeHugeElements(void* Data, int32_t ElementSize, int32_t Count) {
  auto** Refs = static_cast<THugeFloatBase**>(Data);
  // Each 8 bytes of an element are one reference, so an element of 16 bytes owns two values.
  const size_t RefCount = static_cast<size_t>(Count) * static_cast<size_t>(ElementSize / 8);
  for (size_t I = 0; I < RefCount; ++I) {
    delete Refs[I];
    Refs[I] = nullptr;
  }
}

}  // namespace

void* const EmptyArray = EmptyArrayArea + 16;
void* const EmptyHugeArray = EmptyHugeArrayArea + 16;

void SetTerminated(TCommonFractalVars& FractalVars, bool Value) {
  std::atomic_ref<bool>(FractalVars.Terminated).store(Value);
}

bool GetTerminated(TCommonFractalVars& FractalVars) {
  return std::atomic_ref<bool>(FractalVars.Terminated).load();
}

TCommonFractalVars* CreateFractalVars(const TFloatConfiguration* Configuration) {
  const TFloatPrecision Precision = Configuration->GetPrecision();
  const size_t Size = Precision == fpDouble     ? sizeof(TDoubleFractalVars)
                      : Precision == fpExtended ? sizeof(TExtendedFractalVars)
                                                : sizeof(THugeFractalVars);
  // Zero-filled and 16-byte aligned; every field is plain data.
  auto* Vars = static_cast<TCommonFractalVars*>(AllocAlignedBlock(Size));
  // Both words mask every floating-point exception and round to nearest; the x87 word also selects
  // the full 64-bit mantissa.
  Vars->RoutineMXCSR = 0x1F80;
  Vars->ControlWord = 0x137F;
  Vars->SignMask[0] = Vars->SignMask[1] = 0x7FFFFFFFFFFFFFFFull;
  try {
    CopyRoutineConstants(*Vars);
    if (Precision == fpHuge) {
      auto& Huge = *reinterpret_cast<THugeFractalVars*>(Vars);
      const int32_t Digits = Configuration->GetDigits();
      // Made before the other values because DestroyFractalVars takes a set Processor as the sign
      // of an arbitrary-precision record. If a later allocation throws, the values already made
      // are then freed and the rest are still null.
      Vars->Processor = new THugeProcessor(Digits);
      Huge.RefPoints = new THugeRefPointList();
      THugeFloatMath** Values = HugeValues(Huge);
      for (int32_t I = 0; I < 11; ++I) Values[I] = new THugeFloatMath(Digits);
    }
  } catch (...) {
    DestroyFractalVars(Vars);
    throw;
  }
  return Vars;
}

void DestroyFractalVars(TCommonFractalVars* FractalVars) {
  if (FractalVars == nullptr) return;
  // Must come first: destructor routines receive this record and may still use its processor and
  // values.
  ReleaseAllObjects(FractalVars);
  if (FractalVars->Processor != nullptr) {
    auto& Huge = *reinterpret_cast<THugeFractalVars*>(FractalVars);
    delete FractalVars->Processor;
    FractalVars->Processor = nullptr;
    // The view only; the calculation engine has reset it, and its master
    // list belongs to the formula slot.
    delete Huge.RefPoints;
    Huge.RefPoints = nullptr;
    THugeFloatMath** Values = HugeValues(Huge);
    for (int32_t I = 0; I < 11; ++I) {
      delete Values[I];
      Values[I] = nullptr;
    }
    if (Huge.HugeTemporaries != nullptr) {
      for (THugeFloatBase* Temporary : *Huge.HugeTemporaries) delete Temporary;
      delete Huge.HugeTemporaries;
      Huge.HugeTemporaries = nullptr;
    }
    Huge.HugeTemporaryCount = 0;
  }
  delete FractalVars->PrintLine;
  FreeAlignedBlock(FractalVars);
}

// Objects

void* AllocObject(int64_t Size, TCommonFractalVars* FractalVars) {
  auto* Header = static_cast<TObjectHeader*>(AllocAlignedBlock(static_cast<size_t>(Size) + sizeof(TObjectHeader)));
  // The method table stays null until a constructor routine sets it, so FinalizeObject can tell an
  // object that was never constructed.
  Header->RefCount = 1;
  void* Data = Header + 1;
  auto* Registry = static_cast<TObjectRegistry*>(FractalVars->ObjectRegistry);
  try {
    if (Registry == nullptr) {
      Registry = static_cast<TObjectRegistry*>(AllocAlignedBlock(sizeof(TObjectRegistry)));
      FractalVars->ObjectRegistry = Registry;
    }
    void** Slot;
    // Released slots are reused before a chunk grows; a free slot's content is the address of the
    // next free one.
    if (Registry->FreeSlots != nullptr) {
      Slot = Registry->FreeSlots;
      Registry->FreeSlots = static_cast<void**>(*Slot);
    } else {
      // Only the newest chunk has unused room. A full one is kept and a larger one put in front
      // (256, 512, 1024 slots), never reallocated, because object headers hold the addresses of
      // their slots.
      TObjectChunk* Chunk = Registry->Chunks;
      if (Chunk == nullptr || Chunk->Used == Chunk->ChunkCapacity)
        Registry->Chunks = Chunk = NewChunk(Chunk == nullptr ? 256 : 2 * Chunk->ChunkCapacity, Chunk);
      Slot = &Chunk->Slots[Chunk->Used++];
    }
    Header->Slot = Slot;
    *Slot = Data;
  } catch (...) {
    // Only the steps before the slot is filled can throw, so no registry entry refers to the freed
    // block.
    FreeAlignedBlock(Header);
    throw;
  }
  return Data;
}

void ReleaseObject(TCommonFractalVars* FractalVars, void* Object) {
  if (Object == nullptr) return;
  if (--GetObjectHeader(Object)->RefCount == 0) FreeObject(FractalVars, Object);
}

void FreeObject(TCommonFractalVars* FractalVars, void* Object) {
  if (Object == nullptr) return;
  TObjectHeader* Header = GetObjectHeader(Object);
  // A destructor that comes back to its own object, directly or through a cycle of references,
  // ends here.
  if (Header->Slot == nullptr) return;
  auto* Registry = static_cast<TObjectRegistry*>(FractalVars->ObjectRegistry);
  // Without a registry ReleaseAllObjects is running: the slot is set to null so that its passes
  // skip the object, instead of going into a free list.
  if (Registry != nullptr) {
    *Header->Slot = Registry->FreeSlots;
    Registry->FreeSlots = Header->Slot;
  } else {
    *Header->Slot = nullptr;
  }
  // Cleared before the destructor runs, so a nested release of the same object cannot free it
  // twice.
  Header->Slot = nullptr;
  FinalizeObject(Object, FractalVars);
  FreeObjectBlock(Object);
}

void ReleaseAllObjects(TCommonFractalVars* FractalVars) {
  auto* Registry = static_cast<TObjectRegistry*>(FractalVars->ObjectRegistry);
  if (Registry == nullptr) return;
  // Detached first, so that FreeObject, called from a destructor, nulls slots instead of linking
  // them while the chunks are being walked.
  FractalVars->ObjectRegistry = nullptr;
  // Free slots hold links, not objects; they are nulled so that both passes can take any non-null
  // slot for an object.
  for (void** Slot = Registry->FreeSlots; Slot != nullptr;) {
    void** Next = static_cast<void**>(*Slot);
    *Slot = nullptr;
    Slot = Next;
  }
  // Pass 1 finalises: a destructor that releases another object either meets
  // one already finalised (its Slot is nil) or frees one not yet finalised,
  // whose registry slot then becomes nil.
  for (TObjectChunk* Chunk = Registry->Chunks; Chunk != nullptr; Chunk = Chunk->NextChunk)
    for (int32_t I = 0; I < Chunk->Used; ++I)
      if (void* Object = Chunk->Slots[I]; Object != nullptr) {
        TObjectHeader* Header = GetObjectHeader(Object);
        if (Header->Slot == nullptr) continue;
        // Only the header's side is cleared. The block stays in its slot until pass 2, so
        // destructors that run later can still read this header.
        Header->Slot = nullptr;
        FinalizeObject(Object, FractalVars);
      }
  // Pass 2 frees what is left.
  for (TObjectChunk* Chunk = Registry->Chunks; Chunk != nullptr;) {
    for (int32_t I = 0; I < Chunk->Used; ++I)
      if (Chunk->Slots[I] != nullptr) FreeObjectBlock(Chunk->Slots[I]);
    TObjectChunk* Next = Chunk->NextChunk;
    FreeAlignedBlock(Chunk);
    Chunk = Next;
  }
  FreeAlignedBlock(Registry);
}

// Dynamic arrays

void SetDynamicArrayLength(void*& Data, int32_t ElementInfo, int32_t NewLength) {
  // The digits stand above the low 16 bits: 6553616 means 100 digits and 16 bytes an element.
  // Plain elements have 0 digits and the whole number is their size.
  const int32_t Digits = ElementInfo / 65536;
  const int32_t ElementSize = Digits > 0 ? ElementInfo % 65536 : ElementInfo;
  TDynamicArrayHeader* Header = GetDynamicArrayHeader(Data);
  const int32_t Capacity = Header->ArrayCapacity;
  if (NewLength > Capacity) {
    auto* Block = static_cast<uint8_t*>(
        AllocAlignedBlock(static_cast<size_t>(NewLength) * static_cast<size_t>(ElementSize) + 16));
    auto* NewHeader = reinterpret_cast<TDynamicArrayHeader*>(Block);
    void* NewData = Block + 16;
    if (Digits > 0) {
      auto** Refs = static_cast<THugeFloatBase**>(NewData);
      const size_t PerElement = static_cast<size_t>(ElementSize / 8);
      // Only references beyond the old capacity get new values; the older ones move over with the
      // copy. Growing from 3 to 5 elements of two values makes references 6 to 9.
      const size_t First = static_cast<size_t>(Capacity) * PerElement;
      const size_t Last = static_cast<size_t>(NewLength) * PerElement;
      try {
        for (size_t I = First; I < Last; ++I) Refs[I] = new THugeFloatBase(Digits);
      } catch (...) {
        // References not yet made are null, which delete ignores. Data has not been changed yet,
        // so the old array survives the failure.
        for (size_t I = First; I < Last; ++I) delete Refs[I];
        FreeAlignedBlock(Block);
        throw;
      }
    }
    // Capacity 0 means one of the static empty arrays, which has nothing to copy and must not be
    // freed.
    if (Capacity != 0) {
      // Arbitrary-precision elements all hold their values, also those
      // beyond the length.
      const int32_t Moved = Digits > 0 ? Capacity : Header->ArrayLength;
      std::memcpy(NewData, Data, static_cast<size_t>(Moved) * static_cast<size_t>(ElementSize));
      NewHeader->ArrayLength = Header->ArrayLength;
      // Frees the block alone: the arbitrary-precision values now belong to the new one.
      FreeAlignedBlock(Header);
    }
    NewHeader->ArrayCapacity = NewLength;
    Data = NewData;
    Header = NewHeader;
  }
  // A positive length implies a capacity above 0 here, so the header of a shared empty array is
  // never written.
  if (NewLength > 0) {
    Header->ArrayLength = NewLength;
  } else if (Header->ArrayCapacity != 0) {
    // Goes by the capacity, not the length, because values beyond the length exist too after the
    // array has shrunk.
    if (Digits > 0) FreeHugeElements(Data, ElementSize, Header->ArrayCapacity);
    Data = Digits > 0 ? EmptyHugeArray : EmptyArray;
    FreeAlignedBlock(Header);
  }
}
