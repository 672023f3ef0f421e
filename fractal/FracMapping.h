#pragma once
// The mapping of one layer: where the layer's image lies in the complex plane
// (the location: center, magnification, rotation angle, stretch and skew),
// the three corner points that express the same location, the image size it
// is computed for, the precision-dependent mapper that turns pixel positions
// into points, the formula constants handed to compiled code, and the ordered
// transformation slots that act on every point after the mapping.
//
// Location and corners are two views of one state. Editing a location value
// marks the corners stale (they are recomputed when next read); editing a
// corner recomputes the location at once. LocationLock keeps the two
// recomputations from feeding back into each other.
//
// Worker threads read the mapper, Scale and the slots without a lock
// (MapPixel, PrepareCompute, ExecuteTransformGlobals, ReleaseCompute): these
// change only while calculations are stopped. Everything else runs on the
// main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimComplex.h"
#include "animation/AnimFloats.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "entries/CompPersistent.h"
#include "fractal/FracTransform.h"
#include "general/GenColor.h"
#include "general/GenValues.h"
#include "general/HugeMath.h"
#include "platform/rtl/Types.h"

class TMapping;

// ---------------------------------------------------------------- mappers

// Turns the pixel position in a calculation record's ScreenPixel into the
// plane point in its Pixel. Prepare precomputes every trigonometric value,
// the reciprocal of the stretch and the pixel origin, so that Map is a
// handful of multiplications and additions:
//   x = px + (-(W div 2)); v = (H div 2) - py; a = (v * t + x) * r
//   re = (a * c - v * s) * Scale + center.re; im = (a * s + v * c) * Scale + center.im
class TLocationMapper : public TObject {
public:
  virtual void Map(TCommonFractalVars* Context) = 0;
  virtual void Prepare(TMapping* Mapping) = 0;
};

// The double fields of a TDoubleFractalVars.
class TDoubleMapper : public TLocationMapper {
public:
  void Map(TCommonFractalVars* Context) override;
  void Prepare(TMapping* Mapping) override;

private:
  double FCenterRe = 0;
  double FCenterIm = 0;
  double FCos = 1;
  double FScale = 0;
  double FSin = 0;
  double FRecipStretch = 1;
  double FTanSkew = 0;
  double FOriginX = 0;  // -(W div 2)
  double FOriginY = 0;  // H div 2
};

// The extended fields of a TExtendedFractalVars.
class TExtendedMapper : public TLocationMapper {
public:
  void Map(TCommonFractalVars* Context) override;
  void Prepare(TMapping* Mapping) override;

private:
  long double FCenterRe = 0;
  long double FCenterIm = 0;
  long double FCos = 1;
  long double FScale = 0;
  long double FSin = 0;
  long double FRecipStretch = 1;
  long double FTanSkew = 0;
  long double FOriginX = 0;
  long double FOriginY = 0;
};

// HugeScreenPixel to HugePixel of a THugeFractalVars, computed on the
// record's processor. The center is taken from its texts exactly and the
// reciprocal of the stretch from the stretch's text; c, s, t and Scale come
// from 80-bit values.
class THugeMapper : public TLocationMapper {
public:
  explicit THugeMapper(int32_t Digits);

  void Map(TCommonFractalVars* Context) override;
  void Prepare(TMapping* Mapping) override;

  int32_t GetDigits() const { return FDigits; }

private:
  int32_t FDigits;
  THugeComplex FCenter;
  THugeFloatMath FCos;
  THugeFloatMath FScale;
  THugeFloatMath FSin;
  THugeFloatMath FRecipStretch;
  THugeFloatMath FTanSkew;
  THugeFloatMath FOriginX;
  THugeFloatMath FOriginY;
  // No rotation, stretch or skew: the cosine and the stretch's reciprocal
  // exactly 1, the sine and the skew's tangent exactly 0.
  bool FUpright = false;
};

// max(10, round(log10(Magnification) + 10)): the decimal digits that resolve
// a pixel well at that magnification.
int32_t MagnificationToDigits(long double Magnification);
// Fixed notation with 4 decimals at 8 significant digits, then trailing "0"
// characters and a final "." removed: "355", "1.25", "-0.0001".
std::string FormatTrimmedFloat(long double X);

