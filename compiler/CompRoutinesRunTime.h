#pragma once
// The run-time routines of generated formula code that are compiled
// functions: colour arithmetic and the merge modes, the print statement,
// block copies, the arbitrary-precision pool, objects and dynamic arrays;
// the helpers that the colour bodies of CompRoutinesColor.S hand over to;
// and the arbitrary-precision handlers of the colour and print routines.
//
// All of them are called from generated code with the platform's C calling
// convention. None lets an exception unwind through generated frames: a
// routine that can fail runs its work through CallFromGeneratedCode
// (compiler/CompExecutable.h), which hands the exception to the guard of
// CallGeneratedCode.

#include <cstdint>

#include "compiler/CompGeneralVars.h"
#include "compiler/CompRoutines.h"
#include "compiler/CompErrors.h"

class TObject;

// The colour lookup of a coloring, which the gradient routines use. The
// InsideMapper and OutsideMapper fields of the fractal variables hold an
// IGradientColorMapper* (or nullptr). Only read, from every calculating
// thread at once.
class IGradientColorMapper {
public:
  // The gradient colour for a coloring value.
  virtual TFloatColor GradientColor(float Value) = 0;
  // The same with floating-point exceptions masked (and the previous
  // control state restored), for arbitrary-precision code.
  virtual TFloatColor GradientColorMasked(float Value) = 0;

protected:
  ~IGradientColorMapper() = default;
};

// ---- Colours (roDelphi): RDI first colour, RSI second, RDX result ----

