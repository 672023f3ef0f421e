#include "fractal/FracColoring.h"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "animation/AnimColors.h"
#include "animation/AnimFloats.h"
#include "animation/AnimOrdinals.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompStorage.h"
#include "general/GenAlignedBlocks.h"
#include "general/GenColor.h"
#include "general/HugeFPU.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The value names of TColoringTransfer, in its order.
constexpr const char* TransferNames = "none,linear,sqr,sqrt,cube,cuberoot,log,exp,sin,arctan";

constexpr uint32_t OpaqueBlack = 0xFF000000u;

// What INIT and LOOP of a coloring may read; FINAL also reads #numiter.
const TPredefinedSet ColoringReadable{prePixel,   preRandom,     prePi,         preE,       preMaxIter,
                                      preScreenMax, preScreenPixel, preWhiteSq,  preWidth,   preHeight,
                                      preX,       preY,          preCenter,     preMagn,    preAngle,
                                      preStretch, preSkew,       preZ,          preRandomRange,
                                      preCalculationPurpose};

// CreateFormulaSlotConfiguration hands its default section back through Default; it is added after
// the three code sections, so it follows INIT, LOOP and FINAL in the order of sections.
std::unique_ptr<TCompilerConfiguration> CreateColoringSlotConfiguration(TColoringFormulaType Type) {
  std::unique_ptr<TFormulaSection> Default;
  std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaSlotConfiguration(Default);
  TCompilerConfiguration& C = *Configuration;
  C.SetColoringFormulaType(Type);
  C.AddLeadingSection("INIT");
  C.AddLeadingSection("GLOBAL");
  C.SetStartSectionName("FINAL");
  // The configuration takes ownership of the section; the returned raw pointer is kept because the
  // OLDZ handler below needs all three sections.
  auto AddCodeSection = [&](const char* Name, const TPredefinedSet& Readable, const TPredefinedSet& Writable) {
    auto Section = std::make_unique<TFormulaSection>(Name, stCode);
    Section->AddReadable(Readable);
    Section->AddWritable(Writable);
    return C.AddSection(std::move(Section));
  };
  TFormulaSection* Init = AddCodeSection("INIT", ColoringReadable, {});
  TFormulaSection* Loop = AddCodeSection("LOOP", ColoringReadable, {});
  // FINAL is the one code section here with writable predefined symbols: INIT and LOOP get an
  // empty set, so a coloring delivers its result at the end of a pixel.
  TFormulaSection* Final =
      AddCodeSection("FINAL", ColoringReadable + TPredefinedSet{preNumIter}, {preIndex, preSolid, preColor});
  // A coloring yields either a gradient index or a finished colour. ReadSettings later derives the
  // coloring mode from the use of #color.
  C.AddExclusivePair(preIndex, preColor);
  C.AddSection(std::move(Default));
  C.AddCustomFunction("OLDZ", std::make_unique<TOldZHandler>(Init, Loop, Final));
  return Configuration;
}

// Owns both configurations. They are member initialisers of one module object, so asking for
// either builds both, and the getters return pointers that live as long as this object.
struct TColoringConfigurations {
  std::unique_ptr<TCompilerConfiguration> Inside = CreateColoringSlotConfiguration(cftInside);
  std::unique_ptr<TCompilerConfiguration> Outside = CreateColoringSlotConfiguration(cftOutside);
};

// ---------------------------------------------------------------------------
// The routines of a slot without code

// The loop templates call the colorings' entries unconditionally: an empty
// INIT is this.
void NoColoringRoutine(void*) {}

// The factor is a single-precision number; the product is formed in the
// routine's precision.
constexpr float IterationFactor = 0.01f;