// ---------------------------------------------------------------- mapping

enum TMappingUpdateState : uint8_t { muIdle, muChanging, muRecalculating };

enum TMappingSaveOption : uint8_t {
  msSaveLocationOnly,
  msSaveSelectedTransformsOnly,
  msSaveRelativePaths,
  msSaveUIState
};
constexpr int32_t MappingSaveOptionCount = msSaveUIState + 1;
using TMappingSaveOptions = TSet<TMappingSaveOption, MappingSaveOptionCount>;

enum TMappingMotionCorner : uint8_t { mcLeftTop, mcRightTop, mcRightBottom, mcLeftBottom };
constexpr int32_t MappingMotionCornerCount = mcLeftBottom + 1;

struct TMappingMotionVector {
  double X = 0;
  double Y = 0;
};
using TMappingMotionField = std::array<TMappingMotionVector, MappingMotionCornerCount>;

using TMappingCaptionEvent = TMethod<void(TObject* Sender, const std::string& Caption)>;

class TMapping : public TAnimationContainer {
public:
  // Owner is the layer engine in the animation sense: the mapping's values
  // take its controller and report their keys to it.
  explicit TMapping(TAnimationContainer* Owner);
  ~TMapping() override;

  // ---- update protocol
  void BeginUpdate();
  // A non-empty Caption becomes the pending caption.
  void EndUpdate(const std::string& Caption = std::string());
  void Changed();
  void Changed(const std::string& Caption);
  void BeginCornerUpdate();
  // Taking the count to 0 with a corner changed meanwhile recomputes the
  // location (caption "Right Top").
  void EndCornerUpdate();
  // Corners set while the mapping has no image size are a location only at
  // some size: the caller converts them at a size of its choosing and then
  // keeps them here, so that the first size both sides of which are set
  // converts them again at that size (the view they show at any aspect).
  // A change of the location in between drops them.
  void KeepCornersUntilSized();

  // ---- parameter text
  // A "mapping", "location" or bare "transform" section; SolidColor is the
  // default solid colour of every transformation slot read. A first label of
  // another kind, a transformation section beyond the "transforms" count or
  // fewer sections than the count raise EInvalidParFile; the update count is
  // restored and key recording resumed first, and the values read so far
  // stay.
  void ReadPar(TParReader& Reader, TAlphaColor SolidColor);
  // ReadPar with opaque black.
  void PasteFromPar(TParReader& Reader);
  void WritePar(TParWriter& Writer, TMappingSaveOptions Options);

  // ---- size, settings and constants
  int32_t GetImageWidth() const { return FWidth; }
  int32_t GetImageHeight() const { return FHeight; }
  void SetImageWidth(int32_t Value);
  void SetImageHeight(int32_t Value);
  int32_t GetOffsetX() const { return FOffsetX; }
  int32_t GetOffsetY() const { return FOffsetY; }
  void SetOffsetX(int32_t Value) { FOffsetX = Value; }
  void SetOffsetY(int32_t Value) { FOffsetY = Value; }
  void AssignConstants(TFormulaConstants& Target);
  void AssignSettings(const TFloatConfiguration& Configuration, TFormulaConstants& NewConstants);

  // ---- geometry
  // Scale, PrecisionDigits and the mapper from the magnification and the
  // image size; nothing for a zero size.
  void UpdateScale();
  // Positions inside the calculated area (the offsets are added here).
  void PixelToPoint(IComplexValue* Target, double X, double Y);
  void PointToPixel(IComplexValue* Point, double& X, double& Y);
  void LocationToCorners();
  // Nothing for a zero size. False, with nothing set and the corners marked
  // stale, when the corners are too close for the largest magnification: a
  // location set value by value would otherwise be left half moved.
  bool CornersToLocation();
  int32_t GetCornerDigits();
  void GetCornerMotion(const TRect& Rect, TMappingMotionField& Motion);
  // Value's text becomes the equivalent of Angle (degrees) nearest to its
  // current value.
  static void SetNearestAngle(IFloatValue* Value, long double Angle);