void ColorAdd(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void ColorSub(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);

// The merge modes: A the bottom colour, B the top colour; the result's alpha
// is B's.
void MergeNormal(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeMultiply(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeScreen(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeOverlay(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeSoftLight(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeHardLight(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeDarken(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeLighten(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeDifference(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeHue(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeSaturation(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeColor(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeLuminance(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeAddition(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeSubtraction(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeHSLAddition(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeRed(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeGreen(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void MergeBlue(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);

// The helpers of the colour bodies (called with RSP aligned to 16 and an
// empty x87 stack). Hue and saturation/lightness go to the Scratch words.
extern "C" void kx_ColorHSLToRGB(TFloatColor* Color);
extern "C" void kx_ColorHue(const TFloatColor* Color, TCommonFractalVars* FractalVars);
extern "C" void kx_ColorSaturationLightness(const TFloatColor* Color, TCommonFractalVars* FractalVars);
// The first word of Result holds the index; Outside: 0 InsideMapper, else
// OutsideMapper. A record without that mapper leaves the colour as it is.
extern "C" void kx_ColorGradient(TCommonFractalVars* FractalVars, TFloatColor* Result, int32_t Outside);

// ---- Print (roDelphi + roPassFractalVars): each appends to PrintLine ----

void PrintDoubleComplex(TCommonFractalVars* FractalVars, const double* Re, const double* Im);
void PrintExtendedComplex(TCommonFractalVars* FractalVars, const long double* Re, const long double* Im);
void PrintDoubleFloat(TCommonFractalVars* FractalVars, const double* Value);
void PrintExtendedFloat(TCommonFractalVars* FractalVars, const long double* Value);
void PrintInt(TCommonFractalVars* FractalVars, int32_t Value);
void PrintBool(TCommonFractalVars* FractalVars, uint8_t Value);
void PrintColor(TCommonFractalVars* FractalVars, const TFloatColor* Color);
void PrintString(TCommonFractalVars* FractalVars, const char* Text);
void PrintObject(TCommonFractalVars* FractalVars, void* Object);
// Source: the owner word of the formula's instance data. Unless Terminated,
// PrintLine goes to the error manager as a run-time message; then it is
// emptied in every case.
void PrintEnd(TCommonFractalVars* FractalVars, TObject* Source, int32_t PositionId);
// Unless Terminated, the run-time error goes to the error manager.
void PrintError(TCommonFractalVars* FractalVars, TObject* Source, int32_t PositionId, TRunTimeError Error);

// ---- Memory and the arbitrary-precision pool ----

// Overlapping areas are copied correctly.
void MemCopy(const void* Source, void* Destination, int32_t Count);
// Assigns the values of Count references.
void MemCopyHuge(THugeFloatBase* const* Source, THugeFloatBase* const* Destination, int32_t Count);
// Hands out the next Count values of the record's pool into Destination,
// growing the pool by max(Count + 3, its length) when too few are free.
void AllocHuge(TCommonFractalVars* FractalVars, int32_t Count, THugeFloatBase** Destination);

// ---- Objects and dynamic arrays ----

void InitObjectReferences(int32_t Count, void** References);
void ReleaseObjectReference(TCommonFractalVars* FractalVars, void* Object);
void ReleaseObjectReferences(TCommonFractalVars* FractalVars, int32_t Count, void** References);
void FreeObjectReference(TCommonFractalVars* FractalVars, void* Object);
void SetDynamicArrayLengthRoutine(void** Data, int32_t ElementInfo, int32_t NewLength);
// Object unchanged when its class or an ancestor has the identity ClassId;
// otherwise one reference is released and the answer is nullptr.
void* CastObject(TCommonFractalVars* FractalVars, void* Object, const void* ClassId);

// ---- Arbitrary-precision handlers ----

// Colour handlers: the processor first, the colour addresses as in the
// native bodies; real operands are taken from the processor's stack and
// computed in single precision.
void HugeColorRGB(THugeProcessor* P, TFloatColor* Result);
void HugeColorRGBA(THugeProcessor* P, TFloatColor* Result);
void HugeColorHSL(THugeProcessor* P, TFloatColor* Result);
void HugeColorHSLA(THugeProcessor* P, TFloatColor* Result);
void HugeColorRed(THugeProcessor* P, const TFloatColor* Color);
void HugeColorGreen(THugeProcessor* P, const TFloatColor* Color);
void HugeColorBlue(THugeProcessor* P, const TFloatColor* Color);
void HugeColorAlpha(THugeProcessor* P, const TFloatColor* Color);
void HugeColorHue(THugeProcessor* P, const TFloatColor* Color);
void HugeColorSat(THugeProcessor* P, const TFloatColor* Color);
void HugeColorLum(THugeProcessor* P, const TFloatColor* Color);
void HugeColorMul(THugeProcessor* P, const TFloatColor* Source, TFloatColor* Result);
void HugeColorDiv(THugeProcessor* P, const TFloatColor* Source, TFloatColor* Result);
void HugeColorBlend(THugeProcessor* P, const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
void HugeColorCompose(THugeProcessor* P, const TFloatColor* A, const TFloatColor* B, TFloatColor* Result);
// The gradient handlers (CompRoutinesColor.S) pass the record from R14 on to
// this one, which looks the index up with the mapper's masked lookup.
extern "C" void kx_ColorHugeGradient(THugeProcessor* P, TFloatColor* Result, TCommonFractalVars* FractalVars,
                                     int32_t Outside);
extern "C" void kx_HugeInsideGradient(THugeProcessor* P, TFloatColor* Result);
extern "C" void kx_HugeOutsideGradient(THugeProcessor* P, TFloatColor* Result);

// Print handlers: the record first; the values on its processor's stack.
// Complex: "(" real ", " imaginary ")", both popped. Real: the text, popped.
void HugePrintComplex(TCommonFractalVars* FractalVars);
void HugePrintFloat(TCommonFractalVars* FractalVars);

// ---- The table's part for these routines ----

// The address of the compiled or hand-written body of a colour, print,
// object or memory routine; nullptr for every other routine.
const void* GetRunTimeRoutineAddress(TRoutine Routine);
// The arbitrary-precision handler of a colour or print routine; nullptr for
// every other routine.
THugeRoutineProc GetRunTimeHugeRoutineAddress(TRoutine Routine);
