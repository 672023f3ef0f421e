// The compiled run-time routines of printing, memory, the arbitrary-precision
// pool, objects and dynamic arrays, the print handlers of arbitrary
// precision, and the table's answers for the compiled routines.

#include "compiler/CompRoutinesRunTime.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompObjects.h"
#include "general/CommonUtils.h"
#include "general/HugeFPU.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Replaces PrintLine with what Make builds from it; a failure leaves the line
// as it was and goes to the guard of the generated code.
template <class TMake>
void AppendPrint(TCommonFractalVars* FractalVars, TMake Make) {
  // Make sees the current line only through a const reference and returns the complete new text.
  // The line itself therefore changes in the last step alone, and an exception from Make leaves
  // before that step.
  CallFromGeneratedCode([&] {
    // The string is created at the first print on this record. PrintEnd empties it but does not
    // delete it, so later print statements reuse it.
    if (FractalVars->PrintLine == nullptr) FractalVars->PrintLine = new std::string;
    std::string Text = Make(static_cast<const std::string&>(*FractalVars->PrintLine));
    FractalVars->PrintLine->swap(Text);
  });
}

// Text is taken before the Pop, because afterwards the value is no longer on the processor's
// stack. Each call uses up one stack entry, so the order of calls decides which value is read.
std::string PopText(THugeProcessor* P) {
  std::string Text;
  THugeProcessor::StoreText(P, Text);
  THugeProcessor::Pop(P);
  return Text;
}

// Entry 2 of a class's method table is what an object header points at;
// entry 1 is the class identity, entry 0 the ancestor's pointer.
void* const* MethodEntries(void* Object) { return GetObjectHeader(Object)->MethodTable; }

}  // namespace

// ---- Print ----

void PrintDoubleComplex(TCommonFractalVars* FractalVars, const double* Re, const double* Im) {
  // The old line is passed as an argument for %s, not as part of the format, so a percent sign
  // printed earlier stays plain text. With the line "z = " and the parts 1.5 and -2 the result is
  // "z = (1.5, -2)".
  AppendPrint(FractalVars, [&](const std::string& Line) { return Format("%s(%.15g, %.15g)", {Line, *Re, *Im}); });
}

void PrintExtendedComplex(TCommonFractalVars* FractalVars, const long double* Re, const long double* Im) {
  AppendPrint(FractalVars, [&](const std::string& Line) {
    // Both parts are turned into text first, so the format handles only strings and no extended
    // value has to pass through it.
    return Format("%s(%s, %s)", {Line, ExtendedToStr(*Re), ExtendedToStr(*Im)});
  });
}

void PrintDoubleFloat(TCommonFractalVars* FractalVars, const double* Value) {
  AppendPrint(FractalVars, [&](const std::string& Line) { return Format("%s%.15g", {Line, *Value}); });
}

void PrintExtendedFloat(TCommonFractalVars* FractalVars, const long double* Value) {
  AppendPrint(FractalVars, [&](const std::string& Line) { return Line + ExtendedToStr(*Value); });
}

void PrintInt(TCommonFractalVars* FractalVars, int32_t Value) {
  AppendPrint(FractalVars, [&](const std::string& Line) { return Format("%s%d", {Line, Value}); });
}

void PrintBool(TCommonFractalVars* FractalVars, uint8_t Value) {
  // Any nonzero byte counts as true, so 255 prints "true" just as 1 does.
  AppendPrint(FractalVars, [&](const std::string& Line) { return Line + (Value != 0 ? "true" : "false"); });
}

void PrintColor(TCommonFractalVars* FractalVars, const TFloatColor* Color) {
  AppendPrint(FractalVars, [&](const std::string& Line) {
    return Format("%s(%g, %g, %g, %g)", {Line, Color->Red, Color->Green, Color->Blue, Color->Alpha});
  });
}

void PrintString(TCommonFractalVars* FractalVars, const char* Text) {
  // Text is an argument too, so percent signs in a formula's own string are not read as format
  // directives.
  AppendPrint(FractalVars, [&](const std::string& Line) { return Format("%s%s", {Line, Text}); });
}