  // ---- transformation slots
  // A new slot with the mapping's float configuration and constants, not
  // yet in the list; its values belong to the list.
  std::unique_ptr<TTransform> CreateTransform();
  // Before the current slot (at 0 when none), then selected; one change
  // captioned "Add Transformation".
  void InsertTransform(std::unique_ptr<TTransform> Transform);
  // A new slot of the entry, inserted; the slot is freed when loading or
  // inserting fails.
  TTransform* AddTransformFromEntry(const std::string& FileName, const std::string& EntryName);
  // Nothing for the current index, a negative one or one past the slots.
  void SetSelectedIndex(int32_t Index);
  // Nothing for a slot the list does not hold.
  void SelectTransform(TTransform* Transform);
  void UpdateSelection();
  // The sum of the slots' PRECISION settings.
  int32_t GetTransformPrecision() const;
  // True when every slot may be calculated block by block (no slots: true).
  bool AllTransformsRender() const;
  int32_t GetTransformCount() const { return FTransforms->GetCount(); }
  TTransformList* GetTransforms() const { return FTransforms.get(); }
  int32_t GetSelectedIndex() const { return FSelectedIndex; }
  TTransform* GetCurrentTransform() const { return FCurrentTransform; }

  // ---- calculation (worker threads; see the file comment)
  // The transformation block of one calculation record: a 16-byte aligned
  // block whose header holds its size h (int32 at 0, (n + 4) rounded up to
  // 16) and one enabled flag per slot (bytes from 4), followed at h by the
  // slots' instance data in list order. TransformInstance points at it
  // until ReleaseCompute; without slots there is no block.
  void PrepareCompute(TCommonFractalVars* Context);
  // The GLOBAL code of every enabled slot, each on its own instance data.
  void ExecuteTransformGlobals(TCommonFractalVars* Context);
  // Maps the pixel, then runs the enabled slots in order: 51203 + the index
  // of the slot that made the pixel solid (no later slot runs), else 0.
  int32_t MapPixel(TCommonFractalVars* Context);
  void ReleaseCompute(TCommonFractalVars* Context);

  // ---- values
  IFloatValue* GetAngle() const { return FAngle.get(); }
  IComplexValue* GetCenter() const { return FCenter.get(); }
  IFloatValue* GetMagnification() const { return FMagnification.get(); }
  IFloatValue* GetStretch() const { return FStretch.get(); }
  IFloatValue* GetSkew() const { return FSkew.get(); }
  TComplexValue* GetLeftTop() const { return FLeftTop.get(); }
  TComplexValue* GetRightTop() const { return FRightTop.get(); }
  TComplexValue* GetRightBottom() const { return FRightBottom.get(); }
  TFormulaConstants* GetConstants() const { return FConstants.get(); }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration.get(); }
  TLocationMapper* GetMapper() const { return FMapper.get(); }
  long double GetScale() const { return FScale; }
  int32_t GetPrecisionDigits() const { return FPrecisionDigits; }
  int32_t GetLocationLock() const { return FLocationLock; }
  int32_t GetUpdateCount() const { return FUpdateCount; }
  bool GetCornersStale() const { return FCornersStale; }
  bool GetCornerChangePending() const { return FCornerChangePending; }
  TMappingUpdateState GetPendingChange() const { return FPendingChange; }

  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  const TMappingCaptionEvent& GetOnChangeCaption() const { return FOnChangeCaption; }
  void SetOnChangeCaption(const TMappingCaptionEvent& Value) { FOnChangeCaption = Value; }
  // Forwarded from the transformation list as they come: before and after
  // a list operation or a slot's compile, and a slot's solid-colour change.
  const TNotifyEvent& GetOnBeforeTransformChange() const { return FOnBeforeTransformChange; }
  void SetOnBeforeTransformChange(const TNotifyEvent& Value) { FOnBeforeTransformChange = Value; }
  const TNotifyEvent& GetOnAfterTransformChange() const { return FOnAfterTransformChange; }
  void SetOnAfterTransformChange(const TNotifyEvent& Value) { FOnAfterTransformChange = Value; }
  const TNotifyEvent& GetOnSolidColorChanged() const { return FOnSolidColorChanged; }
  void SetOnSolidColorChanged(const TNotifyEvent& Value) { FOnSolidColorChanged = Value; }

  // The animated values are recognised by identity.
  void ValueChanged(IAnimatedObject* Value) override;

