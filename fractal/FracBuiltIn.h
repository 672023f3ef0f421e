#pragma once
// The fractal formulas built into the program: the Mandelbrot set and the
// Julia set of z^2 + c, run as native routines in every precision instead of
// compiled entries. A fractal formula entry selects one through its BUILTIN
// section (TYPE 1 Mandelbrot, 2 Julia). The manager lists them and holds the
// default routine that a fractal formula slot without code runs.
//
// The routines belong to the calculation engine's iteration drivers, which
// install them at start-up (SetRoutine, SetDefaultRoutine) before any
// calculation thread runs; until then a precision has no routine, and
// Execute and ExecuteDefault raise EBuiltInFormulaError instead of running
// anything. Apart from that installation the formulas and the manager are
// read-only and shared by all calculation threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompParameters.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TFloatConfiguration;
class THugeFloatMath;
class TParamList;

// Execute or ExecuteDefault for a precision whose routine is not installed.
KX_DECLARE_EXCEPTION(EBuiltInFormulaError, Exception);

// The kinds of built-in formula, their index in the manager.
constexpr int32_t BuiltInMandelbrot = 0;
constexpr int32_t BuiltInJulia = 1;
// Bytes of a built-in formula's instance data block.
constexpr int32_t BuiltInDataSize = 128;

// The instance data block by precision. Start is the Mandelbrot formula's
// start or the Julia formula's seed; the square of start is kept for the
// Mandelbrot formula only (the Julia formula leaves those bytes alone). The
// bailout is a double at byte 64 (the ninth double) in every precision.
struct TBuiltInDoubleData {
  TDoubleComplex Start;
  TDoubleComplex StartSquared;
  double Unused[4];
  double Bailout;
};
// Each 80-bit value in a 16-byte cell.
struct TBuiltInExtendedData {
  TExtendedComplex Start;
  TExtendedComplex StartSquared;
  double Bailout;
};
// Numbers of the configuration's digits, owned by the block from PrepareData
// to FinalizeData.
struct TBuiltInHugeData {
  THugeFloatMath* StartRe;
  THugeFloatMath* StartIm;
  THugeFloatMath* HugeBailout;
  double Unused[5];
  double Bailout;
};
static_assert(offsetof(TBuiltInDoubleData, StartSquared) == 16 && offsetof(TBuiltInDoubleData, Bailout) == 64);
static_assert(offsetof(TBuiltInExtendedData, StartSquared) == 32 && offsetof(TBuiltInExtendedData, Bailout) == 64);
static_assert(offsetof(TBuiltInHugeData, HugeBailout) == 16 && offsetof(TBuiltInHugeData, Bailout) == 64);
static_assert(sizeof(TBuiltInDoubleData) <= BuiltInDataSize && sizeof(TBuiltInExtendedData) <= BuiltInDataSize &&
              sizeof(TBuiltInHugeData) <= BuiltInDataSize);

class TBuiltInFormula : public TObject {
public:
  // Kind: BuiltInMandelbrot or BuiltInJulia. Declares a complex parameter
  // "start" (Mandelbrot) or "seed" (Julia), then a float parameter "bailout".
  explicit TBuiltInFormula(int32_t Kind);
  ~TBuiltInFormula() override;
  TBuiltInFormula(const TBuiltInFormula&) = delete;
  TBuiltInFormula& operator=(const TBuiltInFormula&) = delete;

  // Fills Data (BuiltInDataSize bytes, 16-byte aligned, zero-filled or
  // emptied by FinalizeData) from the current values of the parameters
  // "start" or "seed" (complex) and "bailout" (float) of Params, in the
  // configuration's precision. A parameter that is missing, or not of that
  // kind, counts as 0. Under fpHuge the three numbers are made from the
  // values' texts; when a text cannot be read (EHugeError) the block is left
  // without numbers.
  void PrepareData(void* Data, const TFloatConfiguration* Configuration, TParamList* Params) const;
  // Under fpHuge frees the three numbers and clears their places, so a
  // second call does nothing; nothing in the other precisions.
  void FinalizeData(void* Data, const TFloatConfiguration* Configuration) const;
  // Runs the routine of that precision on the record under the guard of
  // generated code (CallGeneratedCode). EBuiltInFormulaError when none is
  // installed.
  void Execute(TCommonFractalVars* FractalVars, TFloatPrecision Precision) const;

  // Nothing until installed.
  TGeneratedCodeEntry GetRoutine(TFloatPrecision Precision) const;
  // Installs the routine of a precision (nullptr: none) and answers the one
  // installed before, so a test restores it. At start-up, before any
  // calculation thread runs.
  TGeneratedCodeEntry SetRoutine(TFloatPrecision Precision, TGeneratedCodeEntry Routine);

  const std::string& GetName() const { return FName; }
  int32_t GetDataSize() const { return FDataSize; }
  int32_t GetKind() const { return FKind; }
  TParamInfoList* GetParamInfoList() const { return FParamInfoList.get(); }

private:
  std::string FName;
  int32_t FDataSize = BuiltInDataSize;
  int32_t FKind;
  TGeneratedCodeEntry FRoutines[FloatPrecisionCount] = {};
  std::unique_ptr<TParamInfoList> FParamInfoList;
};

class TBuiltInManager : public TObject {
public:
  // Mandelbrot, then Julia.
  TBuiltInManager();
  ~TBuiltInManager() override;
  TBuiltInManager(const TBuiltInManager&) = delete;
  TBuiltInManager& operator=(const TBuiltInManager&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // EListError for an index out of range.
  TBuiltInFormula* GetItem(int32_t Index) const;

  // Runs the default routine of that precision on the record under the guard
  // of generated code. EBuiltInFormulaError when none is installed.
  void ExecuteDefault(TCommonFractalVars* FractalVars, TFloatPrecision Precision) const;
  // Nothing until installed.
  TGeneratedCodeEntry GetDefaultRoutine(TFloatPrecision Precision) const;
  // Installs the default routine of a precision (nullptr: none) and answers
  // the one installed before. At start-up, before any calculation thread runs.
  TGeneratedCodeEntry SetDefaultRoutine(TFloatPrecision Precision, TGeneratedCodeEntry Routine);

private:
  std::vector<std::unique_ptr<TBuiltInFormula>> FItems;
  TGeneratedCodeEntry FDefaultRoutines[FloatPrecisionCount] = {};
};

// The module's manager: made on first use, freed by the module finalisation.
TBuiltInManager& BuiltInManager();
