// The compiled run-time routines: print formats and the hand-over to the
// error manager, block copies, the arbitrary-precision pool, objects and
// casts, and the arbitrary-precision print handlers.

#include "compiler/CompRoutinesRunTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "general/HugeFPU.h"
#include "platform/rtl/SysUtils.h"
#include "tests/compiler/RoutineHarness.h"

namespace {

// A record whose line is still null reads as an empty string, so tests can compare without asking
// first.
std::string Line(TCommonFractalVars* Vars) { return Vars->PrintLine != nullptr ? *Vars->PrintLine : std::string(); }

template <class TProc>
TProc* Routine(TRoutine R) {
  // Goes through the routine table instead of naming the function, so a wrong table entry shows as
  // a wrong result. Nothing checks that TProc belongs to R; the caller has to pair them. The
  // const_cast is needed because reinterpret_cast cannot drop const.
  return reinterpret_cast<TProc*>(const_cast<void*>(GetRoutineAddress(R)));
}

TEST(CompRoutinesRunTimeTest, PrintFormats) {
  const double D1 = 1, D2 = 0.1, D3 = -2.5e-20;
  const long double X1 = 1.0L / 3, X2 = -4;
  const TFloatColor C{0.5f, 1, 0, 0.25f};
  // The lambdas capture the locals above by reference, which is valid because the rows are used
  // within this function. The two columns are the call and the text it should append.
  const struct {
    std::function<void(TCommonFractalVars*)> Print;
    const char* Expected;
  } Rows[] = {
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintDoubleComplex)>(rtPrintDoubleComplex)(V, &D1, &D2); },
       "(1, 0.1)"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintExtendedComplex)>(rtPrintExtendedComplex)(V, &X1, &X2); },
       "(0.333333333333333333, -4)"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintDoubleFloat)>(rtPrintDoubleFloat)(V, &D3); },
       "-2.5E-20"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintExtendedFloat)>(rtPrintExtendedFloat)(V, &X1); },
       "0.333333333333333333"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintInt)>(rtPrintInt)(V, -42); }, "-42"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintBool)>(rtPrintBool)(V, 1); }, "true"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintBool)>(rtPrintBool)(V, 0); }, "false"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintColor)>(rtPrintColor)(V, &C); }, "(0.5, 1, 0, 0.25)"},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintString)>(rtPrintString)(V, "z = "); }, "z = "},
      {[&](TCommonFractalVars* V) { Routine<decltype(PrintObject)>(rtPrintObject)(V, nullptr); }, "0"},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Expected);
    // Each row gets a fresh record, so text from an earlier row cannot leak into the comparison.
    TTestFractalVars Vars;
    Row.Print(Vars.Get());
    EXPECT_EQ(Line(Vars.Get()), Row.Expected);
    // Each appends to what is there.
    Row.Print(Vars.Get());
    EXPECT_EQ(Line(Vars.Get()), std::string(Row.Expected) + Row.Expected);
  }
}

TEST(CompRoutinesRunTimeTest, PrintObjectNamesItsClassAndCount) {
  TTestFractalVars Vars;
  TClassId Id("Point");
  // An object points at the third entry of such a table. The entry just before it holds the class
  // identity and the one before that the ancestor's table, null here because there is none.
  void* Table[3] = {nullptr, &Id, nullptr};
  void* Object = AllocObject(16, Vars.Get());
  GetObjectHeader(Object)->MethodTable = &Table[2];
  // The count is set by hand so that the number in parentheses can be told from a default.
  GetObjectHeader(Object)->RefCount = 3;
  PrintObject(Vars.Get(), Object);
  EXPECT_EQ(Line(Vars.Get()), "Point (3)");
}

// A class identity whose name cannot be had.
class TFailingClassId : public IClassId {
public:
  std::string GetName() override { throw EConvertError("no name"); }
};

// Bundles both arguments, because generated code is entered with a single untyped pointer.
// PrintObjectEntry unpacks them again.
struct TPrintCall {
  TCommonFractalVars* Vars;
  void* Object;
};

void PrintObjectEntry(void* Argument) {
  auto* Call = static_cast<TPrintCall*>(Argument);
  PrintObject(Call->Vars, Call->Object);
}