private:
  // Raises LocationLock for the lifetime of the guard.
  class TLocationLockGuard {
  public:
    explicit TLocationLockGuard(TMapping* Mapping) : FMapping(Mapping) { ++FMapping->FLocationLock; }
    ~TLocationLockGuard() { --FMapping->FLocationLock; }
    TLocationLockGuard(const TLocationLockGuard&) = delete;
    TLocationLockGuard& operator=(const TLocationLockGuard&) = delete;

  private:
    TMapping* FMapping;
  };

  // Body inside BeginUpdate ... EndUpdate(Caption); when Body raises, the
  // update count is restored without a notification and the exception
  // passes on.
  template <class F>
  void InsideUpdate(F&& Body, const std::string& Caption = std::string()) {
    BeginUpdate();
    try {
      Body();
    } catch (...) {
      --FUpdateCount;
      throw;
    }
    EndUpdate(Caption);
  }

  void NotifyChange();
  void ImageSizeChanged();
  void CornerChanged(TObject* Corner);
  void CornerRefresh(TObject* Sender);
  void ConstantsChanged(TObject* Sender);
  void PrecisionChanged(TObject* Sender);
  void TransformsChanged(TObject* Sender);
  void TransformsChangedCaption(TObject* Sender, const std::string& Caption);
  void BeforeTransformChange(TObject* Sender);
  void AfterTransformChange(TObject* Sender);
  void SolidColorChanged(TObject* Sender);
  void FollowCurrentTransform();
  void ReadTransformSections(TParReader& Reader, bool Bare, int32_t Count, TAlphaColor SolidColor);
  void WriteTransformSections(TParWriter& Writer, TMappingSaveOptions Options);
  void AssignTransformConstants();
  void AssignTransformConfiguration();
  void ReadLocationTexts(TParReader& Reader, const std::string& CenterText, const std::string& MagnText,
                         const std::string& AngleText, const std::string& StretchText,
                         const std::string& SkewText);

  int32_t FSelectedIndex = -1;
  TTransform* FCurrentTransform = nullptr;
  std::shared_ptr<IFloatValue> FAngle;
  std::shared_ptr<IComplexValue> FCenter;
  int32_t FLocationLock = 0;
  std::unique_ptr<TFormulaConstants> FConstants;
  bool FCornerChangePending = false;
  bool FCornersStale = false;
  // KeepCornersUntilSized: the corners' texts (left top, right top, right
  // bottom; real and imaginary parts), empty while none wait.
  std::vector<std::string> FCornersUntilSized;
  int32_t FPrecisionDigits = 0;
  std::unique_ptr<TFloatConfiguration> FFloatConfiguration;
  std::unique_ptr<TComplexValue> FLeftTop;
  std::shared_ptr<IFloatValue> FMagnification;
  std::unique_ptr<TLocationMapper> FMapper;
  TNotifyEvent FOnAfterTransformChange;
  TNotifyEvent FOnChange;
  TMappingCaptionEvent FOnChangeCaption;
  TNotifyEvent FOnSolidColorChanged;
  TNotifyEvent FOnBeforeTransformChange;
  long double FScale = 0;
  std::unique_ptr<TComplexValue> FRightBottom;
  std::unique_ptr<TComplexValue> FRightTop;
  std::shared_ptr<IFloatValue> FSkew;
  std::shared_ptr<IFloatValue> FStretch;
  std::unique_ptr<TTransformList> FTransforms;
  std::string FPendingCaption;
  TMappingUpdateState FPendingChange = muIdle;
  int32_t FUpdateCount = 0;
  int32_t FOffsetX = 0;
  int32_t FHeight = 0;
  int32_t FOffsetY = 0;
  int32_t FWidth = 0;
};