// A null reference prints as "0", tested first because there is no header to read. Otherwise the
// class name is followed by the reference count, which printing neither raises nor lowers.
void PrintObject(TCommonFractalVars* FractalVars, void* Object) {
  AppendPrint(FractalVars, [&](const std::string& Line) {
    if (Object == nullptr) return Line + "0";
    // MethodEntries points at entry 2, so index -1 is entry 1, the class identity.
    auto* ClassId = static_cast<IClassId*>(MethodEntries(Object)[-1]);
    return Format("%s%s (%d)", {Line, ClassId->GetName(), GetObjectHeader(Object)->RefCount});
  });
}

void PrintEnd(TCommonFractalVars* FractalVars, TObject* Source, int32_t PositionId) {
  CallFromGeneratedCode([&] {
    std::string Text;
    // The swap empties the line before Terminated is tested and before the error manager is
    // called. A terminated run or an exception from the manager thus leaves no old text for the
    // next print statement. If nothing was printed, an empty text is still reported.
    if (FractalVars->PrintLine != nullptr) FractalVars->PrintLine->swap(Text);
    if (!GetTerminated(*FractalVars)) GetErrorManager()->AddRunTimeText(Source, PositionId, Text);
  });
}

// PrintLine is not touched here, so a line under construction survives an error report.
void PrintError(TCommonFractalVars* FractalVars, TObject* Source, int32_t PositionId, TRunTimeError Error) {
  CallFromGeneratedCode([&] {
    if (!GetTerminated(*FractalVars)) GetErrorManager()->AddRunTimeError(Source, PositionId, Error);
  });
}

void HugePrintComplex(TCommonFractalVars* FractalVars) {
  THugeProcessor* P = FractalVars->Processor;
  AppendPrint(FractalVars, [&](const std::string& Line) {
    // The real part lies on top of the stack with the imaginary part below it. The two pops stay
    // separate statements because the order of calls within one expression is not fixed, and the
    // parts could change places.
    const std::string Re = PopText(P);
    const std::string Im = PopText(P);
    return Line + "(" + Re + ", " + Im + ")";
  });
}

void HugePrintFloat(TCommonFractalVars* FractalVars) {
  THugeProcessor* P = FractalVars->Processor;
  AppendPrint(FractalVars, [&](const std::string& Line) { return Line + PopText(P); });
}

// ---- Memory and the arbitrary-precision pool ----

void MemCopy(const void* Source, void* Destination, int32_t Count) {
  // Count is in bytes. The test also keeps a negative count from turning into an enormous size_t
  // in the cast.
  if (Count > 0) std::memmove(Destination, Source, static_cast<size_t>(Count));
}

void MemCopyHuge(THugeFloatBase* const* Source, THugeFloatBase* const* Destination, int32_t Count) {
  // Values are written into the existing destination objects and the reference arrays stay as they
  // are, so every destination must already point to a live value. The copy runs upwards: a
  // destination that is also a later source is overwritten before that source is read.
  for (int32_t I = 0; I < Count; ++I) Destination[I]->Assign(*Source[I]);
}

// The pool is used like a stack: entries below HugeTemporaryCount are handed out, those from it
// onwards are free. This routine only raises the count and does not clear the values, so a caller
// must not expect zeros.
void AllocHuge(TCommonFractalVars* FractalVars, int32_t Count, THugeFloatBase** Destination) {
  CallFromGeneratedCode([&] {
    // The cast is valid only if the record really is a THugeFractalVars, so only
    // arbitrary-precision code may call this.
    auto& Huge = *reinterpret_cast<THugeFractalVars*>(FractalVars);
    if (Huge.HugeTemporaries == nullptr) Huge.HugeTemporaries = new std::vector<THugeFloatBase*>;
    std::vector<THugeFloatBase*>& Pool = *Huge.HugeTemporaries;
    const int64_t Length = static_cast<int64_t>(Pool.size());
    if (Length - Huge.HugeTemporaryCount < Count) {
      // With 10 values, 8 in use and Count 5, only 2 are free, so the pool grows by max(8, 10) =
      // 10 to 20. An empty pool asked for 1 value gets 4. Count + 3 alone covers the request; the
      // length doubles larger pools, so growth stays rare.
      const int64_t Grow = std::max<int64_t>(int64_t{Count} + 3, Length);
      // New values take their precision from HugeZ[0], which must exist before the pool first
      // grows.
      const int32_t Precision = Huge.HugeZ[0]->GetPrecision();
      // Reserving first means push_back never has to reallocate in the loop, so it cannot fail
      // while holding a new value that the pool does not own yet.
      Pool.reserve(static_cast<size_t>(Length + Grow));
      for (int64_t I = 0; I < Grow; ++I) Pool.push_back(new THugeFloatBase(Precision));
    }
    // The pool stores pointers, so growth moves only those, and addresses handed out earlier stay
    // valid.
    for (int32_t I = 0; I < Count; ++I) Destination[I] = Pool[static_cast<size_t>(Huge.HugeTemporaryCount + I)];
    // The count rises last, so an exception while growing leaves it unchanged.
    Huge.HugeTemporaryCount += Count;
  });
}

