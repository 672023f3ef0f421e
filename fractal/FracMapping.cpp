/*
 * Keeps one layer's location (center, magnification, angle, stretch, skew) and its three corner
 * points in step, and reports changes to the owner. A location edit enters through ValueChanged,
 * which refreshes the scale and leaves the corners stale until CornerRefresh; a corner edit enters
 * through CornerChanged, which recomputes the location at once. Both paths test FLocationLock, so
 * that values written by one recomputation do not start the other. Notifications pass through
 * NotifyChange, which holds them while FUpdateCount is above 0 and then sends a single one.
 * Reading and writing the parameter text use the same protocol.
 */
#include "fractal/FracMapping.h"

#include <cassert>
#include <string>

#include "general/CommonUtils.h"

namespace {

constexpr long double MappingPi = 3.14159265358979323846264338327950288L;

// A null Value gives null here. The result serves as an identity, to be compared with the pointer
// ValueChanged receives, and as the object the parameter reader fills.
IAnimatedObject* MappingAsAnimated(const std::shared_ptr<IFloatValue>& Value) {
  return dynamic_cast<IAnimatedObject*>(Value.get());
}

IAnimatedObject* MappingAsAnimated(const std::shared_ptr<IComplexValue>& Value) {
  return dynamic_cast<IAnimatedObject*>(Value.get());
}

enum TLocationSectionKind : uint8_t { lkMapping, lkLocation, lkTransform };

}  // namespace

TMapping::TMapping(TAnimationContainer* Owner) : TAnimationContainer(Owner) {
  FFloatConfiguration = std::make_unique<TFloatConfiguration>();
  FFloatConfiguration->SetOnUpdate(TNotifyEvent(this, &TMapping::PrecisionChanged));
  FConstants = std::make_unique<TFormulaConstants>();
  FConstants->SetOnUpdate(TNotifyEvent(this, &TMapping::ConstantsChanged));
  FTransforms = std::make_unique<TTransformList>(this);
  FTransforms->SetOnTransformChange(TNotifyEvent(this, &TMapping::TransformsChanged));
  FTransforms->SetOnChanged(TRecalculateEvent(this, &TMapping::TransformsChangedCaption));
  FTransforms->SetOnBeforeChange(TNotifyEvent(this, &TMapping::BeforeTransformChange));
  FTransforms->SetOnAfterChange(TNotifyEvent(this, &TMapping::AfterTransformChange));
  FTransforms->SetOnSolidColorChange(TNotifyEvent(this, &TMapping::SolidColorChanged));
  // PrecisionChanged is already attached at this point and passes the configuration on to the
  // slots, so FTransforms has to exist before this line.
  FFloatConfiguration->SetPrecision(fpDouble);
  FMapper = std::make_unique<TDoubleMapper>();
  for (auto* Corner : {&FLeftTop, &FRightBottom, &FRightTop}) {
    *Corner = std::make_unique<TComplexValue>();
    (*Corner)->SetOnChange(TNotifyEvent(this, &TMapping::CornerChanged));
    (*Corner)->SetOnRefresh(TNotifyEvent(this, &TMapping::CornerRefresh));
  }
  // The upper bounds as the number reader gives them, so that the texts
  // "1E4000" and "1E100" themselves lie within them.
  CreateAnimatedFloat(FMagnification, this, {aoMinValid, aoMinExclusive, aoMaxValid, aoExponential}, 1, 0,
                      MaxExtended(1e4000L, StrToExtended("1E4000")));
  // The center is given the magnification as a shared pointer, so the magnification must be
  // created first.
  CreateAnimatedCenter(FCenter, this, std::dynamic_pointer_cast<IAnimatedFloatValue>(FMagnification));
  CreateAnimatedFloat(FAngle, this, {}, 0, 0, 0);
  // The exclusive minimum of 0 matters because the mappers work with the reciprocal of the
  // stretch.
  CreateAnimatedFloat(FStretch, this, {aoMinValid, aoMinExclusive, aoMaxValid, aoExponential}, 1, 0,
                      MaxExtended(1e100L, StrToExtended("1E100")));
  // Both limits are excluded: the mappers use the tangent of the skew, which has no finite value
  // at -90 or 90 degrees.
  CreateAnimatedFloat(FSkew, this, {aoMinValid, aoMinExclusive, aoMaxValid, aoMaxExclusive}, 0, -90, 90);
  FSelectedIndex = -1;
}

