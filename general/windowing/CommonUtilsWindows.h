#pragma once
// The program's window helpers over the class library: the mouse position and
// the modifier keys, conversions between
// points and backing-store (device) pixels, design-time scaling (an
// identity on this platform), the stored placement of a form, and the
// application's version texts.
//
// The backing scale factor S of a control is its form's window's, else the
// first monitor's (GetControlBackingScale, platform/vcl/Forms.h); 1 or 2 in
// practice.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Forms.h"

class TSettingSerializer;

// --- Screen and input -----------------------------------------------------------

// The mouse position in screen coordinates; (0, 0) when it cannot be read.
TPoint GetCursorPosition();
bool IsControlKeyDown();
bool IsShiftKeyDown();

// --- Backing pixels -------------------------------------------------------------

// Where the conversions take S from: GetControlBackingScale unless a test
// installs its own. Answers the source installed before; nullptr restores
// the class library's.
using TBackingScaleSource = double (*)(TControl* Control);
TBackingScaleSource SetBackingScaleSource(TBackingScaleSource Source);
double GetBackingScale(TControl* Control);

// Value x S in single precision, rounded to the nearest (ties to even): 3 at
// 1.5 is 4.
int32_t ToBackingPixels(TControl* Control, int32_t Value);
double ToBackingPixelsFloat(TControl* Control, double Value);
TPoint PointToBackingPixels(TControl* Control, const TPoint& P);
TRect RectToBackingPixels(TControl* Control, const TRect& R);
// Ceil(Value / S): 3 at 2 is 2.
int32_t FromBackingPixels(TControl* Control, int32_t Value);
// Each coordinate c as Ceil(c x (1 / S)) with the reciprocal rounded to
// single precision first (so 3 at scale 3 gives 2: 1/3 as a single is a
// little above a third).
TPoint PointFromBackingPixels(TControl* Control, const TPoint& P);
TRect RectFromBackingPixels(TControl* Control, const TRect& R);
// Round(S x 96): 192 at scale 2.
int32_t GetBackingDpi(TControl* Control);
// A new empty bitmap whose scale factor is S (its pixel size is its
// logical size times S).
std::unique_ptr<TBitmap> CreateBackingBitmap(TControl* Control);

// --- Design-time scaling ----------------------------------------------------------

// Design-time and stored values are screen values here: each coordinate
// unchanged (ScaleDpiValue of platform/vcl/Controls.h).
TRect ScaleDpiRect(TCustomForm* Form, const TRect& R);
TRect UnscaleDpiRect(TCustomForm* Form, const TRect& R);
TCustomForm* ScaleFormDpi(TCustomForm* Form);

// --- Window placement ---------------------------------------------------------------

// Where the placement takes the monitors' work areas from: Screen's unless a
// test installs its own. Answers the source installed before; nullptr
// restores the screen's.
using TWorkAreaSource = std::vector<TRect> (*)();
TWorkAreaSource SetWorkAreaSource(TWorkAreaSource Source);
// The monitors' work areas in the screen's order, from that source.
std::vector<TRect> GetPlacementWorkAreas();

// Reads or writes the placement of Form with Serializer under the form's
// name: "<Name>_StoredDpi" (the serializer's resolution name), "_Left" and
// "_Top" (integers), "_Width" and "_Height" (pixel values, rescaled between
// the stored resolution and the screen's), "_Maximized" (a boolean, only for
// a visible form). The normal position is then fitted onto the best
// monitor's work area (FitRectToWorkArea with Screen's work areas), and the
// placement goes back to the form's window: hidden for an invisible form,
// else maximised or normal. Nothing happens when the form's placement
// cannot be read (no handle).
void SerializeWindowPlacement(TSettingSerializer* Serializer, TCustomForm* Form);

// --- Version texts ---------------------------------------------------------------------

enum TVersionInfo : uint8_t {
  viCompanyName,
  viFileDescription,
  viFileVersion,
  viLegalCopyright,
  viProductName,
  viProductVersion,
  viComments
};

// The text of the bundle's information value for Info: viProductName
// "CFBundleName", viProductVersion "CFBundleShortVersionString",
// viLegalCopyright "NSHumanReadableCopyright"; the others have no key and
// are empty, as is a missing value. The bundle is the resource module's
// (the application's module once the application exists), else the main
// module's.
std::string GetVersionInfo(TVersionInfo Info);
// The text of the version message: "<product> <version>\r<copyright>",
// followed by "\r<comments>" when there are comments.
std::string VersionMessageText();
// An information message box (OK) with VersionMessageText.
void ShowVersionMessage();