// ---- Objects and dynamic arrays ----

void InitObjectReferences(int32_t Count, void** References) {
  // Old contents are overwritten without a release, so this is for fresh storage only.
  for (int32_t I = 0; I < Count; ++I) References[I] = nullptr;
}

void ReleaseObjectReference(TCommonFractalVars* FractalVars, void* Object) {
  CallFromGeneratedCode([&] { ReleaseObject(FractalVars, Object); });
}

void ReleaseObjectReferences(TCommonFractalVars* FractalVars, int32_t Count, void** References) {
  CallFromGeneratedCode([&] {
    // One guard covers the whole loop: an exception ends it, and the later references are not
    // visited.
    for (int32_t I = 0; I < Count; ++I) ReleaseObject(FractalVars, References[I]);
  });
}

void FreeObjectReference(TCommonFractalVars* FractalVars, void* Object) {
  CallFromGeneratedCode([&] { FreeObject(FractalVars, Object); });
}

void SetDynamicArrayLengthRoutine(void** Data, int32_t ElementInfo, int32_t NewLength) {
  CallFromGeneratedCode([&] { SetDynamicArrayLength(*Data, ElementInfo, NewLength); });
}

void* CastObject(TCommonFractalVars* FractalVars, void* Object, const void* ClassId) {
  if (Object == nullptr) return nullptr;
  // The walk starts at the object's own class and follows entry 0, at index -2, to each ancestor
  // until that is null. For C derived from B derived from A, a cast to A compares three identities
  // and succeeds at the third.
  for (void* const* Entries = MethodEntries(Object); Entries != nullptr;
       Entries = static_cast<void* const*>(Entries[-2]))
    if (Entries[-1] == ClassId) return Object;
  // A failed cast uses up the caller's reference, so the caller must not release it again. A
  // successful cast leaves the count alone.
  ReleaseObjectReference(FractalVars, Object);
  return nullptr;
}

// ---- The table ----

namespace {

// A handler's address as the table answers it; callers know its arguments.
template <class TProc>
THugeRoutineProc Handler(TProc* Proc) {
  return reinterpret_cast<THugeRoutineProc>(reinterpret_cast<void*>(Proc));
}

}  // namespace