TMapping::~TMapping() {
  // The animated values report to this container while they go.
  FSkew.reset();
  FStretch.reset();
  FAngle.reset();
  FCenter.reset();
  FMagnification.reset();
  FRightTop.reset();
  FRightBottom.reset();
  FLeftTop.reset();
  FMapper.reset();
  // A plain pointer to a slot, cleared before the list goes so that it never dangles.
  FCurrentTransform = nullptr;
  FTransforms.reset();
  FConstants.reset();
  FFloatConfiguration.reset();
}

// ---------------------------------------------------------------- updates

void TMapping::BeginUpdate() { ++FUpdateCount; }

// A caption alone causes no notification; NotifyChange acts on FPendingChange, which only the
// Changed overloads raise. In nested updates the last non-empty caption wins.
void TMapping::EndUpdate(const std::string& Caption) {
  --FUpdateCount;
  if (!Caption.empty()) FPendingCaption = Caption;
  NotifyChange();
}

void TMapping::Changed() {
  // A pending recalculation is the stronger state and is not lowered to a plain change.
  if (FPendingChange == muIdle) FPendingChange = muChanging;
  NotifyChange();
}

void TMapping::Changed(const std::string& Caption) {
  FPendingChange = muRecalculating;
  FPendingCaption = Caption;
  NotifyChange();
}

void TMapping::NotifyChange() {
  if (FUpdateCount > 0) return;
  const TMappingUpdateState Pending = FPendingChange;
  // Reset before the handlers run, so that a change made inside a handler counts as a new one and
  // is not wiped out afterwards.
  FPendingChange = muIdle;
  if (Pending == muChanging) {
    if (FOnChange) FOnChange(this);
  } else if (Pending == muRecalculating) {
    // A copy, because the handler gets a reference and may itself call Changed, which overwrites
    // FPendingCaption.
    const std::string Caption = FPendingCaption;
    if (FOnChangeCaption) FOnChangeCaption(this, Caption);
    FPendingCaption.clear();
  }
}

void TMapping::BeginCornerUpdate() { ++FLocationLock; }

void TMapping::KeepCornersUntilSized() {
  // ImageSizeChanged reads these texts back by position: 0 and 1 left top, 2 and 3 right top, 4
  // and 5 right bottom.
  FCornersUntilSized = {FLeftTop->GetRealText(),  FLeftTop->GetImagText(),     FRightTop->GetRealText(),
                        FRightTop->GetImagText(), FRightBottom->GetRealText(), FRightBottom->GetImagText()};
}

void TMapping::EndCornerUpdate() {
  --FLocationLock;
  if (FLocationLock == 0 && FCornerChangePending) CornerChanged(nullptr);
}

// ---------------------------------------------------------------- handlers

void TMapping::ValueChanged(IAnimatedObject* Value) {
  if (FLocationLock > 0) return;
  if (Value == nullptr || !FMapper) return;
  FCornersUntilSized.clear();
  if (Value == MappingAsAnimated(FMagnification) && FCenter) {
    // The center is told to follow the new magnification; the lock makes any ValueChanged it sends
    // back return at once. FCenter is still null while the constructor creates the magnification.
    TLocationLockGuard Lock(this);
    MappingAsAnimated(FCenter)->ControllerChanged({afFrameChange});
  }
  FCornersStale = true;
  UpdateScale();
  if (Value == MappingAsAnimated(FCenter))
    Changed("Center");
  else if (Value == MappingAsAnimated(FMagnification))
    Changed("Magnification");
  else if (Value == MappingAsAnimated(FAngle))
    Changed("Rotation Angle");
  else if (Value == MappingAsAnimated(FStretch))
    Changed("Stretch");
  else if (Value == MappingAsAnimated(FSkew))
    Changed("Skew Angle");
}