// (floor(4 re) + floor(4 im)) / 2 has the fraction 0 or 0.5 by the parity of
// the sum.
template <class TFloat>
TFloat BlockIndex(TFloat Re, TFloat Im) {
  // Example: Re = 0.3, Im = 0.1 gives floor(1.2) + floor(0.4) = 1, S = 0.5 and the index 0.5. Re =
  // -0.1, Im = 0 gives floor(-0.4) = -1, S = -0.5 and -0.5 - (-1) = 0.5. Rounding down instead of
  // towards zero keeps the squares the same size across the axes.
  const TFloat S = (std::floor(4 * Re) + std::floor(4 * Im)) * TFloat(0.5);
  return S - std::floor(S);
}

// An image without width has no ramp: index 0.
template <class TFloat>
TFloat RampIndex(const TCommonFractalVars& Common) {
  // Both operands are converted before the division, so the quotient keeps its fraction: column
  // 200 of 800 gives 0.25, and the last column, 799, gives 0.99875. The index stays below 1 while
  // PixelX is below ImageWidth.
  return Common.ImageWidth > 0 ? TFloat(Common.PixelX) / TFloat(Common.ImageWidth) : TFloat(0);
}

// The float factor is widened, not rewritten as a double 0.01, and lies slightly below it: 100
// iterations give about 0.99999998, not exactly 1.
void NoneDouble(void* Vars) {
  auto& V = *static_cast<TDoubleFractalVars*>(Vars);
  V.Fields.IndexValue = V.Common.IterationCount * static_cast<double>(IterationFactor);
}

void NoneExtended(void* Vars) {
  auto& V = *static_cast<TExtendedFractalVars*>(Vars);
  V.Fields.IndexValue = static_cast<long double>(V.Common.IterationCount) * static_cast<long double>(IterationFactor);
}

// Works from the pixel's coordinates, not from its screen column as the ramp does, so the squares
// keep their size of 0.25 in those coordinates whatever the image width.
void BlocksDouble(void* Vars) {
  auto& V = *static_cast<TDoubleFractalVars*>(Vars);
  V.Fields.IndexValue = BlockIndex(V.Fields.Pixel.Re, V.Fields.Pixel.Im);
}

void BlocksExtended(void* Vars) {
  auto& V = *static_cast<TExtendedFractalVars*>(Vars);
  V.Fields.IndexValue = BlockIndex(V.Fields.Pixel.Re, V.Fields.Pixel.Im);
}

void GradientDouble(void* Vars) {
  auto& V = *static_cast<TDoubleFractalVars*>(Vars);
  V.Fields.IndexValue = RampIndex<double>(V.Common);
}

void GradientExtended(void* Vars) {
  auto& V = *static_cast<TExtendedFractalVars*>(Vars);
  V.Fields.IndexValue = RampIndex<long double>(V.Common);
}

// The arbitrary-precision forms work on the record's processor with a
// balanced stack; a failure of the processor goes to the caller's guard.
void NoneHuge(void* Vars) {
  auto& V = *static_cast<THugeFractalVars*>(Vars);
  CallFromGeneratedCode([&] {
    // The count and the factor are pushed, MulPop leaves their product alone on the stack, and
    // StorePop moves it into the index, which leaves the stack as it was found.
    THugeProcessor* P = V.Common.Processor;
    THugeProcessor::LoadInteger(P, V.Common.IterationCount);
    THugeProcessor::LoadExtended(P, IterationFactor);
    THugeProcessor::MulPop(P, 1);
    THugeProcessor::StorePop(P, V.HugeIndex);
  });
}