// The addresses lose their types here, so the compiler cannot check a pairing. A changed signature
// must be matched in the code generated for that routine.
const void* GetRunTimeRoutineAddress(TRoutine Routine) {
  switch (Routine) {
    case rtMemCopy: return reinterpret_cast<const void*>(&MemCopy);
    // The count means references here but bytes for rtMemCopy, although both take three arguments.
    case rtMemCopy_Huge: return reinterpret_cast<const void*>(&MemCopyHuge);
    case rtPrintDoubleComplex: return reinterpret_cast<const void*>(&PrintDoubleComplex);
    case rtPrintExtendedComplex: return reinterpret_cast<const void*>(&PrintExtendedComplex);
    case rtPrintDoubleFloat: return reinterpret_cast<const void*>(&PrintDoubleFloat);
    case rtPrintExtendedFloat: return reinterpret_cast<const void*>(&PrintExtendedFloat);
    case rtPrintInt: return reinterpret_cast<const void*>(&PrintInt);
    case rtPrintBool: return reinterpret_cast<const void*>(&PrintBool);
    case rtPrintColor: return reinterpret_cast<const void*>(&PrintColor);
    case rtPrintString: return reinterpret_cast<const void*>(&PrintString);
    case rtPrintObject: return reinterpret_cast<const void*>(&PrintObject);
    case rtPrintEnd: return reinterpret_cast<const void*>(&PrintEnd);
    case rtPrintError: return reinterpret_cast<const void*>(&PrintError);
    case rtAllocHuge: return reinterpret_cast<const void*>(&AllocHuge);
    case rtSetDynamicArrayLength: return reinterpret_cast<const void*>(&SetDynamicArrayLengthRoutine);
    case rtInitObjectArray: return reinterpret_cast<const void*>(&InitObjectReferences);
    case rtReleaseObject: return reinterpret_cast<const void*>(&ReleaseObjectReference);
    case rtReleaseObjectArray: return reinterpret_cast<const void*>(&ReleaseObjectReferences);
    case rtFreeObject: return reinterpret_cast<const void*>(&FreeObjectReference);
    case rtCast: return reinterpret_cast<const void*>(&CastObject);
    case rtcolAdd: return reinterpret_cast<const void*>(&ColorAdd);
    case rtcolSub: return reinterpret_cast<const void*>(&ColorSub);
    case rtcolMergeNormal: return reinterpret_cast<const void*>(&MergeNormal);
    case rtcolMergeMultiply: return reinterpret_cast<const void*>(&MergeMultiply);
    case rtcolMergeScreen: return reinterpret_cast<const void*>(&MergeScreen);
    case rtcolMergeOverlay: return reinterpret_cast<const void*>(&MergeOverlay);
    case rtcolMergeSoftLight: return reinterpret_cast<const void*>(&MergeSoftLight);
    case rtcolMergeHardLight: return reinterpret_cast<const void*>(&MergeHardLight);
    case rtcolMergeDarken: return reinterpret_cast<const void*>(&MergeDarken);
    case rtcolMergeLighten: return reinterpret_cast<const void*>(&MergeLighten);
    case rtcolMergeDifference: return reinterpret_cast<const void*>(&MergeDifference);
    case rtcolMergeHue: return reinterpret_cast<const void*>(&MergeHue);
    case rtcolMergeSaturation: return reinterpret_cast<const void*>(&MergeSaturation);
    case rtcolMergeColor: return reinterpret_cast<const void*>(&MergeColor);
    case rtcolMergeLuminance: return reinterpret_cast<const void*>(&MergeLuminance);
    case rtcolMergeAddition: return reinterpret_cast<const void*>(&MergeAddition);
    case rtcolMergeSubtraction: return reinterpret_cast<const void*>(&MergeSubtraction);
    case rtcolMergeHSLAddition: return reinterpret_cast<const void*>(&MergeHSLAddition);
    case rtcolMergeRed: return reinterpret_cast<const void*>(&MergeRed);
    case rtcolMergeGreen: return reinterpret_cast<const void*>(&MergeGreen);
    case rtcolMergeBlue: return reinterpret_cast<const void*>(&MergeBlue);
    default: return nullptr;
  }
}

THugeRoutineProc GetRunTimeHugeRoutineAddress(TRoutine Routine) {
  switch (Routine) {
    // Double and extended share one handler, since the operands come from the processor's stack
    // whatever their native width.
    case rtPrintDoubleComplex:
    case rtPrintExtendedComplex: return Handler(&HugePrintComplex);
    case rtPrintDoubleFloat:
    case rtPrintExtendedFloat: return Handler(&HugePrintFloat);
    // Colour handlers expect the processor as first argument, the print handlers above the record,
    // so a caller has to choose by routine.
    case rtcolRGB: return Handler(&HugeColorRGB);
    case rtcolRGBA: return Handler(&HugeColorRGBA);
    case rtcolHSL: return Handler(&HugeColorHSL);
    case rtcolHSLA: return Handler(&HugeColorHSLA);
    case rtcolRed: return Handler(&HugeColorRed);
    case rtcolGreen: return Handler(&HugeColorGreen);
    case rtcolBlue: return Handler(&HugeColorBlue);
    case rtcolAlpha: return Handler(&HugeColorAlpha);
    case rtcolHue: return Handler(&HugeColorHue);
    case rtcolSat: return Handler(&HugeColorSat);
    case rtcolLum: return Handler(&HugeColorLum);
    case rtcolMul: return Handler(&HugeColorMul);
    case rtcolDiv: return Handler(&HugeColorDiv);
    case rtcolBlend: return Handler(&HugeColorBlend);
    case rtcolCompose: return Handler(&HugeColorCompose);
    case rtcolInsideGradient: return Handler(&kx_HugeInsideGradient);
    case rtcolOutsideGradient: return Handler(&kx_HugeOutsideGradient);
    default: return nullptr;
  }
}
