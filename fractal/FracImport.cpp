/*
 * Turns one Fractint parameter entry into a layer. Import builds the layer outside the document
 * and hands it to ImportLayer, which brackets a single TImport run in a layer update. The run
 * reads key by key: some items change the layer at once, others are only collected in fields,
 * since their effect depends on items that may come later, and are applied after the last key.
 * Malformed values raise an EImportError without text, which the run turns into a reader error at
 * the item's position. The importer registers itself during static initialisation.
 */
#include "fractal/FracImport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradientFiles.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/CommonUtils.h"
#include "general/GenFileTypes.h"
#include "general/GenSetup.h"
#include "general/HugeOper.h"
#include "platform/rtl/FormatSettings.h"

// ---------------------------------------------------------------- values

void TStringValues::Split(const std::string& Text) {
  // Empty pieces count: "a//b" gives "a", "" and "b", and an empty text gives one empty item.
  // Pieces beyond ImportValueCount are dropped without an error.
  FCount = 0;
  size_t Start = 0;
  while (FCount < ImportValueCount) {
    const size_t Slash = Text.find('/', Start);
    const size_t End = Slash == std::string::npos ? Text.size() : Slash;
    FItems[FCount++] = Trim(std::string_view(Text).substr(Start, End - Start));
    if (Slash == std::string::npos) break;
    Start = Slash + 1;
  }
}

// The value objects are made once and reused by each Parse.
TFloatValues::TFloatValues() {
  for (auto& Item : FItems) Item = std::make_unique<TFloatValue>();
}

// Each value is set from its text, so callers can take either the text or the number. Coordinates
// are passed on as text, because a deep zoom needs more digits than a long double holds.
void TFloatValues::Parse(const std::string& Text) {
  FTexts.Split(Text);
  FCount = FTexts.GetCount();
  for (int32_t I = 0; I < FCount; ++I) FItems[I]->SetText(FTexts.GetItem(I));
}

// ---------------------------------------------------------------- palette

namespace {

// The 64 digits of a palette channel; -1 for any other character.
int32_t PaletteDigit(char C) {
  // The ranges join without gaps: 0-9 give 0 to 9, A-Z 10 to 35, the two signs 36 and 37, a-z 38
  // to 63.
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'Z') return C - 'A' + 10;
  if (C == '_') return 36;
  if (C == '`') return 37;
  if (C >= 'a' && C <= 'z') return C - 'a' + 38;
  return -1;
}

}  // namespace

// Reads colours of three digits each, with "<n>" standing for n colours to be blended between its
// neighbours. "000<2>zzz" sets entry 0 to 0 and entry 3 to 255, then fills entries 1 and 2 with 85
// and 170. Entries that the text does not reach stay 0.
TGradientPalette DecodeFractintPalette(const std::string& Text) {
  TGradientPalette Table{};
  int32_t Index = 0;
  int32_t Skipped = 0;
  size_t P = 0;
  while (P < Text.size()) {
    // Tested only while text remains, so exactly 256 entries are accepted and anything after them
    // is refused.
    if (Index > 255) throw EImportError("");
    if (Text[P] == '<') {
      const size_t Close = Text.find('>', P + 1);
      // A run needs a colour before it to blend from, hence the refusal at index 0.
      if (Index == 0 || Close == std::string::npos) throw EImportError("");
      int32_t Count = 0;
      if (!TryStrToInt(Text.substr(P + 1, Close - P - 1), Count) || Count < 0) throw EImportError("");
      Skipped = Count;
      // The sum is formed in 64 bits, so a huge count cannot overflow. Capping at 256 is enough,
      // because the check at the top of the loop then refuses a following colour.
      Index = static_cast<int32_t>(std::min<int64_t>(int64_t(Index) + Count, 256));
      P = Close + 1;
      continue;
    }
    // One or two leftover characters are an error, not a short colour.
    if (Text.size() - P < 3) throw EImportError("");
    for (int32_t C = 0; C < 3; ++C) {
      const int32_t Digit = PaletteDigit(Text[P + C]);
      if (Digit < 0) throw EImportError("");
      // Scales 0..63 to 0..255, rounding down: digit 1 gives 4, 32 gives 129 and 63 gives 255.
      Table[Index][C] = static_cast<uint8_t>(Digit * 255 / 63);
    }
    if (Skipped > 0) {
      // The run could be filled only now that its end colour is known. Start is the last entry
      // before the run; it cannot be negative, since a run is refused at index 0 and a capped
      // index never gets this far.
      const int32_t Start = Index - Skipped - 1;
      for (int32_t I = 1; I <= Skipped; ++I)
        for (int32_t C = 0; C < 3; ++C) {
          const int32_t From = Table[Start][C];
          const int32_t To = Table[Index][C];
          // Computed in signed integers, so a channel may also fall: from 255 to 0 over two
          // skipped entries gives 170 and 85.
          Table[Start + I][C] = static_cast<uint8_t>(From + I * (To - From) / (Skipped + 1));
        }
      Skipped = 0;
    }
    ++Index;
    P += 3;
  }
  return Table;
}

// ---------------------------------------------------------------- import