// Floor saturates at 32 bits, so the parity holds for |4 x| below 2^31.
void BlocksHuge(void* Vars) {
  auto& V = *static_cast<THugeFractalVars*>(Vars);
  CallFromGeneratedCode([&] {
    THugeProcessor* P = V.Common.Processor;
    int64_t Sum = 0;
    for (int32_t Part = 0; Part < 2; ++Part) {
      THugeProcessor::Load(P, V.HugePixel[Part]);
      THugeProcessor::LoadInteger(P, 4);
      THugeProcessor::MulPop(P, 1);
      // Floor leaves its operand on the stack, hence the Pop that follows. The sum has 64 bits
      // because two floors near the 32-bit limit would overflow a 32-bit sum.
      Sum += THugeProcessor::Floor(P);
      THugeProcessor::Pop(P);
    }
    // The low bit gives the parity of negative sums too: for -1 it is 1, which leads to the same
    // 0.5 as in BlockIndex. One halved on the processor forms that 0.5.
    if ((Sum & 1) != 0) {
      THugeProcessor::LoadOne(P);
      THugeProcessor::Half(P);
    } else {
      THugeProcessor::LoadZero(P);
    }
    THugeProcessor::StorePop(P, V.HugeIndex);
  });
}

void GradientHuge(void* Vars) {
  auto& V = *static_cast<THugeFractalVars*>(Vars);
  CallFromGeneratedCode([&] {
    THugeProcessor* P = V.Common.Processor;
    // Both branches leave exactly one value on the stack for the StorePop below; a branch that
    // left none or two would unbalance it.
    if (V.Common.ImageWidth > 0) {
      THugeProcessor::LoadInteger(P, V.Common.PixelX);
      THugeProcessor::LoadInteger(P, V.Common.ImageWidth);
      THugeProcessor::DivPop(P, 1);
    } else {
      THugeProcessor::LoadZero(P);
    }
    THugeProcessor::StorePop(P, V.HugeIndex);
  });
}

// Rows are indexed by TColoringDefaultMode and columns by TFloatPrecision, so a change in the
// order of either enumeration has to be repeated here. A further mode needs a row, and a wider
// range check in GetDefaultColoringRoutine.
constexpr TGeneratedCodeEntry DefaultRoutines[3][FloatPrecisionCount] = {
    {&NoneDouble, &NoneExtended, &NoneHuge},
    {&BlocksDouble, &BlocksExtended, &BlocksHuge},
    {&GradientDouble, &GradientExtended, &GradientHuge},
};

// The length is tested before the address is taken, so an image without code yields nullptr.
// GetInitRoutine and GetFinalRoutine replace that by a working routine, while the two LOOP getters
// pass it on.
TGeneratedCodeEntry EntryOf(TExecutableCodeAssembler* Image) {
  if (Image == nullptr || Image->GetLength() == 0) return nullptr;
  return reinterpret_cast<TGeneratedCodeEntry>(Image->GetCode());
}

void ApplyText(TParReader& Reader, IAnimatedObject* Value, const std::string& Text) {
  // The read is a statement of its own, since an assert disappears with its argument in builds
  // with NDEBUG; the cast to void then keeps Animated from counting as unused.
  const bool Animated = Reader.ReadAnimatedObject(Value, Text);
  assert(Animated && "the coloring keys are animated values");
  (void)Animated;
}

// Casts across from a value interface to the animated object behind it. ValueChanged relies on the
// result being the same address that the notification carries. An empty pointer gives nullptr.
template <class I>
IAnimatedObject* AnimatedOf(const std::shared_ptr<I>& Value) {
  return dynamic_cast<IAnimatedObject*>(Value.get());
}

// A named ordinal written as its index (the names are the values' text
// form); Default -1: always written. A value with keys is written in its
// animated text form, or left out at its default when only current values
// are written, as the writer does for other values.
void WriteIndex(TParWriter& Writer, const std::string& Name, IOrdinalValue* Value, int32_t Default) {
  IAnimatedObject* Animated = dynamic_cast<IAnimatedObject*>(Value);
  const bool HasKeys = Animated != nullptr && Animated->GetState().Contains(asAnimated);
  // Example for "repeat" with default 1: a value without keys is left out at 1 and written as 0 at
  // 0. With keys, the whole animation is written even if the current value is 1, unless the writer
  // takes current values alone.
  if (HasKeys && !Writer.GetCurrentValuesOnly())
    Writer.WriteString(Name, Animated->GetAsText());
  else if (Value->GetValue() != Default)
    Writer.WriteInteger(Name, Value->GetValue());
}

}  // namespace

