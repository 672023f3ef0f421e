// The document's own part of its parameter text: the comment lines at the
// head of the entry, the "fractal" section, the hand-over to the layer
// sections, and the credits that the document keeps up to date as it
// changes.

#include "fractal/FracMain.h"
#include "fractal/FracMainUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMainActions.h"
#include "general/CommonUtils.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

using FracMainUtils::TWaitCursorScope;

namespace {

constexpr int32_t DefaultFrameCount = 100;
constexpr int32_t DefaultCurrentFrame = 1;
constexpr double DefaultFramesPerSecond = 30;
// Differences up to these count as the default and are not written.
constexpr double FramesPerSecondTolerance = 0.001;
constexpr long double ValueTolerance = 0.000001L;

// The author of new credits.
std::string ConfiguredUserName() {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetGeneral()->Owner : std::string();
}

// Splits at ";" into the fields of the credits text.
std::vector<std::string> SplitFields(const std::string& Text) {
  std::vector<std::string> Result;
  size_t From = 0;
  for (;;) {
    const size_t At = Text.find(';', From);
    Result.push_back(Text.substr(From, At == std::string::npos ? std::string::npos : At - From));
    if (At == std::string::npos) break;
    From = At + 1;
  }
  return Result;
}

// Name=text of a document value (its animated form when it has keys) when
// it differs from Default; a value with keys is always written, so that its
// keys are not lost when the current frame shows the default.
void WriteDocumentValue(TParWriter& Writer, const std::string& Name, IFloatValue* Value, long double Default) {
  auto* Animated = dynamic_cast<IAnimatedObject*>(Value);
  const bool HasKeys = Animated != nullptr && Animated->GetKeyCount() > 0;
  if (HasKeys || std::fabs(Value->GetValue() - Default) > ValueTolerance) Writer.WriteAnimatedFloat(Name, Value);
}

// The reader's error at its position, with what the text asked for too
// much of in place of the generic first sentence's tail.
[[noreturn]] void RaiseBeyondBound(const TParReader& Reader, const std::string& What) {
  throw EInvalidParFile(Format("Invalid parameter set. %s The first error \r\nwas encountered at position (%d:%d).",
                               {What, Reader.GetLine() + 1, Reader.GetColumn() + 1}));
}

[[noreturn]] void RaiseTooManyItems(const TParReader& Reader) {
  RaiseBeyondBound(Reader, Format("It holds more than %d layers and groups.", {GetDocumentLimits().MaxLayerItems}));
}

TDocumentLimits DocumentLimits;

// Raises unless Items layer images of Width x Height pixels, each side
// times Factor, fit in the limits' memory.
void CheckImageMemory(const TParReader& Reader, int32_t Width, int32_t Height, int32_t Factor, int64_t Items) {
  if (!TCustomFractal::LayerImagesFit(Width, Height, Factor, Items))
    RaiseBeyondBound(Reader, Format("Its %d layer images of %d x %d pixels need more memory than this \r\n"
                                    "computer has.",
                                    {std::max<int64_t>(Items, 1), int64_t(Width) * Factor, int64_t(Height) * Factor}));
}

}  // namespace

// ------------------------------------------------------------------ reading

TDocumentLimits SetDocumentLimits(const TDocumentLimits& Limits) { return std::exchange(DocumentLimits, Limits); }

const TDocumentLimits& GetDocumentLimits() { return DocumentLimits; }

bool TCustomFractal::LayerImagesFit(int32_t Width, int32_t Height, int32_t Factor, int64_t Items) {
  // Sides below 2^31, a factor of at most 2 and fewer than 2^63 items:
  // 128 bits hold every product.
  using TWide = unsigned __int128;
  const TWide Bytes = TWide(uint64_t(std::max(Width, 0)) * uint64_t(Factor)) *
                      TWide(uint64_t(std::max(Height, 0)) * uint64_t(Factor)) *
                      TWide(uint64_t(std::max<int64_t>(Items, 1))) * 2;
  const uint64_t Limit = DocumentLimits.MaxImageBytes != 0 ? DocumentLimits.MaxImageBytes : GetPhysicalMemorySize() / 2;
  return Bytes <= Limit;
}

