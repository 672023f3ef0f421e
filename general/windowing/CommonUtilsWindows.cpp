/*
 * Converts between points and backing pixels, carries a form's placement through a serializer, and
 * composes the version message from bundle values. The conversions take their factor from
 * GetBackingScale, and the placement code takes its monitors from UtilsWindowsWorkAreas; each asks
 * a replaceable source first and the class library otherwise. Placement is read from the form,
 * passed through the serializer, fitted to a monitor and applied to the form again, so one routine
 * serves both loading and saving.
 */
#include "general/windowing/CommonUtilsWindows.h"

#include <cmath>

#include "general/CommonUtilsFiles.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/Serializers.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// Both pointers are read at the time of each call, so a newly installed source also applies to
// controls that already exist.
TBackingScaleSource UtilsWindowsScaleSource = nullptr;
TWorkAreaSource UtilsWindowsWorkAreaSource = nullptr;

std::vector<TRect> UtilsWindowsWorkAreas() {
  if (UtilsWindowsWorkAreaSource != nullptr) return UtilsWindowsWorkAreaSource();
  // Before Screen exists the answer is an empty list, not an error.
  return Screen != nullptr ? Screen->GetWorkAreas() : std::vector<TRect>();
}

// Rounds to the nearest integer, ties to even (the processor's default
// rounding, which the program never changes for these conversions).
int32_t UtilsWindowsRoundEven(double Value) { return static_cast<int32_t>(std::nearbyint(Value)); }

// The product is formed wider than single precision so that the reciprocal's rounding error
// survives until the ceiling. 3 times the single nearest to 1/3 is slightly above 1 and gives 2;
// multiplied in single precision it would round to exactly 1 and give 1.
int32_t UtilsWindowsFromBacking(int32_t Value, float Reciprocal) {
  return static_cast<int32_t>(std::ceil(static_cast<long double>(Value) * static_cast<long double>(Reciprocal)));
}

// The module whose bundle holds the information values.
OVHandle UtilsWindowsInfoModule() {
  // The sources are tried in order and the first handle that is not null wins. Without an
  // application object the last one leaves Module null, which GetVersionInfo turns into an empty
  // text.
  if (HMODULE Module = GetResourceModule()) return Module;
  if (HMODULE Module = GetMainInstance()) return Module;
  OVHandle Module = nullptr;
  if (OVApp != nullptr) OVObjectGetProp(OVApp, prAppModule, 0, &Module, sizeof Module);
  return Module;
}

}  // namespace

// --- Screen and input -----------------------------------------------------------

TPoint GetCursorPosition() {
  TPoint P;
  if (GetCursorPos(P) == BOOL_FALSE) return TPoint{0, 0};
  return P;
}

// A held key is reported as a negative number, so the sign alone is tested.
bool IsControlKeyDown() { return GetKeyState(17) < 0; }

bool IsShiftKeyDown() { return GetKeyState(16) < 0; }

TBackingScaleSource SetBackingScaleSource(TBackingScaleSource Source) {
  const TBackingScaleSource Former = UtilsWindowsScaleSource;
  UtilsWindowsScaleSource = Source;
  return Former;
}

double GetBackingScale(TControl* Control) {
  return UtilsWindowsScaleSource != nullptr ? UtilsWindowsScaleSource(Control) : GetControlBackingScale(Control);
}

// Ties go to the even neighbour: 5 at 1.5 is 7.5 and gives 8, while -3 at 1.5 is -4.5 and gives
// -4.
int32_t ToBackingPixels(TControl* Control, int32_t Value) {
  const float Scaled = static_cast<float>(Value) * static_cast<float>(GetBackingScale(Control));
  return UtilsWindowsRoundEven(Scaled);
}

double ToBackingPixelsFloat(TControl* Control, double Value) { return Value * GetBackingScale(Control); }

TPoint PointToBackingPixels(TControl* Control, const TPoint& P) {
  return Point(ToBackingPixels(Control, P.X), ToBackingPixels(Control, P.Y));
}

// Each edge is converted by itself, so the resulting width can differ from the converted width. At
// 1.5 the edges 1 and 2 become 2 and 3, a width of 1, though the value 1 alone converts to 2.
TRect RectToBackingPixels(TControl* Control, const TRect& R) {
  return Rect(ToBackingPixels(Control, R.Left), ToBackingPixels(Control, R.Top), ToBackingPixels(Control, R.Right),
              ToBackingPixels(Control, R.Bottom));
}

// Divides in double precision, without the single-precision reciprocal of the point and rectangle
// versions, so results can differ: 3 at scale 3 is 1 here and 2 there. The ceiling moves negative
// values towards zero: -3 at 2 gives -1.
int32_t FromBackingPixels(TControl* Control, int32_t Value) {
  return static_cast<int32_t>(std::ceil(static_cast<double>(Value) / GetBackingScale(Control)));
}

TPoint PointFromBackingPixels(TControl* Control, const TPoint& P) {
  const auto Reciprocal = static_cast<float>(1 / GetBackingScale(Control));
  return Point(UtilsWindowsFromBacking(P.X, Reciprocal), UtilsWindowsFromBacking(P.Y, Reciprocal));
}

