#pragma once
// The coloring slots of a layer: the inside coloring (pixels that never bail
// out) and the outside coloring (pixels that do). A coloring slot is a
// formula slot whose entries have the sections INIT, LOOP and FINAL; it adds
// the coloring keys (density, transfer function, offset, repeat, solid
// colour), a default coloring for a slot without FINAL code, the four code
// images of its sections and the per-thread instance data.
//
// The fractal formula's main routine carries both colorings' per-iteration
// code (GatherLoopUsage, AppendLoopCode): whenever a coloring compiles or
// links, it fires its relink event, and the layer makes the fractal formula
// relink.
//
// PrepareInstance, ReleaseInstance and the routines run on calculation
// threads, each with its own fractal-variable record; they only read the
// slot. Everything else runs on the thread that owns the document.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "fractal/FracAbstractFormula.h"
#include "general/GenValues.h"
#include "platform/rtl/Types.h"

// How the gradient index of a coloring is shaped before the gradient is
// looked up; stored as its index.
enum TColoringTransfer : uint8_t {
  trNone,
  trLinear,
  trSqr,
  trSqrt,
  trCube,
  trCubeRoot,
  trLog,
  trExp,
  trSin,
  trArcTan
};
constexpr int32_t ColoringTransferCount = trArcTan + 1;

// cmDirect: the coloring writes a colour (#color) instead of a gradient
// index.
enum TColoringMode : uint8_t { cmGradient, cmDirect };

// The coloring of a slot without FINAL code: the iteration count / 100, a
// pattern of squares of side 0.25, or a ramp over the image from left to
// right.
enum TColoringDefaultMode : uint8_t { cdNone, cdBlocks, cdGradient };

// The configurations of inside and outside coloring entries, made on first
// use and freed with the module.
TCompilerConfiguration* GetInsideColoringConfiguration();
TCompilerConfiguration* GetOutsideColoringConfiguration();

// The default FINAL routine of a mode in one precision: it writes the
// record's index (#index), in fpHuge on the record's software floating-point
// unit.
TGeneratedCodeEntry GetDefaultColoringRoutine(TColoringDefaultMode Mode, TFloatPrecision Precision);

class TAbstractColoring : public TAbstractFormula {
public:
  ~TAbstractColoring() override;

  // The default mode, and no formula (ClearFormula).
  void UseNoneDefault();
  void UseBlocksDefault();
  void UseGradientDefault();

  // Reads the coloring section with DefaultSolidColor as the default of
  // "solid" (the layer's older "insolid" or "outsolid" value); the previous
  // default is restored afterwards, also when reading fails.
  void ReadColoringPar(TParReader& Reader, uint32_t DefaultSolidColor);

  // The entry points of the linked images. INIT: a routine that does nothing
  // when INIT is empty; the two LOOP entries: nullptr when LOOP is empty;
  // FINAL: the default mode's routine of the slot's precision when FINAL is
  // empty.
  TGeneratedCodeEntry GetInitRoutine();
  TGeneratedCodeEntry GetLoopRoutine();
  TGeneratedCodeEntry GetFramedLoopRoutine();
  TGeneratedCodeEntry GetFinalRoutine();

  // The compiled program reads or writes #z (the layer then calculates
  // without symmetry).
  bool UsesZ();

  // Allocates the instance data block (data size, zero-filled; initialised
  // when the size is above 0) into the record's InsideInstance or
  // OutsideInstance, and the four routine entries into the coloring's entry
  // fields: init, framed loop, loop, final. The record's precision must be
  // the slot's.
  virtual void PrepareInstance(TCommonFractalVars* FractalVars) = 0;
  // Finalises (data size above 0) and frees the block, and clears the field.
  virtual void ReleaseInstance(TCommonFractalVars* FractalVars) = 0;

  // What the fractal formula's main routine needs to carry this coloring's
  // per-iteration code: the loop block's registers are merged into
  // Registers, StackSize is raised to the block's frame size, and CodeSize
  // grows by the block's size plus one instance load. Nothing without loop
  // section.
  void GatherLoopUsage(TRegisterSet& Registers, int32_t& StackSize, int32_t& CodeSize);
  // Appends the load of this coloring's instance pointer and the loop block
  // to Image; nothing without loop section.
  void AppendLoopCode(TExecutableCodeAssembler* Image);
  // The LOOP section's code block when it holds code, else nullptr; valid
  // until the next compile or link.
  TRoutineAssembler* GetLoopSection() const { return FLoopSection; }

  TColoringDefaultMode GetDefaultMode() const { return FDefaultMode; }
  TColoringMode GetColoringMode() const { return FColoringMode; }
  TColoringTransfer GetDefaultTransfer() const { return FDefaultTransfer; }
  uint32_t GetDefaultSolidColor() const { return FDefaultSolidColor; }
  void SetDefaultSolidColor(uint32_t Value) { FDefaultSolidColor = Value; }