namespace {

constexpr char FormulaFile[] = "Fractint.kxm";
constexpr char ColoringFile[] = "Fractint.kcl";
constexpr char TransformFile[] = "Fractint.kxf";

// The order matters: the "decomp" item takes the larger of the present kind and okDecomposition,
// so it never replaces okPotential, whichever item comes first.
enum TOutsideKind { okPlain, okDecomposition, okPotential };

// The bailout of biomorphs when the entry gives none.
constexpr long double BiomorphBailout = 100;

// The range is tested before rounding, because lround has no defined result for a value that does
// not fit. NaN becomes 0, and halves round away from zero, so 2.5 gives 3.
int32_t ClampToInt(long double X) {
  if (std::isnan(X)) return 0;
  if (X >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (X <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::lround(static_cast<double>(X)));
}

// Answers null when the slot has no parameters, the name is missing in that category or the kind
// differs. The kind test is what makes the casts in the setters below valid. The setters skip a
// null result, so a formula without the parameter is simply left as it is.
TParam* FindParam(TAbstractFormula* Slot, const std::string& Name, TParamCategory Category, TVariableType Kind) {
  TParamList* List = Slot->GetParams();
  if (List == nullptr) return nullptr;
  const int32_t I = List->IndexOfParam(Name, TParamCategories{Category});
  if (I < 0) return nullptr;
  TParam* Param = List->GetParam(I);
  return Param->GetKind() == Kind ? Param : nullptr;
}

void SetIntParam(TAbstractFormula* Slot, const std::string& Name, int32_t Value) {
  if (TParam* P = FindParam(Slot, Name, pcParameter, tyInt)) static_cast<TIntParam*>(P)->GetTypedValue()->SetValue(Value);
}

void SetBoolParam(TAbstractFormula* Slot, const std::string& Name, bool Value) {
  if (TParam* P = FindParam(Slot, Name, pcParameter, tyBool))
    static_cast<TBoolParam*>(P)->GetTypedValue()->SetValue(Value ? 1 : 0);
}

void SetFloatParam(TAbstractFormula* Slot, const std::string& Name, const std::string& Text) {
  if (TParam* P = FindParam(Slot, Name, pcParameter, tyFloat)) static_cast<TFloatParam*>(P)->GetTypedValue()->SetText(Text);
}

// The numeric form is for computed values; the text form above passes an entry's digits on
// unchanged.
void SetFloatParam(TAbstractFormula* Slot, const std::string& Name, long double Value) {
  if (TParam* P = FindParam(Slot, Name, pcParameter, tyFloat)) static_cast<TFloatParam*>(P)->GetTypedValue()->SetValue(Value);
}

void SetComplexParam(TAbstractFormula* Slot, const std::string& Name, const std::string& Real,
                     const std::string& Imag) {
  if (TParam* P = FindParam(Slot, Name, pcParameter, tyComplex))
    static_cast<TComplexParam*>(P)->GetTypedValue()->SetText(Real, Imag);
}

// A function parameter takes a name as the text form of its animated value;
// without a name (Fractint leaves out default functions) it keeps its own.
// A name that the value refuses is a malformed value of the entry.
void SetFunctionParam(TParam* Param, const std::string& Name) {
  if (Name.empty() || Param->GetValue() == nullptr) return;
  try {
    Param->GetValue()->SetAsText(Name);
  } catch (const EAnimationError&) {
    // Run reports this at the remembered place of the "function" item, as the names are applied
    // long after it was read.
    throw EImportError("");
  }
}

// Every name of a "function" value is one the function parameters know (or
// empty, for a default function). Checked when the item is read, so that the
// error points at it, whether or not the formula has that many functions.
void CheckFunctionNames(const TStringValues& Names) {
  TStringList Known;
  Known.SetCommaText(GetFuncParamNames(tyFunction));
  for (int32_t I = 0; I < Names.GetCount(); ++I)
    if (!Names.GetItem(I).empty() && Known.IndexOf(Names.GetItem(I)) < 0) throw EImportError("");
}

// The image size that corners are converted at when the layer has none yet:
// the default size of the fractal settings, the size a document read before
// it has one is given.
void DefaultImageSize(int32_t& Width, int32_t& Height) {
  const TConfigManager* Manager = GetConfigManager();
  Width = Manager != nullptr ? Manager->GetFractal()->DefaultWidth : 0;
  Height = Manager != nullptr ? Manager->GetFractal()->DefaultHeight : 0;
  // If either side is unusable both are replaced, so that the two always belong together.
  if (Width < 1 || Height < 1) {
    Width = 640;
    Height = 480;
  }
}

// Whether Inner lies inside Folder (both canonical), compared by whole path
// components.
bool IsInsideFolder(const std::filesystem::path& Folder, const std::filesystem::path& Inner) {
  // Comparing components keeps "/a/bc/x" out of "/a/b", which a comparison of plain string
  // prefixes would let in. Inner must have a component left at the end, so the folder itself does
  // not count as inside.
  auto F = Folder.begin();
  auto I = Inner.begin();
  for (; F != Folder.end(); ++F, ++I) {
    // A trailing separator gives an empty last component.
    if (F->empty()) continue;
    if (I == Inner.end() || *F != *I) return false;
  }
  return I != Inner.end();
}

// The canonical file of Name in the gradient folder; EImportError for an
// absolute name, a missing folder or a result outside the folder.
std::string GradientFolderFile(const std::string& Name) {
  namespace fs = std::filesystem;
  const TConfigManager* Manager = GetConfigManager();
  const std::string Folder = Manager != nullptr ? Manager->GetFolder()->GetFolder(foGradient) : std::string();
  // An absolute name is refused up front, because joining it with "/" would discard the folder
  // altogether.
  if (Folder.empty() || Name.empty() || fs::path(Name).is_absolute()) throw EImportError("");
  std::error_code Error;
  // The overloads with an error code are used so that a file system failure becomes an
  // EImportError like the others, not an exception that Run does not catch.
  const fs::path CanonicalFolder = fs::canonical(Folder, Error);
  if (Error) throw EImportError("");
  // The weak form accepts a file that does not exist, which lets ApplyColors try a name before
  // adding an extension. It also resolves ".." and links, so the folder test sees the real
  // location.
  const fs::path File = fs::weakly_canonical(fs::path(Folder) / Name, Error);
  if (Error || !IsInsideFolder(CanonicalFolder, File)) throw EImportError("");
  return File.string();
}

// Holds the state of one entry and serves for one Run. The layer, the reader and the size function
// are held by reference and must outlive it.
class TImport {
public:
  TImport(TLayer& Layer, TParReader& Reader, bool UseImageSize,
          const std::function<void(int32_t, int32_t)>& SetImageSize)
      : FLayer(Layer), FReader(Reader), FUseImageSize(UseImageSize), FSetImageSize(SetImageSize) {}

  void Run(const std::string& FirstKey) {
    FFormula = FLayer.GetFormula();
    FInside = FLayer.GetInsideColoring();
    FOutside = FLayer.GetOutsideColoring();
    FMapping = FLayer.GetMapping();

    // The inside coloring is chosen before the items, because the "inside" item sets its
    // parameters directly. The outside coloring waits for ApplyOutside, since its kind is known
    // only after the last item. The view window goes in at index 0 now, where ApplyViewWindows
    // looks for it.
    FInside->SelectEntry(&FReader, ColoringFile, "inside", nullptr, false);
    FInside->GetTransferFunction()->SetValue(1);
    InsertTransform(0, "ViewWindow");

    // A refused item is reported where it starts: the reader stands after
    // it by then, often on the next line.
    for (std::string Key = LowerCase(FirstKey); !Key.empty(); Key = FReader.ReadItem()) {
      try {
        ApplyItem(Key);
      } catch (const EImportError&) {
        TParReader::RaiseInvalidAt(FReader.GetItemLine(), FReader.GetItemColumn());
      }
      // A formula from a file needs both "type=formula" and a name, in either order, and is
      // selected as soon as both are there. A "formulafile" item therefore counts only if it comes
      // before the later of the two. Clearing the name keeps the following items from selecting
      // the formula again.
      if (FFormulaFileFormula && !FFormulaName.empty()) {
        FFormula->SelectEntry(&FReader, FFormulaFile.empty() ? FormulaFile : FFormulaFile, FFormulaName,
                              nullptr, false);
        FFormulaFile.clear();
        FFormulaName.clear();
      }
    }
    try {
      ApplySkewStretch();
      FFormula->GetMaxIterations()->SetValue(FMaxIterations);
      // Has to precede ApplyOutside, which copies the bailout that is set here on the formula.
      ApplyParameters();
      ApplyOutside();
      SetBoolParam(FInside, "smooth", true);
      SetBoolParam(FOutside, "smooth", true);
    } catch (const EImportError&) {
      // Only the function names are applied once every item is read.
      if (FFunctionLine >= 0) TParReader::RaiseInvalidAt(FFunctionLine, FFunctionColumn);
      FReader.RaiseInvalid();
    }
  }

private:
  // A negative index appends. The slot is loaded before the list takes it, so an exception leaves
  // the list unchanged. The pointer returned belongs to the list.
  TTransform* InsertTransform(int32_t Index, const std::string& EntryName) {
    std::unique_ptr<TTransform> Slot = FMapping->CreateTransform();
    Slot->SelectEntry(&FReader, TransformFile, EntryName, nullptr, false);
    TTransform* Result = Slot.get();
    TTransformList* List = FMapping->GetTransforms();
    if (Index < 0)
      List->Add(std::move(Slot));
    else
      List->Insert(Index, std::move(Slot));
    return Result;
  }

  // An unknown key matches no branch and is ignored. For a collected value the last item wins;
  // items applied at once act on the layer as it stands, so "viewwindows" before "corners" may
  // change the size at which the corners convert.
  void ApplyItem(const std::string& Key) {
    if (Key == "type") {
      std::string Type = FReader.GetValueLowerCase();
      if (Type == "formula") {
        FFormulaFileFormula = true;
      } else {
        // Entries are looked up with square brackets in place of round ones: "a(b)" is selected as
        // "a[b]".
        std::replace(Type.begin(), Type.end(), '(', '[');
        std::replace(Type.begin(), Type.end(), ')', ']');
        FFormula->SelectEntry(&FReader, FormulaFile, Type, nullptr, false);
      }
    } else if (Key == "formulafile") {
      FFormulaFile = FReader.GetValue();
    } else if (Key == "formulaname") {
      FFormulaName = FReader.GetValue();
    } else if (Key == "passes") {
      // "g" alone or with one more character, such as "g3", gives 0; "2" and "3" give 1; anything
      // else, such as "1", gives 2.
      const std::string Value = FReader.GetValueLowerCase();
      int32_t Method = 2;
      if (Value == "g" || (Value.size() == 2 && Value[0] == 'g'))
        Method = 0;
      else if (Value == "2" || Value == "3")
        Method = 1;
      FLayer.GetDrawingMethod()->SetValue(Method);
    } else if (Key == "params") {
      FParams.Parse(FReader.GetValueLowerCase());
    } else if (Key == "function") {
      // The position is kept because the reader has moved on by the time the names are applied.
      FFunctionLine = FReader.GetItemLine();
      FFunctionColumn = FReader.GetItemColumn();
      FFunctions.Split(FReader.GetValueLowerCase());
      CheckFunctionNames(FFunctions);
    } else if (Key == "maxiter") {
      // The layer's limit is one less than the entry's: 150 becomes 149, which is also what
      // FMaxIterations starts with. Subtracting in long double avoids integer overflow at the
      // lowest value, and ClampToInt brings the result back into range.
      FMaxIterations = ClampToInt(static_cast<long double>(FReader.GetValueAsInteger()) - 1);
    } else if (Key == "corners") {
      FValues.Parse(FReader.GetValueLowerCase());
      ApplyCorners();
    } else if (Key == "center-mag") {
      FValues.Parse(FReader.GetValueLowerCase());
      ApplyCenterMag();
    } else if (Key == "viewwindows") {
      FTexts.Split(FReader.GetValueLowerCase());
      ApplyViewWindows();
    } else if (Key == "bailout") {
      FBailout = FReader.GetValueAsFloat();
    } else if (Key == "bailoutest") {
      // The position in the table is the value of the formula's "test" parameter, so "or" gives 3.
      // An unknown name leaves the earlier choice.
      static const char* const Tests[] = {"mod", "real", "imag", "or", "and", "manh", "manr"};
      const std::string Value = FReader.GetValueLowerCase();
      for (int32_t I = 0; I < 7; ++I)
        if (Value == Tests[I]) FBailoutTest = I;
    } else if (Key == "periodicity") {
      const std::string Value = FReader.GetValueLowerCase();
      // Text that is not a number counts as 1. Thus "no" and "0" give 0, "yes" and "1" give 2, and
      // "3" gives 1.
      const int32_t N = StrToIntDef(Value, 1);
      // Fractint writes 0 for periodicity checking turned off, like "no".
      if (Value == "no" || N == 0)
        FFormula->GetPeriodicityChecking()->SetValue(0);
      else
        FFormula->GetPeriodicityChecking()->SetValue(N < 2 ? 2 : 1);
    } else if (Key == "inside") {
      ApplyInside(FReader.GetValueLowerCase());
    } else if (Key == "outside") {
      const std::string Value = FReader.GetValueLowerCase();
      // A number from 0 to 255 is a fixed colour, mode 0. The names give modes 2 to 6 in table
      // order, so "mult" is 4. Other text and numbers out of range fall back to mode 1.
      int32_t N = 0;
      if (TryStrToInt(Value, N) && N >= 0 && N <= 255) {
        FOutsideMode = 0;
        FOutsideColor = N;
      } else {
        static const char* const Modes[] = {"real", "imag", "mult", "summ", "atan"};
        FOutsideMode = 1;
        for (int32_t I = 0; I < 5; ++I)
          if (Value == Modes[I]) FOutsideMode = I + 2;
      }
    } else if (Key == "colors") {
      ApplyColors(FReader.GetValue());
    } else if (Key == "logmap") {
      const std::string Value = FReader.GetValueLowerCase();
      // "yes" is 1 and "old" is -1; a number is taken as it is, and other text gives 0.
      FLogMap = Value == "yes" ? 1 : Value == "old" ? -1 : StrToIntDef(Value, 0);
    } else if (Key == "decomp") {
      FOutsideKind = std::max(FOutsideKind, okDecomposition);
      FDecomposition = FReader.GetValueAsInteger();
    } else if (Key == "biomorph") {
      FBiomorph = FReader.GetValueAsInteger();
    } else if (Key == "potential") {
      FValues.Parse(FReader.GetValueLowerCase());
      // Unlike "decomp", this sets the kind outright. Values that are left out keep what the
      // fields held before.
      FOutsideKind = okPotential;
      if (FValues.GetCount() > 0) FMaxColor = ClampToInt(FValues.GetItem(0).GetValue());
      if (FValues.GetCount() > 1) FSlope = FValues.GetItem(1).GetText();
      if (FValues.GetCount() > 2) FPotentialBailout = FValues.GetItem(2).GetValue();
    } else if (Key == "invert") {
      FValues.Parse(FReader.GetValueLowerCase());
      ApplyInvert();
    }
  }

  void ApplyInside(const std::string& Value) {
    // The fallback -2 lies just outside the accepted range, so text that is not a number goes on
    // to the name table. An unknown name ends with mode 0 and leaves "n" alone.
    int32_t N = StrToIntDef(Value, -2);
    int32_t Mode = 0;
    if (N >= -1 && N <= 255) {
      SetIntParam(FInside, "n", N);
    } else {
      static const struct {
        const char* Name;
        int32_t Mode;
      } Modes[] = {{"zmag", 1}, {"bof60", 2}, {"bof61", 3}, {"epscross", 4}, {"epsiloncross", 4}, {"period", 5}};
      for (const auto& M : Modes)
        if (Value == M.Name) Mode = M.Mode;
    }
    SetIntParam(FInside, "inside", Mode);
  }

  void ApplyCorners() {
    // Fewer than four values change nothing and raise no error.
    if (FValues.GetCount() < 4) return;
    auto Text = [&](int32_t I) { return FValues.GetItem(I).GetText(); };
    // Corners become a location only at an image size. A layer without one
    // (a document read before it has a size) converts them at the default
    // size, and keeps the location when it gets its own size.
    const int32_t Width = FMapping->GetImageWidth();
    const int32_t Height = FMapping->GetImageHeight();
    const bool Sized = Width > 0 && Height > 0;
    // Puts the layer's own size back, on success as well as on failure, so that the borrowed
    // default size is never left behind.
    const auto RestoreSize = [&] {
      if (Sized) return;
      FMapping->SetImageWidth(Width);
      FMapping->SetImageHeight(Height);
    };
    if (!Sized) {
      int32_t DefaultWidth = 0, DefaultHeight = 0;
      DefaultImageSize(DefaultWidth, DefaultHeight);
      FMapping->SetImageWidth(DefaultWidth);
      FMapping->SetImageHeight(DefaultHeight);
    }
    try {
      SetCorners(Text);
    } catch (...) {
      RestoreSize();
      throw;
    }
    RestoreSize();
    // The corners become the location again at the size the layer gets.
    if (!Sized) FMapping->KeepCornersUntilSized();
  }

  // The values come as left, right, bottom, top, with an optional third corner in items 4 and 5.
  // The three corners are set inside one corner update, which is also ended when a text is
  // refused.
  template <class F>
  void SetCorners(const F& Text) {
    FMapping->BeginCornerUpdate();
    try {
      FMapping->GetLeftTop()->SetText(Text(0), Text(3));
      FMapping->GetRightBottom()->SetText(Text(1), Text(2));
      if (FValues.GetCount() < 6) {
        FMapping->GetRightTop()->SetText(Text(1), Text(3));
      } else {
        // The third corner in arbitrary precision, at a precision that tells
        // the corners apart.
        int32_t Precision = 40;
        // Starts at 40 and doubles until the left and right or the top and bottom values differ.
        // Corners that really are equal would never pass that test, so HugeMaxPrecision ends the
        // loop.
        for (;;) {
          THugeFloatOper Width(Precision), Height(Precision);
          Width.SetText(Text(0));
          THugeFloatOper XMax(Precision);
          XMax.SetText(Text(1));
          Width.Sub(XMax);
          Height.SetText(Text(3));
          THugeFloatOper YMin(Precision);
          YMin.SetText(Text(2));
          Height.Sub(YMin);
          if (!(Width.IsZero() && Height.IsZero()) || Precision >= HugeMaxPrecision) break;
          Precision *= 2;
        }
        auto Sum = [&](int32_t A, int32_t B, int32_t C) {
          THugeFloatOper X(Precision), Y(Precision), Z(Precision);
          X.SetText(Text(A));
          Y.SetText(Text(B));
          Z.SetText(Text(C));
          X.Add(Y);
          X.Sub(Z);
          return X.GetText();
        };
        // The fourth point of a parallelogram: left top plus right bottom minus the third corner.
        // For 0/4/0/3/0/0 this gives x = 0 + 4 - 0 = 4 and y = 3 + 0 - 0 = 3, the same as without
        // a third corner.
        FMapping->GetRightTop()->SetText(Sum(0, 1, 4), Sum(3, 2, 5));
      }
    } catch (...) {
      FMapping->EndCornerUpdate();
      throw;
    }
    FMapping->EndCornerUpdate();
  }

  // The values are centre x and y, magnification, x magnification, rotation and skew. With fewer
  // than three the location stays as it was. The centre is passed as text to keep its digits; the
  // magnification is scaled, so 2 becomes 3.
  void ApplyCenterMag() {
    const int32_t Count = FValues.GetCount();
    if (Count >= 3) {
      FMapping->GetCenter()->SetText(FValues.GetItem(0).GetText(), FValues.GetItem(1).GetText());
      FMapping->GetMagnification()->SetValue(FValues.GetItem(2).GetValue() * 1.5L);
    }
    if (Count >= 5) {
      // Raised by whole turns until it is not negative.
      long double Angle = -FValues.GetItem(4).GetValue();
      // An infinite angle has no remainder, and fmod would turn it into NaN.
      if (!std::isfinite(Angle)) throw EImportError("");
      if (Angle < 0) {
        // The sign is turned round first, so a rotation of 30 arrives as -30 and becomes 330, and
        // 750 also ends at 330. Angles that are already positive are not reduced: a rotation of
        // -450 stays 450.
        Angle = std::fmod(Angle, 360.0L);
        if (Angle < 0) Angle += 360;
        if (Angle == 0) Angle = 0;  // no negative zero
      }
      FMapping->GetAngle()->SetValue(Angle);
    }
    // Values that are missing are reset to neutral ones, so that nothing remains from an earlier
    // "center-mag" item.
    FXMagnification = Count >= 4 ? FValues.GetItem(3).GetValue() : 1;
    FSkew = Count >= 6 ? FValues.GetItem(5).GetValue() : 0;
  }

  // Uses items 1 (aspect, height over width), 3 (width) and 4 (height); the others are not read. A
  // size that is missing or negative counts as 0, meaning not given, while text that is not a
  // number is an error.
  void ApplyViewWindows() {
    if (FTexts.GetCount() < 2) return;
    long double Aspect = 0;
    if (!TextToExtended(FTexts.GetItem(1), Aspect, FormatSettings) || !std::isfinite(Aspect)) throw EImportError("");
    auto Size = [&](int32_t I) {
      if (FTexts.GetCount() <= I) return 0;
      int32_t N = 0;
      if (!TryStrToInt(FTexts.GetItem(I), N)) throw EImportError("");
      return std::max(N, 0);
    };
    int32_t Width = Size(3);
    int32_t Height = Size(4);
    // An aspect outside 0.1 to 10 is replaced by 0.75, which also keeps the divisions by it below
    // away from zero.
    if (Aspect < 0.1L || Aspect > 10) Aspect = 0.75L;
    if (Width > 0 && Height > 0) {
      // Both given: they stay.
    } else if (Width > 0) {
      Height = ClampToInt(Width * Aspect);
    } else {
      const TConfigManager* Manager = GetConfigManager();
      const int32_t DefaultWidth = Manager != nullptr ? Manager->GetFractal()->DefaultWidth : 0;
      const int32_t DefaultHeight = Manager != nullptr ? Manager->GetFractal()->DefaultHeight : 0;
      // Fits the aspect into the default size. For 640 x 480, an aspect of 0.5 gives 640 x 320,
      // while 1 would need a height of 640 and so gives 480 x 480. A height given without a width
      // also ends here and is not used.
      if (ClampToInt(DefaultWidth * Aspect) > DefaultHeight) {
        Height = DefaultHeight;
        Width = ClampToInt(Height / Aspect);
      } else {
        Width = DefaultWidth;
        Height = ClampToInt(Width * Aspect);
      }
    }
    // Without permission to change the size only the aspect takes effect, through the two
    // statements at the end.
    if (FUseImageSize && FSetImageSize) {
      // The bounds of the program's own parameter text, for a layer that
      // may yet take anti-aliasing.
      if (Width > GetDocumentLimits().MaxImageSide || Height > GetDocumentLimits().MaxImageSide ||
          !TCustomFractal::LayerImagesFit(Width, Height, 2, 1))
        throw EImportError("");
      FSetImageSize(Width, Height);
    }
    if (FMapping->GetTransformCount() > 0) SetFloatParam(FMapping->GetTransforms()->GetItem(0), "ar", Aspect);
    // Measured against an aspect of 0.75, which gives 1 and so no stretch; 0.5 gives 1.5.
    // ApplySkewStretch multiplies it in later.
    FStretchFactor = 0.75L / Aspect;
  }

  // A radius of 0 means no inversion. The transform goes to the end of the list. Without a centre
  // in the entry it copies the mapping's centre of this moment, so a location item that follows no
  // longer moves it.
  void ApplyInvert() {
    if (FValues.GetCount() < 1 || FValues.GetItem(0).GetValue() == 0) return;
    TTransform* Slot = InsertTransform(-1, "Inverse");
    SetFloatParam(Slot, "radius", FValues.GetItem(0).GetText());
    if (FValues.GetCount() >= 3)
      SetComplexParam(Slot, "center", FValues.GetItem(1).GetText(), FValues.GetItem(2).GetText());
    else
      SetComplexParam(Slot, "center", FMapping->GetCenter()->GetRealText(), FMapping->GetCenter()->GetImagText());
  }

  void ApplyColors(const std::string& Value) {
    TGradient* Gradient = FLayer.GetGradient();
    if (Value.size() >= 2 && Value[0] == '@') {
      const std::string Name = Value.substr(1);
      std::string File = GradientFolderFile(Name);
      // The extension is tried only when the name is not a map file name already and no such file
      // exists. If that fails too, the first path is kept and loading it has to report the
      // problem.
      if (!IsMapPaletteFile(Name) && !std::filesystem::is_regular_file(File)) {
        const std::string WithExtension = GradientFolderFile(Name + ".map");
        if (std::filesystem::is_regular_file(WithExtension)) File = WithExtension;
      }
      InGradientUpdate(*Gradient, "", [&] { Gradient->LoadFromMapFile(File); });
    } else {
      // Decoded before the gradient update begins, so a malformed palette leaves the gradient
      // untouched.
      const TGradientPalette Palette = DecodeFractintPalette(Value);
      InGradientUpdate(*Gradient, "", [&] { Gradient->GetColorItems()->LoadPalette(Palette); });
    }
  }

  // Joins the x magnification of "center-mag" with the stretch of "viewwindows"; it runs after the
  // last item because the two may come in either order. Deviations of up to 0.01 in total add no
  // transform: a stretch of 1.005 without skew is ignored, 1.02 is not.
  void ApplySkewStretch() {
    const long double Stretch = FXMagnification * FStretchFactor;
    if (std::fabs(FSkew) + std::fabs(Stretch - 1) <= 0.01L) return;
    TTransformList* List = FMapping->GetTransforms();
    // Goes right behind the view window when that is the first transform, else to the front.
    const int32_t Index = List->GetCount() > 0 && List->GetItem(0)->GetEntryName() == "ViewWindow" ? 1 : 0;
    TTransform* Slot = InsertTransform(Index, "SkewStretch");
    SetFloatParam(Slot, "skew", FSkew);
    SetFloatParam(Slot, "xmag", Stretch);
  }

  void ApplyParameters() {
    TParamList* List = FFormula->GetParams();
    if (List == nullptr) return;
    // Formulas from a file are filled by name: values 0 and 1 make p1, 2 and 3 make p2, and an odd
    // last value is dropped. They return here, so the entry's bailout and bailout test are not
    // applied to them.
    if (FFormulaFileFormula) {
      for (int32_t I = 0; 2 * I + 1 < FParams.GetCount(); ++I)
        SetComplexParam(FFormula, "p" + std::to_string(I + 1), FParams.GetItem(2 * I).GetText(),
                        FParams.GetItem(2 * I + 1).GetText());
      for (int32_t I = 0; I < FFunctions.GetCount(); ++I)
        if (TParam* P = FindParam(FFormula, "fn" + std::to_string(I + 1), pcFunction, tyFunction))
          SetFunctionParam(P, FFunctions.GetItem(I));
      return;
    }
    // A potential bailout of 0 (Fractint's default) counts as none. Without
    // a bailout of the entry, biomorphs escape at 100, as in Fractint: its
    // biomorph test measures the last z against the square root of the
    // bailout, and at a type's own small bailout nearly every escaped pixel
    // would pass it and take the biomorph colour.
    if (FOutsideKind == okPotential && FPotentialBailout > 0)
      SetFloatParam(FFormula, "bailout", FPotentialBailout);
    else if (FBailout >= 0)
      SetFloatParam(FFormula, "bailout", FBailout);
    else if (FBiomorph >= 0)
      SetFloatParam(FFormula, "bailout", BiomorphBailout);
    SetIntParam(FFormula, "test", FBailoutTest);
    int32_t Next = 0;
    // Built-in types get the values by position, in the order of the parameter list. With 1/2/3, a
    // complex parameter followed by a float one receives (1, 2) and 3. A missing imaginary part
    // becomes 0, and parameters left without a value keep their own.
    for (int32_t I = 0; I < List->GetCount() && Next < FParams.GetCount(); ++I) {
      TParam* Param = List->GetParam(I);
      if (Param->GetInfo()->GetCategory() != pcParameter) continue;
      switch (Param->GetKind()) {
        case tyFloat:
          static_cast<TFloatParam*>(Param)->GetTypedValue()->SetText(FParams.GetItem(Next++).GetText());
          break;
        case tyInt:
          static_cast<TIntParam*>(Param)->GetTypedValue()->SetValue(ClampToInt(FParams.GetItem(Next++).GetValue()));
          break;
        case tyComplex: {
          const std::string Real = FParams.GetItem(Next++).GetText();
          const std::string Imag = Next < FParams.GetCount() ? FParams.GetItem(Next++).GetText() : "0";
          static_cast<TComplexParam*>(Param)->GetTypedValue()->SetText(Real, Imag);
          break;
        }
        default:
          // A parameter of another kind still uses up one value, so that those after it stay
          // aligned.
          ++Next;
      }
    }
    int32_t Function = 0;
    // Counts function parameters only, so the first name goes to the first of them wherever it
    // stands in the list.
    for (int32_t I = 0; I < List->GetCount() && Function < ImportValueCount; ++I) {
      TParam* Param = List->GetParam(I);
      if (Param->GetInfo()->GetCategory() == pcFunction) SetFunctionParam(Param, FFunctions.GetItem(Function++));
    }
  }

  void ApplyOutside() {
    switch (FOutsideKind) {
      case okDecomposition: {
        FOutside->SelectEntry(&FReader, ColoringFile, "decomp", nullptr, false);
        int32_t Halvings = 0;
        // Turns the number of sectors into a count of halvings down to 2: 2 gives 0, 4 gives 1 and
        // 256 gives 7. From 512 up the result stays at 8.
        for (int64_t V = FDecomposition; V > 2 && Halvings < 8; V /= 2) ++Halvings;
        SetIntParam(FOutside, "decomp", Halvings);
        SetIntParam(FOutside, "logmap", FLogMap);
        if (Halvings < 7) SetBoolParam(FOutside, "smooth", false);
        break;
      }
      case okPotential:
        FOutside->SelectEntry(&FReader, ColoringFile, "potential", nullptr, false);
        SetIntParam(FOutside, "maxcol", FMaxColor);
        SetIntParam(FOutside, "logmap", FLogMap);
        SetFloatParam(FOutside, "slope", FSlope);
        break;
      case okPlain:
        FOutside->SelectEntry(&FReader, ColoringFile, "outside", nullptr, false);
        SetIntParam(FOutside, "outside", FOutsideMode);
        SetIntParam(FOutside, "n", FOutsideColor);
        SetIntParam(FOutside, "logmap", FLogMap);
        SetIntParam(FOutside, "biomorph", FBiomorph);
        // Fractint's biomorph test and the smooth fraction measure the last
        // z against the formula's bailout, which a coloring cannot read: the
        // coloring gets a copy of it.
        if (TParam* Bailout = FindParam(FFormula, "bailout", pcParameter, tyFloat))
          SetFloatParam(FOutside, "bailout", static_cast<TFloatParam*>(Bailout)->GetTypedValue()->GetValue());
        break;
    }
  }

  TLayer& FLayer;
  TParReader& FReader;
  bool FUseImageSize;
  // A reference to the caller's function object, which may be empty; ApplyViewWindows tests it
  // before the call.
  const std::function<void(int32_t, int32_t)>& FSetImageSize;
  TFormula* FFormula = nullptr;
  TInsideColoring* FInside = nullptr;
  TOutsideColoring* FOutside = nullptr;
  TMapping* FMapping = nullptr;

  // Scratch space shared by the location, "potential" and "invert" items, each of which overwrites
  // it. FParams is separate because its values must last until ApplyParameters.
  TFloatValues FValues;
  TFloatValues FParams;
  TStringValues FFunctions;
  TStringValues FTexts;

  bool FFormulaFileFormula = false;
  // Where the "function" item starts; -1 without one.
  int32_t FFunctionLine = -1;
  int32_t FFunctionColumn = -1;
  std::string FFormulaFile;
  std::string FFormulaName;
  int32_t FOutsideMode = 1;
  int32_t FOutsideColor = 1;
  int32_t FLogMap = 0;
  // -1 means that the entry has no biomorph; 0 is a real value and brings in the biomorph bailout.
  int32_t FBiomorph = -1;
  int32_t FDecomposition = 0;
  int32_t FMaxColor = 0;
  std::string FSlope = "0";
  long double FPotentialBailout = 0;
  // Negative means not given, so an explicit bailout of 0 is still passed to the formula.
  long double FBailout = -1;
  int32_t FBailoutTest = 0;
  int32_t FMaxIterations = 149;
  long double FSkew = 0;
  long double FXMagnification = 1;
  long double FStretchFactor = 1;
  TOutsideKind FOutsideKind = okPlain;
};

}  // namespace

TFractintImporter::TFractintImporter(TCustomFractal* Fractal) : FFractal(Fractal) {}

TFractintImporter::~TFractintImporter() = default;

// A handler set by the caller comes first, else the document is resized. With neither, the image
// size of a view window is dropped. The local function object must live through Run, because
// TImport refers to it.
void TFractintImporter::ImportLayer(TLayer& Layer, TParReader& Reader, const std::string& FirstKey) {
  std::function<void(int32_t, int32_t)> SetImageSize = FSetImageSize;
  if (!SetImageSize && FFractal != nullptr)
    SetImageSize = [this](int32_t Width, int32_t Height) { FFractal->ChangeImageSize(Width, Height); };
  Layer.BeginUpdate();
  try {
    TImport(Layer, Reader, FUseImageSize, SetImageSize).Run(FirstKey);
  } catch (...) {
    // Ending the update may itself throw; that second error is swallowed so that the caller gets
    // the one that stopped the import.
    try {
      Layer.EndUpdate("");
    } catch (...) {
    }
    throw;
  }
  Layer.EndUpdate("");
}

// Needs a document, unlike ImportLayer, which also works with a null FFractal.
void TFractintImporter::Import(TParReader& Reader, const std::string& FirstKey) {
  // The layer is built apart from the document and replaces its items only
  // once complete: a failed import leaves the tree as it was, with no
  // half-built layer in it. A view window's image size waits with it; the
  // layer takes the size at once, so that later corners convert at it.
  std::unique_ptr<TLayer> Layer = FFractal->NewLayerItem();
  TLayer* Building = Layer.get();
  bool HasSize = false;
  int32_t Width = 0, Height = 0;
  // The handler set below refers to local variables, so the caller's own is put back on both ways
  // out; otherwise a later import would call into a dead frame.
  std::function<void(int32_t, int32_t)> Previous = std::move(FSetImageSize);
  FSetImageSize = [&](int32_t W, int32_t H) {
    // A handler of the caller's takes the size as in ImportLayer.
    if (Previous) {
      Previous(W, H);
      return;
    }
    HasSize = true;
    Width = W;
    Height = H;
    // The layer is sized in calculated pixels: an 800 x 600 window at a factor of 2 makes it 1600
    // x 1200. The document gets the plain 800 x 600 at the end.
    const int32_t Factor = FFractal->GetAntiAliasingFactor();
    Building->SetSize(W * Factor, H * Factor);
  };
  try {
    ImportLayer(*Layer, Reader, FirstKey);
  } catch (...) {
    FSetImageSize = std::move(Previous);
    throw;
  }
  FSetImageSize = std::move(Previous);
  // AddItem's own update bracket ends the layer's update of its making (the
  // layer is inside the document's updates already).
  FFractal->GetLayers().Clear();
  FFractal->AddItem(std::move(Layer), "Background", "New Layer");
  // Comes after AddItem, so that the document already holds the new layer when its size changes.
  if (HasSize) FFractal->ChangeImageSize(Width, Height);
}

namespace {

// Uses a fresh importer for each entry, so no setting carries over from one to the next.
void ImportFractintEntry(TCustomFractal& Fractal, TParReader& Reader, const std::string& FirstKey,
                         bool UseImageSize, TLoadProgressCallback Progress, void* ProgressData) {
  TFractintImporter Importer(&Fractal);
  Importer.SetUseImageSize(UseImageSize);
  Importer.SetProgress(Progress, ProgressData);
  Importer.Import(Reader, FirstKey);
}

// The constant exists for its initialiser: the call runs with the static initialisation of this
// unit, and the comma expression supplies the value.
[[maybe_unused]] const bool ImportRegistered = (RegisterFractintImporter(), true);

}  // namespace

void RegisterFractintImporter() { SetFractintImporter(&ImportFractintEntry); }