TRect RectFromBackingPixels(TControl* Control, const TRect& R) {
  const auto Reciprocal = static_cast<float>(1 / GetBackingScale(Control));
  return Rect(UtilsWindowsFromBacking(R.Left, Reciprocal), UtilsWindowsFromBacking(R.Top, Reciprocal),
              UtilsWindowsFromBacking(R.Right, Reciprocal), UtilsWindowsFromBacking(R.Bottom, Reciprocal));
}

int32_t GetBackingDpi(TControl* Control) { return UtilsWindowsRoundEven(GetBackingScale(Control) * 96); }

std::unique_ptr<TBitmap> CreateBackingBitmap(TControl* Control) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetScaleFactor(GetBackingScale(Control));
  return Bitmap;
}

TRect ScaleDpiRect(TCustomForm* Form, const TRect& R) {
  return Rect(ScaleDpiValue(R.Left, Form), ScaleDpiValue(R.Top, Form), ScaleDpiValue(R.Right, Form),
              ScaleDpiValue(R.Bottom, Form));
}

TRect UnscaleDpiRect(TCustomForm* Form, const TRect& R) {
  return Rect(UnscaleDpiValue(R.Left, Form), UnscaleDpiValue(R.Top, Form), UnscaleDpiValue(R.Right, Form),
              UnscaleDpiValue(R.Bottom, Form));
}

TCustomForm* ScaleFormDpi(TCustomForm* Form) { return Form; }

TWorkAreaSource SetWorkAreaSource(TWorkAreaSource Source) {
  const TWorkAreaSource Former = UtilsWindowsWorkAreaSource;
  UtilsWindowsWorkAreaSource = Source;
  return Former;
}

std::vector<TRect> GetPlacementWorkAreas() { return UtilsWindowsWorkAreas(); }

void SerializeWindowPlacement(TSettingSerializer* Serializer, TCustomForm* Form) {
  TWindowPlacement Placement{};
  // Must be set before the call below, which refuses a record whose length is not the structure's
  // size.
  Placement.length = sizeof Placement;
  if (!GetControlPlacement(Form, Placement)) return;
  const std::string Name = Form->GetName();
  // Named ahead of the width and height, whose rescaling depends on the stored resolution.
  Serializer->SetDpiValueName(Name + "_StoredDpi");
  TRect& Normal = Placement.rcNormalPosition;
  // Each serializer call is given the current value and answers the one to use, which is why there
  // is no separate branch for reading and writing.
  Normal.Left = Serializer->SerializeIntegerValue(Name + "_Left", Normal.Left);
  Normal.Top = Serializer->SerializeIntegerValue(Name + "_Top", Normal.Top);
  const int32_t Width = Serializer->SerializePixelsValue(Name + "_Width", Normal.Right - Normal.Left);
  const int32_t Height = Serializer->SerializePixelsValue(Name + "_Height", Normal.Bottom - Normal.Top);
  Normal.Right = Normal.Left + Width;
  Normal.Bottom = Normal.Top + Height;
  // Fitting comes after the serializer calls, so it alters the rectangle applied to the form but
  // not the values handed to the serializer.
  FitRectToWorkArea(Normal, UtilsWindowsWorkAreas());
  if (!Form->GetVisible()) {
    Placement.showCmd = SW_HIDE;
  } else {
    // A minimised form passes false here, and a false answer leads to SW_SHOWNORMAL.
    const bool Maximized = Serializer->SerializeBoolValue(Name + "_Maximized", Placement.showCmd == SW_SHOWMAXIMIZED);
    Placement.showCmd = Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  }
  SetControlPlacement(Form, Placement);
}

std::string GetVersionInfo(TVersionInfo Info) {
  const char* Key = nullptr;
  switch (Info) {
    case viLegalCopyright:
      Key = "NSHumanReadableCopyright";
      break;
    case viProductName:
      Key = "CFBundleName";
      break;
    case viProductVersion:
      Key = "CFBundleShortVersionString";
      break;
    default:
      // Kinds without a key leave before a module is looked up.
      return std::string();
  }
  const OVHandle Module = UtilsWindowsInfoModule();
  if (Module == nullptr) return std::string();
  const CFStringHolder KeyText(MakeCFString(Key));
  // The value belongs to the module: not released here.
  return GetCFStringText(OVModuleGetInfoDictionaryValue(Module, KeyText.get()));
}

// Missing values leave their places empty while the separators stay: with no values at all the
// text is a space followed by a carriage return.
std::string VersionMessageText() {
  std::string Text = Format("%s %s\r%s", {GetVersionInfo(viProductName), GetVersionInfo(viProductVersion),
                                          GetVersionInfo(viLegalCopyright)});
  const std::string Comments = GetVersionInfo(viComments);
  if (!Comments.empty()) Text += "\r" + Comments;
  return Text;
}

void ShowVersionMessage() { MessageDlg(VersionMessageText(), mtInformation, TMsgDlgButtons{mbOK}, 0); }