TCompilerConfiguration* GetInsideColoringConfiguration() {
  return GetModuleObject<TColoringConfigurations>().Inside.get();
}

TCompilerConfiguration* GetOutsideColoringConfiguration() {
  return GetModuleObject<TColoringConfigurations>().Outside.get();
}

TGeneratedCodeEntry GetDefaultColoringRoutine(TColoringDefaultMode Mode, TFloatPrecision Precision) {
  // Both arguments index the table directly and must be in range; the assert checks this in debug
  // builds.
  assert(Mode <= cdGradient && Precision <= fpHuge && "a default mode and a precision");
  return DefaultRoutines[Mode][Precision];
}

// ---------------------------------------------------------------------------
// TAbstractColoring

TAbstractColoring::TAbstractColoring(TAnimationContainer* Owner, TCompilerConfiguration* Configuration,
                                     TFileTypeId FileType, TColoringTransfer DefaultTransfer)
    : TAbstractFormula(Owner, Configuration, FileType), FDefaultTransfer(DefaultTransfer) {
  if (GetExecutableCodeAssemblerClass()->Create != nullptr) {
    FFinalCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
    FInitCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
    FFramedLoopCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
    FLoopCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
  }
  // FDefaultSolidColor already holds opaque black here, because member initialisers run before the
  // constructor body. The offset range is symmetric and leaves out -2147483648, so an offset can
  // be negated without overflow.
  CreateAnimatedFloatValue(FDensity, this, {}, 1);
  CreateAnimatedEnumeration(FTransferFunction, this, DefaultTransfer, TransferNames);
  CreateAnimatedOrdinal(FOffset, this, 0, -2147483647, 2147483647);
  CreateAnimatedBoolean(FRepeat, this, 1);
  CreateAnimatedColor(FSolidColor, this, FDefaultSolidColor, false);
}

TAbstractColoring::~TAbstractColoring() {
  // The loop section is borrowed from the back end, so the pointer is cleared and not freed; the
  // images are owned.
  FLoopSection = nullptr;
  FFinalCode.reset();
  FInitCode.reset();
  FFramedLoopCode.reset();
  FLoopCode.reset();
}

void TAbstractColoring::UseNoneDefault() {
  // The mode is set first, so that whatever ClearFormula triggers already sees the new one.
  // Clearing is needed as well: GetFinalRoutine consults the mode only while the FINAL image is
  // empty.
  FDefaultMode = cdNone;
  ClearFormula();
}

void TAbstractColoring::UseBlocksDefault() {
  FDefaultMode = cdBlocks;
  ClearFormula();
}

void TAbstractColoring::UseGradientDefault() {
  FDefaultMode = cdGradient;
  ClearFormula();
}

void TAbstractColoring::ReadColoringPar(TParReader& Reader, uint32_t DefaultSolidColor) {
  // Replacing the field is enough, since ResetSettings turns it into the text that holds unless a
  // "solid" key overwrites it.
  LoadFromParWith(Reader, FDefaultSolidColor, DefaultSolidColor);
}

TGeneratedCodeEntry TAbstractColoring::GetInitRoutine() {
  TGeneratedCodeEntry Entry = EntryOf(FInitCode.get());
  return Entry != nullptr ? Entry : &NoColoringRoutine;
}

TGeneratedCodeEntry TAbstractColoring::GetLoopRoutine() { return EntryOf(FLoopCode.get()); }

TGeneratedCodeEntry TAbstractColoring::GetFramedLoopRoutine() { return EntryOf(FFramedLoopCode.get()); }