void TMapping::CornerChanged(TObject* Corner) {
  if (FLocationLock > 0) {
    // Only noted here. EndCornerUpdate converts once when the lock count returns to 0, so several
    // corners can be set without passing through half-moved locations.
    FCornerChangePending = true;
    return;
  }
  bool Moved;
  {
    TLocationLockGuard Lock(this);
    Moved = CornersToLocation();
    if (Moved) {
      // Needed explicitly: the location values were set under the lock, so ValueChanged returned
      // before reaching its own UpdateScale.
      UpdateScale();
      if (Corner != nullptr && Corner == FLeftTop.get())
        Changed("Left Top");
      else if (Corner != nullptr && Corner == FRightBottom.get())
        Changed("Right Bottom");
      else
        Changed("Right Top");
    }
  }
  FCornerChangePending = false;
}

void TMapping::CornerRefresh(TObject*) {
  if (!FCornersStale) return;
  TLocationLockGuard Lock(this);
  LocationToCorners();
}

void TMapping::ConstantsChanged(TObject*) {
  InsideUpdate([&] {
    AssignTransformConstants();
  });
}

void TMapping::PrecisionChanged(TObject*) {
  switch (FFloatConfiguration->GetPrecision()) {
    case fpDouble:
      // A new mapper holds only its initial values until Prepare has run. Replacing it frees the
      // old one, so no calculation may be using it.
      FMapper = std::make_unique<TDoubleMapper>();
      break;
    case fpExtended:
      FMapper = std::make_unique<TExtendedMapper>();
      break;
    case fpHuge:
      FMapper = std::make_unique<THugeMapper>(FFloatConfiguration->GetDigits());
      break;
  }
  // Before the values exist (construction) there is nothing to prepare from.
  if (FMagnification) FMapper->Prepare(this);
  AssignTransformConfiguration();
}

// ---------------------------------------------------------------- size, constants

void TMapping::SetImageWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  ImageSizeChanged();
}

void TMapping::SetImageHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  ImageSizeChanged();
}

void TMapping::ImageSizeChanged() {
  {
    TLocationLockGuard Lock(this);
    // Width and height arrive separately. Going from 0 x 0 to 640 x 480, the width alone leaves
    // the kept corners waiting, and the height then converts them.
    if (!FCornersUntilSized.empty() && FWidth > 0 && FHeight > 0) {
      // Corners kept from before there was a size: the location they show
      // at this one.
      const std::vector<std::string> Corners = std::move(FCornersUntilSized);
      FCornersUntilSized.clear();
      // Setting the corners under the lock raises the pending flag through CornerChanged.
      // Restoring it keeps a real earlier request without adding one for these writes.
      const bool WasPending = FCornerChangePending;
      FLeftTop->SetText(Corners[0], Corners[1]);
      FRightTop->SetText(Corners[2], Corners[3]);
      FRightBottom->SetText(Corners[4], Corners[5]);
      FCornerChangePending = WasPending;
      // When the corners cannot be converted the location is unchanged, so the corners are
      // recomputed from it.
      if (!CornersToLocation()) LocationToCorners();
    } else {
      LocationToCorners();
    }
    UpdateScale();
  }
  Changed("Image Size");
}

void TMapping::AssignConstants(TFormulaConstants& Target) {
  // Degrees to radians: 90 becomes about 1.5708. Center, magnification and stretch go over as
  // text, which avoids rounding them to a long double.
  Target.GetAngle().SetValue(FAngle->GetValue() * MappingPi / 180.0L);
  Target.GetCenter().SetText(FCenter->GetRealText(), FCenter->GetImagText());
  Target.SetHeight(FHeight);
  Target.GetMagnification().SetText(FMagnification->GetText());
  Target.GetSkew().SetValue(FSkew->GetValue() * MappingPi / 180.0L);
  Target.GetStretch().SetText(FStretch->GetText());
  Target.SetWidth(FWidth);
}

// ---------------------------------------------------------------- parameter text