TEST(CompRoutinesRunTimeTest, AFailedPrintKeepsTheLineAndReachesTheCaller) {
  TTestFractalVars Vars;
  TFailingClassId Id;
  void* Table[3] = {nullptr, &Id, nullptr};
  void* Object = AllocObject(16, Vars.Get());
  GetObjectHeader(Object)->MethodTable = &Table[2];
  // Something must already be on the line, or keeping it could not be told from emptying it.
  PrintInt(Vars.Get(), 5);
  TPrintCall Call{Vars.Get(), Object};
  // The exception has to cross the generated-code entry with its type intact. The line afterwards
  // is still "5", so the failed print left no partial text.
  EXPECT_THROW(RunGeneratedCodeUnguarded(&PrintObjectEntry, &Call), EConvertError);
  EXPECT_EQ(Line(Vars.Get()), "5");
}

class PrintEndTest : public ::testing::Test {
protected:
  void SetUp() override { GetErrorManager()->SetSource(&FSource, "formula"); }
  // The source is a member of the fixture and is destroyed after this, so the error manager must
  // let go of it first.
  void TearDown() override { GetErrorManager()->SetSource(nullptr, ""); }
  TObject FSource;
  TTestFractalVars FVars;
};

TEST_F(PrintEndTest, HandsTheLineToTheErrorManagerAndEmptiesIt) {
  PrintInt(FVars.Get(), 7);
  Routine<decltype(PrintEnd)>(rtPrintEnd)(FVars.Get(), &FSource, -1);
  ASSERT_EQ(GetErrorManager()->GetMessageCount(), 1);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetText(), "7");
  // Emptying the line lets the next print statement start afresh; otherwise it would repeat the 7.
  EXPECT_EQ(Line(FVars.Get()), "");
}

TEST_F(PrintEndTest, TerminatedSuppressesTheMessageButEmptiesTheLine) {
  // The flag is set before printing, yet PrintInt may still add to the line; what it stops is the
  // message.
  SetTerminated(*FVars.Get(), true);
  PrintInt(FVars.Get(), 7);
  PrintEnd(FVars.Get(), &FSource, -1);
  EXPECT_EQ(GetErrorManager()->GetMessageCount(), 0);
  EXPECT_EQ(Line(FVars.Get()), "");
  // The same flag holds back run-time errors, so the count stays at 0.
  Routine<decltype(PrintError)>(rtPrintError)(FVars.Get(), &FSource, -1, reArrayIndexOutOfBounds);
  EXPECT_EQ(GetErrorManager()->GetMessageCount(), 0);
}

TEST_F(PrintEndTest, PrintErrorAddsTheErrorAndKeepsTheLine) {
  PrintString(FVars.Get(), "a");
  PrintError(FVars.Get(), &FSource, -1, reArrayIndexOutOfBounds);
  ASSERT_EQ(GetErrorManager()->GetMessageCount(), 1);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetRunTimeError(), reArrayIndexOutOfBounds);
  // Unlike PrintEnd, an error leaves the pending text alone, so a print in progress is not lost.
  EXPECT_EQ(Line(FVars.Get()), "a");
}

TEST(CompRoutinesRunTimeTest, MemCopyHandlesOverlap) {
  char Up[] = "0123456789";
  // The arguments are source, destination and byte count. The destination starts inside the
  // source, so a forward byte copy would read what it had just written and give "0101010189".
  Routine<decltype(MemCopy)>(rtMemCopy)(Up, Up + 2, 6);
  EXPECT_STREQ(Up, "0101234589");
  char Down[] = "0123456789";
  // Now the destination lies below the source, the case in which copying backwards would do the
  // damage.
  MemCopy(Down + 2, Down, 6);
  EXPECT_STREQ(Down, "2345676789");
}

// An arbitrary-precision record.
class HugeVars {
public:
  HugeVars() {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(fpHuge);
    FVars = CreateFractalVars(&Configuration);
  }
  ~HugeVars() { DestroyFractalVars(FVars); }
  TCommonFractalVars* Get() { return FVars; }
  // The cast is valid only because the constructor asked for fpHuge, which makes the record one of
  // this kind.
  THugeFractalVars& Huge() { return *reinterpret_cast<THugeFractalVars*>(FVars); }

private:
  TCommonFractalVars* FVars;
};