TGeneratedCodeEntry TAbstractColoring::GetFinalRoutine() {
  TGeneratedCodeEntry Entry = EntryOf(FFinalCode.get());
  // The precision is read at the time of the call, so a slot moved to fpHuge with cdBlocks returns
  // BlocksHuge without a new link.
  return Entry != nullptr ? Entry : GetDefaultColoringRoutine(FDefaultMode, GetFloatConfiguration()->GetPrecision());
}

bool TAbstractColoring::UsesZ() {
  ICompilerFrontEnd* FrontEnd = GetFrontEnd();
  // Without a front end the answer is false, and the slot then does not rule out symmetry in the
  // layer.
  return FrontEnd != nullptr && FrontEnd->IsPredefinedUsed(preZ);
}

void TAbstractColoring::GatherLoopUsage(TRegisterSet& Registers, int32_t& StackSize, int32_t& CodeSize) {
  if (FLoopSection == nullptr) return;
  // Frame sizes are combined by maximum, code sizes by sum: with StackSize 32, a block frame of 48
  // raises it to 48 and one of 16 leaves it at 32. The size added must match what AppendLoopCode
  // emits, one instance load and the block.
  Registers = Registers + FLoopSection->GetUsedRegisters();
  if (FLoopSection->GetFrameSize() > StackSize) StackSize = FLoopSection->GetFrameSize();
  CodeSize += FLoopSection->GetLength() + GetExecutableCodeAssemblerClass()->GetLoadInstanceSize();
}

void TAbstractColoring::AppendLoopCode(TExecutableCodeAssembler* Image) {
  if (FLoopSection == nullptr) return;
  // The load comes before the block because one main routine carries the code of both colorings,
  // and the block must find its own coloring's data. GetInstanceOffset names the record field to
  // load from.
  Image->EmitLoadInstance(GetInstanceOffset());
  Image->AppendCode(FLoopSection);
}

void TAbstractColoring::ValueChanged(IAnimatedObject* Value) {
  // Null is handled first: AnimatedOf gives nullptr for a value not created yet, and the
  // comparisons below would then match it.
  if (Value == nullptr) {
    TAbstractFormula::ValueChanged(Value);
  } else if (Value == AnimatedOf(FDensity)) {
    Recalculate("Color Density");
  } else if (Value == AnimatedOf(FTransferFunction)) {
    Recalculate("Transfer Function");
  } else if (Value == AnimatedOf(FOffset)) {
    Recalculate("Offset");
  } else if (Value == AnimatedOf(FRepeat)) {
    Recalculate("Repeat Gradient");
  } else if (Value == AnimatedOf(FSolidColor)) {
    if (FOnSolidColorChange) FOnSolidColorChange(this);
  } else {
    TAbstractFormula::ValueChanged(Value);
  }
}

void TAbstractColoring::CodeCompiled() {
  // The slot's own step runs first, so that the blocks looked up below belong to the finished
  // compile. The LOOP block is linked into two images, told apart by the last argument.
  TAbstractFormula::CodeCompiled();
  FLoopSection = SectionWithCode("LOOP");
  if (FInitCode) {
    LinkSectionCode(FFramedLoopCode.get(), FLoopSection, true);
    LinkSectionCode(FLoopCode.get(), FLoopSection, false);
    LinkSectionCode(FInitCode.get(), SectionWithCode("INIT"), false);
    LinkSectionCode(FFinalCode.get(), SectionWithCode("FINAL"), false);
    // Linked here, on the owner's thread: calculation threads only read the
    // entries.
    for (TExecutableCodeAssembler* Image : {FFramedLoopCode.get(), FLoopCode.get(), FInitCode.get(), FFinalCode.get()})
      if (Image->GetLength() > 0) Image->GetCode();
  }
  // Fired last and also without images: FLoopSection may have changed, and the listener copies
  // that block into the formula's main routine.
  if (FOnRelink) FOnRelink(this);
}