void TMapping::PasteFromPar(TParReader& Reader) { ReadPar(Reader, MakeAlphaColor(0, 255)); }

void TMapping::ReadLocationTexts(TParReader& Reader, const std::string& CenterText,
                                 const std::string& MagnText, const std::string& AngleText,
                                 const std::string& StretchText, const std::string& SkewText) {
  Reader.ReadAnimatedObject(MappingAsAnimated(FCenter), CenterText);
  Reader.ReadAnimatedObject(MappingAsAnimated(FMagnification), MagnText);
  Reader.ReadAnimatedObject(MappingAsAnimated(FAngle), AngleText);
  Reader.ReadAnimatedObject(MappingAsAnimated(FStretch), StretchText);
  Reader.ReadAnimatedObject(MappingAsAnimated(FSkew), SkewText);
}

void TMapping::ReadPar(TParReader& Reader, TAlphaColor SolidColor) {
  BeginUpdate();
  try {
    // Items missing from the text take these values, so reading a location replaces all of it and
    // keeps nothing of the old one.
    std::string CenterText = "0/0", MagnText = "1", AngleText = "0", StretchText = "1", SkewText = "0";
    int32_t Count = 0;
    TLocationSectionKind Kind = lkMapping;

    // A non-empty name means that the text starts with items and no section header; it is then
    // read as a mapping.
    std::string Name = Reader.ReadItem();
    if (Name.empty()) {
      const std::string Section = Reader.GetSection();
      if (Section == "location")
        Kind = lkLocation;
      else if (Section == "transform")
        Kind = lkTransform;
      else if (Section != "mapping")
        Reader.RaiseInvalid();
      if (Kind != lkTransform) Name = Reader.ReadItem();
    }

    if (Kind != lkTransform) {
      while (!Name.empty()) {
        if (Name == "center")
          CenterText = Reader.GetValue();
        else if (Name == "magn")
          MagnText = Reader.GetValue();
        else if (Name == "angle")
          AngleText = Reader.GetValue();
        else if (Name == "stretch")
          StretchText = Reader.GetValue();
        else if (Name == "skew")
          SkewText = Reader.GetValue();
        else if (Name == "numtransforms" || Name == "transforms")
          Count = Reader.GetValueAsInteger();
        Name = Reader.ReadItem();
      }
    }

    // The slots come before the location is applied: if a transformation section raises, the
    // location is still the old one.
    if (Kind != lkLocation) ReadTransformSections(Reader, Kind == lkTransform, Count, SolidColor);

    if (Kind != lkTransform) ReadLocationTexts(Reader, CenterText, MagnText, AngleText, StretchText, SkewText);
  } catch (...) {
    // Lowers the count without notifying. A change already recorded stays in FPendingChange and
    // goes out with the next notification.
    --FUpdateCount;
    throw;
  }
  EndUpdate();
}

void TMapping::WritePar(TParWriter& Writer, TMappingSaveOptions Options) {
  const bool LocationOnly = Options.Contains(msSaveLocationOnly);
  // With selected transformations only, no mapping section is written, and ReadPar takes the
  // result as bare transformation sections. Combined with location only, nothing is written at
  // all.
  if (!Options.Contains(msSaveSelectedTransformsOnly)) {
    Writer.WriteSection(LocationOnly ? "location" : "mapping");
    Writer.WriteAnimatedComplex("center", FCenter.get());
    Writer.WriteAnimatedFloat("magn", FMagnification.get());
    // The defaults for angle, stretch and skew must match the texts ReadPar starts from, "0", "1"
    // and "0".
    Writer.WriteAnimatedFloatDefault("angle", FAngle.get(), 0);
    Writer.WriteAnimatedFloatDefault("stretch", FStretch.get(), 1);
    Writer.WriteAnimatedFloatDefault("skew", FSkew.get(), 0);
    if (GetTransformCount() > 0 && !LocationOnly) Writer.WriteInteger("transforms", GetTransformCount());
  }
  if (LocationOnly) return;
  WriteTransformSections(Writer, Options);
}