// The pool keeps spare numbers, so its size and the count in use are checked separately. Slots
// receive pointers into the pool in order.
TEST(CompRoutinesRunTimeTest, AllocHugeGrowsThePool) {
  HugeVars Vars;
  THugeFloatBase* Slots[8] = {};
  Routine<decltype(AllocHuge)>(rtAllocHuge)(Vars.Get(), 5, Slots);
  ASSERT_NE(Vars.Huge().HugeTemporaries, nullptr);
  const std::vector<THugeFloatBase*>& Pool = *Vars.Huge().HugeTemporaries;
  EXPECT_EQ(Pool.size(), 8u);  // max(5 + 3, 0)
  EXPECT_EQ(Vars.Huge().HugeTemporaryCount, 5);
  for (int I = 0; I < 5; ++I) EXPECT_EQ(Slots[I], Pool[static_cast<size_t>(I)]);
  // Entry 7 has not been handed out yet, but already has the precision of the record's own
  // numbers.
  EXPECT_EQ(Pool[7]->GetPrecision(), Vars.Huge().HugeZ[0]->GetPrecision());

  // Three more fit; the next one grows by max(1 + 3, 8).
  AllocHuge(Vars.Get(), 3, Slots + 5);
  EXPECT_EQ(Vars.Huge().HugeTemporaries->size(), 8u);
  EXPECT_EQ(Slots[7], (*Vars.Huge().HugeTemporaries)[7]);
  THugeFloatBase* More = nullptr;
  AllocHuge(Vars.Get(), 1, &More);
  // With all 8 in use the request for one more adds max(4, 8) = 8 entries, giving 16, while the
  // count in use rises only to 9.
  EXPECT_EQ(Vars.Huge().HugeTemporaries->size(), 16u);
  EXPECT_EQ(Vars.Huge().HugeTemporaryCount, 9);
  EXPECT_EQ(More, (*Vars.Huge().HugeTemporaries)[8]);
}

TEST(CompRoutinesRunTimeTest, MemCopyHugeAssignsValues) {
  HugeVars Vars;
  THugeFloatBase* Source[2] = {};
  THugeFloatBase* Destination[2] = {};
  AllocHuge(Vars.Get(), 2, Source);
  AllocHuge(Vars.Get(), 2, Destination);
  Source[0]->SetInteger(3);
  Source[1]->SetExtended(-0.5L);
  Routine<decltype(MemCopyHuge)>(rtMemCopy_Huge)(Source, Destination, 2);
  // The pointers must stay different: the numbers are copied, not the references to them.
  // Otherwise a later change to the source would alter the destination. The count is in numbers,
  // not bytes.
  EXPECT_NE(Destination[0], Source[0]);
  EXPECT_EQ(Destination[0]->GetExtended(), 3.0L);
  EXPECT_EQ(Destination[1]->GetExtended(), -0.5L);
}

// Three classes: Derived descends from Base; Other is unrelated.
class CastTest : public ::testing::Test {
protected:
  TClassId FBaseId{"Base"}, FDerivedId{"Derived"}, FOtherId{"Other"};
  void* FBase[3] = {nullptr, &FBaseId, nullptr};
  // The first entry points at the third entry of FBase, the same place an object's header points
  // at. Following it leads a cast from Derived to Base, where null ends the walk.
  void* FDerived[3] = {&FBase[2], &FDerivedId, nullptr};
  TTestFractalVars FVars;

  // Takes the start of a three-entry table and stores the address of its last entry in the header.
  // The reference count is whatever the test wants to start from.
  void* NewObject(void** Table, int32_t References) {
    void* Object = AllocObject(8, FVars.Get());
    GetObjectHeader(Object)->MethodTable = &Table[2];
    GetObjectHeader(Object)->RefCount = References;
    return Object;
  }
};

TEST_F(CastTest, OwnClassAndAncestorsMatch) {
  void* Object = NewObject(FDerived, 2);
  auto* Cast = Routine<decltype(CastObject)>(rtCast);
  EXPECT_EQ(Cast(FVars.Get(), Object, &FDerivedId), Object);
  EXPECT_EQ(Cast(FVars.Get(), Object, &FBaseId), Object);
  // A successful cast hands the same reference on, so the count does not change.
  EXPECT_EQ(GetObjectHeader(Object)->RefCount, 2);
  EXPECT_EQ(Cast(FVars.Get(), nullptr, &FBaseId), nullptr);
}