TRoutineAssembler* TAbstractColoring::SectionWithCode(const std::string& Name) {
  TRoutineAssembler* Block = GetBackEnd()->FindSectionCode(Name);
  return Block != nullptr && Block->GetLength() > 0 ? Block : nullptr;
}

void TAbstractColoring::ReadSettings() {
  TAbstractFormula::ReadSettings();
  ICompilerFrontEnd* FrontEnd = GetFrontEnd();
  // Using #color is enough to make the coloring direct, and the layer then chooses a colour image
  // instead of an index image.
  FColoringMode = FrontEnd != nullptr && FrontEnd->IsPredefinedUsed(preColor) ? cmDirect : cmGradient;
  // Matters above all for the inside slot, whose default transfer is "none". A transfer function
  // with keys is left alone, since its current value is just one moment of the animation.
  if (!GetEmpty() && FTransferFunction->GetValue() == trNone && AnimatedOf(FTransferFunction)->GetKeyCount() == 0)
    FTransferFunction->SetValue(trLinear);
}

void TAbstractColoring::ReadAnimatedValues(TParReader& Reader) {
  ApplyText(Reader, AnimatedOf(FDensity), FDensityText);
  ApplyText(Reader, AnimatedOf(FTransferFunction), FTransferText);
  ApplyText(Reader, AnimatedOf(FOffset), FOffsetText);
  ApplyText(Reader, AnimatedOf(FRepeat), FRepeatText);
  ApplyText(Reader, AnimatedOf(FSolidColor), FSolidText);
}

void TAbstractColoring::ResetSettings() {
  // The defaults are stored as text in the form the keys are read in, the transfer function as its
  // index: trLinear becomes "1".
  FDensityText = "1";
  FTransferText = IntToStr(FDefaultTransfer);
  FOffsetText = "0";
  FRepeatText = "1";
  FSolidText = ColorToStr(FDefaultSolidColor);
}

void TAbstractColoring::ReadParSettings(TParReader& Reader, const std::string& Key) {
  // Values are stored unparsed here. A key that occurs twice keeps its last value, and a name
  // outside this list is ignored.
  if (Key == "density")
    FDensityText = Reader.GetValue();
  else if (Key == "transfer")
    FTransferText = Reader.GetValue();
  else if (Key == "offset")
    FOffsetText = Reader.GetValue();
  else if (Key == "repeat")
    FRepeatText = Reader.GetValue();
  else if (Key == "solid")
    FSolidText = Reader.GetValue();
}

void TAbstractColoring::WriteParSettings(TParWriter& Writer) {
  Writer.WriteAnimatedFloatDefault("density", FDensity.get(), 1);
  // No transfer index equals -1, so the key is always written. The two slots have different
  // defaults, and the file then does not depend on them.
  WriteIndex(Writer, "transfer", FTransferFunction.get(), -1);
  Writer.WriteAnimatedIntegerDefault("offset", FOffset.get(), 0);
  WriteIndex(Writer, "repeat", FRepeat.get(), 1);
  Writer.WriteAnimatedColorDefault("solid", FSolidColor.get(), OpaqueBlack);
}

void* TAbstractColoring::NewInstanceData() {
  const int32_t Size = GetDataSize();
  if (Size <= 0) return nullptr;
  void* Data = AllocAlignedBlock(static_cast<size_t>(Size));
  // Until this function returns, nobody else knows the block, so a failing initialisation has to
  // free it here before the exception passes on.
  try {
    GetBackEnd()->GetStorageAllocator()->InitializeData(Data, static_cast<TObject*>(this));
  } catch (...) {
    FreeAlignedBlock(Data);
    throw;
  }
  return Data;
}

void TAbstractColoring::FreeInstanceData(void* Data) {
  if (Data == nullptr) return;
  // Storage is finalised before its memory goes. The data size must still be the one the block was
  // allocated with, because it decides whether there is anything to finalise.
  if (GetDataSize() > 0) GetBackEnd()->GetStorageAllocator()->FinalizeData(Data);
  FreeAlignedBlock(Data);
}