void TCustomFractal::ItemSectionReached(TParReader& Reader, bool Make) {
  if (FItemSectionsRead < 0) return;
  if (++FItemSectionsRead > DocumentLimits.MaxLayerItems) RaiseTooManyItems(Reader);
  if (!Make) return;
  // The items held count too: those that a read does not read again go
  // only once it is complete, and what was read stays after a failure.
  if (FItems->GetCount() >= DocumentLimits.MaxLayerItems) RaiseTooManyItems(Reader);
  // Every item held is sized to the image, and so is the one to come.
  if (SizesItemImages())
    CheckImageMemory(Reader, FImageWidth, FImageHeight, GetAntiAliasingFactor(),
                     std::max<int64_t>(FItemSectionsRead, int64_t(FItems->GetCount()) + 1));
}

void TCustomFractal::ReadPar(TParReader& Reader, TFractalLoadOptions Options, TLoadProgressCallback Progress,
                             void* ProgressData) {
  TWaitCursorScope WaitCursor;
  TAnimationController& Controller = *FController;
  int32_t Width = FImageWidth;
  int32_t Height = FImageHeight;
  int32_t LayerCount = 0;
  int32_t Active = 0;
  int32_t Frames = DefaultFrameCount;
  int32_t Frame = DefaultCurrentFrame;
  double FramesPerSecond = DefaultFramesPerSecond;
  if (Reader.GetAnimate()) {
    Frames = Controller.GetFrameCount();
    Frame = Controller.GetCurrentFrame();
    FramesPerSecond = Controller.GetFramesPerSecond();
  }
  bool AntiAliasing = false;
  bool OldFormat = false;

  BeginUpdate();
  FLayers->Notify(lloBeginUpdate, nullptr, -1, std::string());
  // Whatever happens, the batch and the update end; what was read stays.
  const auto Finish = [this] {
    FItemSectionsRead = -1;
    FLayers->Notify(lloEndUpdate, nullptr, -1, std::string());
    EndUpdate();
  };
  try {
    std::string Title = Reader.GetEntryName();
    std::replace(Title.begin(), Title.end(), '_', ' ');
    SetTitle(Title);
    ResetDefaults(Options);
    SetComments(Reader.GetComment());
    if (Progress != nullptr) Progress(ProgressData, this, 0);

    std::string Name = Reader.ReadItem();
    if (!Name.empty()) {
      // An entry that starts with an item is a foreign one.
      const TFractintImportProc Importer = GetFractintImporter();
      if (Importer == nullptr) Reader.RaiseInvalid();
      Importer(*this, Reader, Name, Options.Contains(flLoadImageSize), Progress, ProgressData);
    } else {
      if (Reader.GetSection() != "fractal") Reader.RaiseInvalid();
      for (Name = Reader.ReadItem(); !Name.empty(); Name = Reader.ReadItem()) {
        if (Name == "title") {
          SetTitle(Reader.GetValue());
        } else if (Name == "width" || Name == "height") {
          const int32_t Value = Reader.GetValueAsInteger();
          // No image has a side of 0 or less (nor an aspect ratio).
          if (Value <= 0) Reader.RaiseInvalid();
          // Beyond the bound only as a size: a stored aspect ratio is fitted
          // into the current size.
          if (Value > DocumentLimits.MaxImageSide && Options.Contains(flLoadImageSize))
            RaiseBeyondBound(Reader,
                             Format("Its image is wider or taller than %d pixels.", {DocumentLimits.MaxImageSide}));
          (Name == "width" ? Width : Height) = Value;
        } else if (Name == "layers" || Name == "numlayers") {
          LayerCount = Reader.GetValueAsInteger();
          if (LayerCount > DocumentLimits.MaxLayerItems) RaiseTooManyItems(Reader);
          if (Name == "numlayers") OldFormat = true;
        } else if (Name == "active") {
          Active = Reader.GetValueAsInteger();
        } else if (Name == "frames") {
          Frames = Reader.GetValueAsInteger();
        } else if (Name == "frame") {
          Frame = Reader.GetValueAsInteger();
        } else if (Name == "fps") {
          FramesPerSecond = static_cast<double>(Reader.GetValueAsFloat());
        } else if (Name == "resolution") {
          if (Options.Contains(flLoadResolution)) Reader.ReadAnimatedText(FResolution.get());
        } else if (Name == "gamma") {
          if (Options.Contains(flLoadGamma)) Reader.ReadAnimatedText(FGamma.get());
        } else if (Name == "credits") {
          SetCreditsText(Reader.GetValue());
        } else if (Name == "author") {
          SetAuthor(Reader.GetValue());
        } else if (Name == "created") {
          SetCreated(Reader.GetValue());
        } else if (Name == "antialiasing") {
          AntiAliasing = Reader.GetValueAsBool();
        }
      }

      int32_t NewWidth = FImageWidth;
      int32_t NewHeight = FImageHeight;
      if (Options.Contains(flLoadImageSize)) {
        NewWidth = Width;
        NewHeight = Height;
      } else if (Options.Contains(flUseAspectRatio) && Width > 0 && Height > 0) {
        // Exact: the products of two 32-bit sizes fit in 64 bits; the
        // quotient is at most the current size.
        const int64_t CurrentWidth = FImageWidth;
        const int64_t CurrentHeight = FImageHeight;
        if (Width * CurrentHeight < Height * CurrentWidth)
          NewWidth = static_cast<int32_t>(CurrentHeight * Width / Height);
        else
          NewHeight = static_cast<int32_t>(CurrentWidth * Height / Width);
      }
      // The items held now take the new size (and, a moment later, the
      // anti-aliasing factor read) before the first of the text is made.
      const bool NewAntiAliasing = Options.Contains(flLoadAntiAliasing) ? AntiAliasing : FAntiAliasing;
      if (SizesItemImages())
        CheckImageMemory(Reader, NewWidth, NewHeight, (NewAntiAliasing || FAntiAliasing) ? 2 : 1, FItems->GetCount());
      ChangeImageSize(NewWidth, NewHeight);
      if (Options.Contains(flLoadAntiAliasing)) SetAntiAliasing(AntiAliasing);
      Controller.SetFramesPerSecond(FramesPerSecond);
      Controller.SetFrameCount(Frames);
      Controller.SetCurrentFrame(Frame);

      // The active item stays as it is while the tree changes under it.
      SuspendActiveSync();
      FItemSectionsRead = 0;
      try {
        FLayers->ReadPar(Reader, LayerCount, *this, Progress, ProgressData);
      } catch (...) {
        ResumeActiveSync();
        throw;
      }
      ResumeActiveSync();
      if (CountLayers() == 0) Reader.RaiseInvalid();
      if (Progress != nullptr) Progress(ProgressData, this, 100);

      if (OldFormat) {
        TLayerItem* Bottom = FItems->GetItem(FItems->GetCount() - 1);
        Reader.ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Bottom->GetMergeMode()), "1");
        Reader.ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Bottom->GetOpacity()), "100");
        if (auto* Layer = dynamic_cast<TLayer*>(Bottom)) Layer->SetTransparent(false);
      }
      FActiveIndex = ClampInteger(Active, 0, FItems->GetCount() - 1);
      SyncActiveItem();
    }
  } catch (const EAbort&) {
    Finish();
    return;
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

// ------------------------------------------------------------------ writing

void TCustomFractal::WritePar(TParWriter& Writer, TFractalSaveOptions Options) {
  if (Options.Contains(fsSaveSelectedLayersOnly)) {
    TLayerSaveSelectedAction Action(Writer);
    FLayers->Enumerate(Action);
    Writer.Finish();
    return;
  }
  TStringList Lines;
  Lines.SetText(FComments);
  for (int32_t I = 0; I < Lines.GetCount(); ++I) Writer.WriteComment(ExpandCommentLine(Lines[I]));

  TAnimationController& Controller = *FController;
  Writer.WriteSection("fractal");
  Writer.WriteQuoted("title", FTitle);
  Writer.WriteInteger("width", FImageWidth);
  Writer.WriteInteger("height", FImageHeight);
  Writer.WriteInteger("layers", FLayers->GetCount());
  if (Options.Contains(fsSaveUIState)) Writer.WriteInteger("active", FActiveIndex);
  if (!Writer.GetCurrentValuesOnly()) {
    if (Controller.GetFrameCount() != DefaultFrameCount) Writer.WriteInteger("frames", Controller.GetFrameCount());
    if (Controller.GetCurrentFrame() != DefaultCurrentFrame) Writer.WriteInteger("frame", Controller.GetCurrentFrame());
    const double FramesPerSecond = Controller.GetFramesPerSecond();
    if (std::fabs(FramesPerSecond - DefaultFramesPerSecond) > FramesPerSecondTolerance)
      Writer.WriteString("fps", ExtendedToStr(FramesPerSecond));
  }
  WriteDocumentValue(Writer, "resolution", FResolution.get(), DefaultFractalResolution);
  WriteDocumentValue(Writer, "gamma", FGamma.get(), DefaultFractalGamma);
  if (!FCredits.empty() && !Options.Contains(fsSaveNoCredits)) Writer.WriteQuoted("credits", GetCreditsText());
  if (FAntiAliasing) Writer.WriteBool("antialiasing", true);
  MarkSaved(Writer, Options);

  TLayerSaveOptions LayerOptions;
  if (Options.Contains(FracMain::fsSaveRelativePaths)) LayerOptions.Include(lsSaveRelativePaths);
  if (Options.Contains(fsSaveUIState)) LayerOptions.Include(lsSaveUIState);
  FLayers->WritePar(Writer, LayerOptions);
  Writer.Finish();
}

std::string TCustomFractal::ExpandCommentLine(const std::string& Line) {
  std::string Time;
  if (IsCalculating() || IsResumable())
    Time = FormatCalculationTime(FTimer->GetElapsed() + FTimer->GetRemaining()) + " (estimated)";
  else
    Time = FTimer->GetElapsedText();
  return ReplaceText(Line, "$CALCTIME", Time);
}

// ----------------------------------------------------- defaults and credits

void TCustomFractal::ResetDefaults(TFractalLoadOptions Options) {
  BeginUpdate();
  try {
    if (Options.Contains(flLoadResolution)) FResolution->SetText(DefaultFractalResolutionText);
    if (Options.Contains(flLoadGamma)) FGamma->SetText(DefaultFractalGammaText);
    if (!IsRestoringUndo()) ResetCredits();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomFractal::ResetComments() {
  TConfigManager* Manager = GetConfigManager();
  SetComments(Manager != nullptr ? Manager->GetFractal()->GetDefaultComments() : std::string());
}

void TCustomFractal::ResetCredits() {
  BeginUpdate();
  try {
    SetAuthor(ConfiguredUserName());
    FCredits.front()->SetDate(Now());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomFractal::SetAuthor(const std::string& Name) {
  if (FCredits.size() == 1) {
    FCredits.front()->SetName(Name);
  } else {
    FCredits.clear();
    FCredits.push_back(std::make_unique<TFractalCredit>(Name, Now()));
  }
  Changed(fhUpdate, std::string());
}

void TCustomFractal::SetCreated(const std::string& Text) {
  TDateTime Date;
  try {
    Date = EnglishTextToDate(Text);
  } catch (const EConvertError&) {
    return;
  }
  if (FCredits.size() == 1) {
    FCredits.front()->SetDate(Date);
  } else {
    FCredits.clear();
    FCredits.push_back(std::make_unique<TFractalCredit>(ConfiguredUserName(), Date));
  }
  Changed(fhUpdate, std::string());
}

void TCustomFractal::SetCreditsText(const std::string& Text) {
  FCredits.clear();
  const std::vector<std::string> Fields = SplitFields(Text);
  for (size_t I = 0; I < Fields.size(); I += 2) {
    const std::string& Name = Fields[I];
    const std::string Date = I + 1 < Fields.size() ? Fields[I + 1] : std::string();
    // A credit without a name is what a new document gets when no owner is
    // configured; it is kept, so that writing what was read gives the same
    // text. A pair needs its date.
    if (Date.empty()) continue;
    try {
      FCredits.push_back(std::make_unique<TFractalCredit>(Name, StrToDateMDY(Date)));
    } catch (const EConvertError&) {
      // A date that does not read drops its pair only.
    }
  }
  Changed(fhUpdate, std::string());
}

std::string TCustomFractal::GetCreditsText() {
  std::string Result;
  for (const auto& Credit : FCredits) {
    if (!Result.empty()) Result += ';';
    Result += Credit->GetName() + ';' + DateToMDY(Credit->GetDate());
  }
  return Result;
}

void TCustomFractal::UpdateCredits() {
  TParWriter Writer;
  WritePar(Writer, TFractalSaveOptions{fsSaveNoCredits});
  std::string Text = Writer.GetText();
  if (FCreditsTracking && !IsRestoringUndo()) {
    // From the oldest: the earliest author who left the document so.
    int32_t Found = -1;
    for (int32_t K = static_cast<int32_t>(FCredits.size()) - 1; K >= 0 && Found < 0; --K)
      if (SameText(FCredits[K]->GetText(), Text)) Found = K;
    if (Found < 0) {
      const std::string User = ConfiguredUserName();
      const TDateTime Time = Now();
      if (FCredits.empty() || !SameText(FCredits.front()->GetName(), User))
        FCredits.insert(FCredits.begin(), std::make_unique<TFractalCredit>(User, Time));
      FCredits.front()->SetName(User);
      FCredits.front()->SetDate(Time);
    } else {
      FCredits.erase(FCredits.begin(), FCredits.begin() + Found);
    }
  }
  if (!FCredits.empty()) FCredits.front()->SetText(Text);
}