TEST_F(CastTest, AMissReleasesOneReference) {
  void* Object = NewObject(FBase, 2);
  // The caller receives null and would lose its hold on the object, so the cast gives up that
  // reference: 2 becomes 1. After the next miss the object must not be touched.
  EXPECT_EQ(CastObject(FVars.Get(), Object, &FDerivedId), nullptr);
  EXPECT_EQ(GetObjectHeader(Object)->RefCount, 1);
  EXPECT_EQ(CastObject(FVars.Get(), Object, &FOtherId), nullptr);  // the last reference: freed
}

TEST_F(CastTest, ObjectArrays) {
  void* References[3] = {NewObject(FBase, 2), nullptr, NewObject(FDerived, 1)};
  // The first count drops from 2 to 1, the null entry is passed over and the third object loses
  // its last reference. The array still holds the old pointers.
  Routine<decltype(ReleaseObjectReferences)>(rtReleaseObjectArray)(FVars.Get(), 3, References);
  EXPECT_EQ(GetObjectHeader(References[0])->RefCount, 1);
  Routine<decltype(ReleaseObjectReference)>(rtReleaseObject)(FVars.Get(), References[0]);
  // This just writes nulls and releases nothing, so the remaining reference had to be given up in
  // the line before.
  Routine<decltype(InitObjectReferences)>(rtInitObjectArray)(3, References);
  EXPECT_EQ(References[0], nullptr);
  EXPECT_EQ(References[2], nullptr);
  void* Freed = NewObject(FBase, 5);
  Routine<decltype(FreeObjectReference)>(rtFreeObject)(FVars.Get(), Freed);
}

TEST(CompRoutinesRunTimeTest, SetDynamicArrayLengthFreesAtZero) {
  // An empty dynamic array is this shared marker, not null. Setting the length to 0 must bring the
  // variable back to it.
  void* Data = EmptyArray;
  auto* SetLength = Routine<decltype(SetDynamicArrayLengthRoutine)>(rtSetDynamicArrayLength);
  SetLength(&Data, 8, 4);
  ASSERT_NE(Data, EmptyArray);
  EXPECT_EQ(GetDynamicArrayHeader(Data)->ArrayLength, 4);
  SetLength(&Data, 8, 0);
  EXPECT_EQ(Data, EmptyArray);
}

TEST(CompRoutinesRunTimeTest, HugePrintHandlers) {
  HugeVars Vars;
  THugeProcessor* P = Vars.Get()->Processor;
  THugeFloatBase Re(P->GetPrecision()), Im(P->GetPrecision());
  Re.SetText("1");
  Im.SetText("0.1");
  // The handlers take their operands from the processor's stack instead of through pointers. The
  // imaginary part goes first so that the real part ends on top.
  THugeProcessor::Load(P, &Im);
  THugeProcessor::Load(P, &Re);
  const auto Complex = reinterpret_cast<void (*)(TCommonFractalVars*)>(GetHugeRoutineAddress(rtPrintDoubleComplex));
  EXPECT_EQ(reinterpret_cast<void*>(GetHugeRoutineAddress(rtPrintExtendedComplex)),
            reinterpret_cast<void*>(Complex));
  Complex(Vars.Get());
  EXPECT_EQ(Line(Vars.Get()), "(" + Re.GetText() + ", " + Im.GetText() + ")");
  // The top equals RegisterCount when the stack is empty, so this shows that both operands were
  // popped.
  EXPECT_EQ(P->GetTop(), THugeProcessor::RegisterCount);

  THugeProcessor::Load(P, &Im);
  const auto Float = reinterpret_cast<void (*)(TCommonFractalVars*)>(GetHugeRoutineAddress(rtPrintExtendedFloat));
  Float(Vars.Get());
  EXPECT_EQ(Line(Vars.Get()), "(" + Re.GetText() + ", " + Im.GetText() + ")" + Im.GetText());
  EXPECT_EQ(P->GetTop(), THugeProcessor::RegisterCount);
  EXPECT_EQ(GetHugeRoutineAddress(rtPrintInt), nullptr);
}

}  // namespace