void TAbstractColoring::FillEntries(void** Entries) {
  // The framed loop comes before the plain loop, as in the record; the assertions below pin this
  // order.
  Entries[0] = reinterpret_cast<void*>(GetInitRoutine());
  Entries[1] = reinterpret_cast<void*>(GetFramedLoopRoutine());
  Entries[2] = reinterpret_cast<void*>(GetLoopRoutine());
  Entries[3] = reinterpret_cast<void*>(GetFinalRoutine());
}

// ---------------------------------------------------------------------------
// The two slots

namespace {

// The four entry fields of a coloring follow each other in the record.
static_assert(offsetof(TCommonFractalVars, InsideFramedLoopEntry) ==
                  offsetof(TCommonFractalVars, InsideInitEntry) + sizeof(void*) &&
              offsetof(TCommonFractalVars, InsideLoopEntry) == offsetof(TCommonFractalVars, InsideInitEntry) + 2 * sizeof(void*) &&
              offsetof(TCommonFractalVars, InsideFinalEntry) == offsetof(TCommonFractalVars, InsideInitEntry) + 3 * sizeof(void*));
// FillEntries writes four pointers in a row from the init field on, so a reordered record must
// stop the build here and not exchange routines at run time.
static_assert(offsetof(TCommonFractalVars, OutsideFramedLoopEntry) ==
                  offsetof(TCommonFractalVars, OutsideInitEntry) + sizeof(void*) &&
              offsetof(TCommonFractalVars, OutsideLoopEntry) == offsetof(TCommonFractalVars, OutsideInitEntry) + 2 * sizeof(void*) &&
              offsetof(TCommonFractalVars, OutsideFinalEntry) == offsetof(TCommonFractalVars, OutsideInitEntry) + 3 * sizeof(void*));

}  // namespace

TInsideColoring::TInsideColoring(TAnimationContainer* Owner)
    : TAbstractColoring(Owner, GetInsideColoringConfiguration(), fiInside, trNone) {
  // Called in the leaf class because virtual calls made during the base constructor would not
  // reach the overrides of this class.
  UseNoneDefault();
}

int32_t TInsideColoring::GetInstanceOffset() {
  return static_cast<int32_t>(offsetof(TCommonFractalVars, InsideInstance));
}

void TInsideColoring::PrepareInstance(TCommonFractalVars* FractalVars) {
  // If the allocation or initialisation throws, neither the instance field nor the entries have
  // been touched.
  FractalVars->InsideInstance = NewInstanceData();
  FillEntries(&FractalVars->InsideInitEntry);
}

void TInsideColoring::ReleaseInstance(TCommonFractalVars* FractalVars) {
  FreeInstanceData(FractalVars->InsideInstance);
  // With the field cleared, a second release does nothing, as FreeInstanceData returns on nullptr.
  FractalVars->InsideInstance = nullptr;
}

TOutsideColoring::TOutsideColoring(TAnimationContainer* Owner)
    : TAbstractColoring(Owner, GetOutsideColoringConfiguration(), fiOutside, trLinear) {
  UseNoneDefault();
}

int32_t TOutsideColoring::GetInstanceOffset() {
  // AppendLoopCode passes this offset to the instance load, so it must name the field that
  // PrepareInstance fills.
  return static_cast<int32_t>(offsetof(TCommonFractalVars, OutsideInstance));
}

void TOutsideColoring::PrepareInstance(TCommonFractalVars* FractalVars) {
  FractalVars->OutsideInstance = NewInstanceData();
  FillEntries(&FractalVars->OutsideInitEntry);
}

void TOutsideColoring::ReleaseInstance(TCommonFractalVars* FractalVars) {
  FreeInstanceData(FractalVars->OutsideInstance);
  FractalVars->OutsideInstance = nullptr;
}