  // The animated values of the coloring keys.
  IFloatValue* GetDensity() const { return FDensity.get(); }
  IOrdinalValue* GetTransferFunction() const { return FTransferFunction.get(); }
  IOrdinalValue* GetOffset() const { return FOffset.get(); }
  IOrdinalValue* GetRepeat() const { return FRepeat.get(); }
  IColorValue* GetSolidColor() const { return FSolidColor.get(); }

  // The four owned images; nullptr when no executable image class is
  // installed.
  TExecutableCodeAssembler* GetInitCode() const { return FInitCode.get(); }
  TExecutableCodeAssembler* GetFramedLoopCode() const { return FFramedLoopCode.get(); }
  TExecutableCodeAssembler* GetLoopCode() const { return FLoopCode.get(); }
  TExecutableCodeAssembler* GetFinalCode() const { return FFinalCode.get(); }

  // Fired after each compile or link of the slot.
  const TNotifyEvent& GetOnRelink() const { return FOnRelink; }
  void SetOnRelink(const TNotifyEvent& Value) { FOnRelink = Value; }
  // Fired when the solid colour changes (no recalculation is requested).
  const TNotifyEvent& GetOnSolidColorChange() const { return FOnSolidColorChange; }
  void SetOnSolidColorChange(const TNotifyEvent& Value) { FOnSolidColorChange = Value; }

  // Density, transfer function, offset and repeat request a recalculation
  // with their caption; the solid colour fires its event.
  void ValueChanged(IAnimatedObject* Value) override;

protected:
  // The slot part, the four images and the keys' values. The leaf class
  // ends its constructor with UseNoneDefault.
  TAbstractColoring(TAnimationContainer* Owner, TCompilerConfiguration* Configuration, TFileTypeId FileType,
                    TColoringTransfer DefaultTransfer);

  // The slot's step, then the loop section and the four images; then the
  // relink event.
  void CodeCompiled() override;
  // The slot's settings, the coloring mode; an unanimated transfer function
  // "none" becomes "linear" when the slot has a formula.
  void ReadSettings() override;
  void ReadAnimatedValues(TParReader& Reader) override;
  void ResetSettings() override;
  void ReadParSettings(TParReader& Reader, const std::string& Key) override;
  void WriteParSettings(TParWriter& Writer) override;

  // The back end's block of that section when it holds code, else nullptr.
  TRoutineAssembler* SectionWithCode(const std::string& Name);
  // The block (nullptr for data size 0) with its storage initialised.
  void* NewInstanceData();
  void FreeInstanceData(void* Data);
  // The four entries in the order of the record's fields.
  void FillEntries(void** Entries);

private:
  TColoringDefaultMode FDefaultMode = cdNone;
  uint32_t FDefaultSolidColor = 0xFF000000u;
  TColoringTransfer FDefaultTransfer;
  std::shared_ptr<IFloatValue> FDensity;
  std::unique_ptr<TExecutableCodeAssembler> FFinalCode;
  std::unique_ptr<TExecutableCodeAssembler> FInitCode;
  std::unique_ptr<TExecutableCodeAssembler> FFramedLoopCode;
  std::unique_ptr<TExecutableCodeAssembler> FLoopCode;
  TRoutineAssembler* FLoopSection = nullptr;
  TColoringMode FColoringMode = cmGradient;
  std::shared_ptr<IOrdinalValue> FOffset;
  std::string FDensityText;
  std::string FOffsetText;
  std::string FRepeatText;
  std::string FSolidText;
  std::string FTransferText;
  std::shared_ptr<IOrdinalValue> FRepeat;
  std::shared_ptr<IColorValue> FSolidColor;
  std::shared_ptr<IOrdinalValue> FTransferFunction;
  TNotifyEvent FOnRelink;
  TNotifyEvent FOnSolidColorChange;
};

class TInsideColoring final : public TAbstractColoring {
public:
  explicit TInsideColoring(TAnimationContainer* Owner);

  void PrepareInstance(TCommonFractalVars* FractalVars) override;
  void ReleaseInstance(TCommonFractalVars* FractalVars) override;

protected:
  int32_t GetInstanceOffset() override;
};

class TOutsideColoring final : public TAbstractColoring {
public:
  explicit TOutsideColoring(TAnimationContainer* Owner);

  void PrepareInstance(TCommonFractalVars* FractalVars) override;
  void ReleaseInstance(TCommonFractalVars* FractalVars) override;

protected:
  int32_t GetInstanceOffset() override;
};
