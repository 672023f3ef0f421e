#pragma once
// The class library's speed button: a flat or bevelled button drawn by the
// class library (an owner-drawn view of its own), with an optional glyph
// and caption, that can latch down and form a group with its siblings.
//
// Groups: the speed buttons of one parent with the same non-zero
// GroupIndex; at most one of them is down, and unless AllowAllUp one stays
// down once one was. A button that goes down tells its siblings through
// CM_BUTTONPRESSED with the bare group index as WParam and itself as
// LParam; the siblings of that group go up and take its AllowAllUp. Other
// kinds of buttons use other word parameters, so their groups never mix
// with these.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/Controls.h"

enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TSpeedButton : public TCustomControl {
public:
  explicit TSpeedButton(TComponent* Owner = nullptr);
  ~TSpeedButton() override;

  int32_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value);
  bool GetDown() const { return FDown; }
  // A button outside a group (GroupIndex 0) stays up; the only down button
  // of a group without AllowAllUp stays down. Going down raises the others
  // of the group.
  void SetDown(bool Value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  // The glyph: NumGlyphs images side by side (up, disabled, pressed,
  // down); its bottom-left pixel is the transparent colour.
  TBitmap& GetGlyph() { return *FGlyph; }
  // Copies Value (nullptr empties the glyph).
  void SetGlyph(TBitmap* Value);
  int32_t GetNumGlyphs() const { return FNumGlyphs; }
  // 1 .. 4; other values are ignored.
  void SetNumGlyphs(int32_t Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  // Set: a flat button leaves its background to its parent.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  // How the button shows now.
  TButtonState GetState() const { return FState; }

  void Click() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  // The message handler of CM_BUTTONPRESSED.
  void CMButtonPressed(TMessage& Message);

protected:
  void Paint() override;
  void EnabledChanged() override;
  // Tells the siblings (CM_BUTTONPRESSED) when the button is down in a group.
  void UpdateExclusive();

private:
  void GlyphChanged(TObject* Sender);
  std::unique_ptr<TBitmap> FGlyph;
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  int32_t FNumGlyphs = 1;
  bool FFlat = false;
  bool FTransparent = true;
  std::string FCaption;
  TButtonLayout FLayout = blGlyphLeft;
  TButtonState FState = bsUp;
  bool FDragging = false;
};

// Registers the buttons' classes (RegisterStdCtrlsClasses calls it).
void RegisterButtonsClasses();
