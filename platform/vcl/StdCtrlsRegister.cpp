// The published classes of the standard controls, the extended controls
// and the buttons.

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// Publishes the panel, image, shape, splitter, timer, button, label, edit and combo box classes by
// name in the type information, so that properties can be reached through text names. A
// registration gives the class and its base as template arguments, then chains its properties as a
// name with a getter and a setter, and its message handlers as a message constant with a method.
// Within each function a base registered here comes before its descendants.
// RegisterStdCtrlsClasses runs the other two functions at its end, so one call to it covers all
// three groups.
void RegisterExtCtrlsClasses() {
  RegisterClassInfo<TCustomPanel, TCustomControl>("TCustomPanel")
      .AddProperty("Caption", &TCustomPanel::GetCaption, &TCustomPanel::SetCaption)
      .AddProperty("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter)
      .AddProperty("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner)
      .AddProperty("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth)
      .AddProperty("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth)
      .AddProperty("ParentBackground", &TCustomPanel::GetParentBackground, &TCustomPanel::SetParentBackground);
  // Adds no property of its own: the panel properties are entered once, on TCustomPanel, which is
  // named here as the base. A property meant for other descendants of TCustomPanel too belongs in
  // the registration above.
  RegisterClassInfo<TPanel, TCustomPanel>("TPanel");
  // Picture is read through GetPictureObject, not a getter named after the property as with the
  // others. The quoted name is plain text that the compiler does not compare with the accessors,
  // so the two may differ.
  RegisterClassInfo<TImage, TCustomControl>("TImage")
      .AddProperty("Picture", &TImage::GetPictureObject, &TImage::SetPicture)
      .AddProperty("AutoSize", &TImage::GetAutoSize, &TImage::SetAutoSize)
      .AddProperty("Stretch", &TImage::GetStretch, &TImage::SetStretch)
      .AddProperty("Center", &TImage::GetCenter, &TImage::SetCenter)
      .AddProperty("Proportional", &TImage::GetProportional, &TImage::SetProportional)
      .AddProperty("Transparent", &TImage::GetTransparent, &TImage::SetTransparent);
  RegisterClassInfo<TBevel, TCustomControl>("TBevel")
      .AddProperty("Shape", &TBevel::GetShape, &TBevel::SetShape)
      .AddProperty("Style", &TBevel::GetStyle, &TBevel::SetStyle);
  RegisterClassInfo<TShape, TCustomControl>("TShape").AddProperty("Shape", &TShape::GetShape, &TShape::SetShape);
  // Entered by name and base only, with no properties or handlers of its own.
  RegisterClassInfo<TPaintBox, TCustomControl>("TPaintBox");
  RegisterClassInfo<TSplitter, TCustomControl>("TSplitter")
      .AddProperty("MinSize", &TSplitter::GetMinSize, &TSplitter::SetMinSize)
      .AddProperty("ResizeStyle", &TSplitter::GetResizeStyle, &TSplitter::SetResizeStyle)
      .AddProperty("Beveled", &TSplitter::GetBeveled, &TSplitter::SetBeveled)
      .AddProperty("AutoSnap", &TSplitter::GetAutoSnap, &TSplitter::SetAutoSnap);
  // The base is TComponent, not a control class, so nothing registered for controls applies to the
  // timer.
  RegisterClassInfo<TTimer, TComponent>("TTimer")
      .AddProperty("Interval", &TTimer::GetInterval, &TTimer::SetInterval)
      .AddProperty("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled);
}

// Runs from the end of RegisterStdCtrlsClasses; a separate call as well would register
// TSpeedButton a second time.
void RegisterButtonsClasses() {
  // The base is TCustomControl, not TButtonControl, so Caption has to be entered here again. The
  // message handler ties CM_BUTTONPRESSED to CMButtonPressed by member pointer.
  RegisterClassInfo<TSpeedButton, TCustomControl>("TSpeedButton")
      .AddProperty("GroupIndex", &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex)
      .AddProperty("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown)
      .AddProperty("AllowAllUp", &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp)
      .AddProperty("NumGlyphs", &TSpeedButton::GetNumGlyphs, &TSpeedButton::SetNumGlyphs)
      .AddProperty("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat)
      .AddProperty("Transparent", &TSpeedButton::GetTransparent, &TSpeedButton::SetTransparent)
      .AddProperty("Caption", &TSpeedButton::GetCaption, &TSpeedButton::SetCaption)
      .AddMessageHandler(CM_BUTTONPRESSED, &TSpeedButton::CMButtonPressed);
}

// The list box classes are not among these: RegisterListsClasses registers them.
void RegisterStdCtrlsClasses() {
  RegisterClassInfo<TCustomLabel, TWinControl>("TCustomLabel")
      .AddProperty("Caption", &TCustomLabel::GetCaption, &TCustomLabel::SetCaption)
      .AddProperty("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar)
      .AddProperty("FocusControl", &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl)
      .AddProperty("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap)
      .AddProperty("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout)
      .AddProperty("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment)
      .AddProperty("AutoSize", &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize)
      .AddProperty("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent)
      .AddMessageHandler(CM_DIALOGCHAR, &TCustomLabel::CMDialogChar);
  RegisterClassInfo<TLabel, TCustomLabel>("TLabel");
  RegisterClassInfo<TCustomEdit, TWinControl>("TCustomEdit")
      .AddProperty("Text", &TCustomEdit::GetText, &TCustomEdit::SetText)
      .AddProperty("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly)
      .AddProperty("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength)
      .AddProperty("Modified", &TCustomEdit::GetModified, &TCustomEdit::SetModified);
  RegisterClassInfo<TEdit, TCustomEdit>("TEdit");
  // Only what a memo adds to an edit is listed. Text, ReadOnly, MaxLength and Modified are entered
  // on TCustomEdit, the base named here, so TMemo reaches them over two steps: TMemo, TCustomMemo,
  // TCustomEdit.
  RegisterClassInfo<TCustomMemo, TCustomEdit>("TCustomMemo")
      .AddProperty("WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap)
      .AddProperty("ScrollBars", &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars);
  RegisterClassInfo<TMemo, TCustomMemo>("TMemo");
  // A combo box descends from TWinControl, not from TCustomEdit, so its Text is an entry of its
  // own with its own accessors; a change to the edit's Text entry does not touch it.
  RegisterClassInfo<TCustomComboBox, TWinControl>("TCustomComboBox")
      .AddProperty("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle)
      .AddProperty("ItemIndex", &TCustomComboBox::GetItemIndex, &TCustomComboBox::SetItemIndex)
      .AddProperty("Text", &TCustomComboBox::GetText, &TCustomComboBox::SetText)
      .AddProperty("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount)
      .AddProperty("AutoComplete", &TCustomComboBox::GetAutoComplete, &TCustomComboBox::SetAutoComplete)
      .AddProperty("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight);
  RegisterClassInfo<TComboBox, TCustomComboBox>("TComboBox");
  // Holds the Caption entry for TButton, TCustomCheckBox and TRadioButton, which name this class
  // as their base and do not repeat it.
  RegisterClassInfo<TButtonControl, TWinControl>("TButtonControl")
      .AddProperty("Caption", &TButtonControl::GetCaption, &TButtonControl::SetCaption);
  RegisterClassInfo<TButton, TButtonControl>("TButton")
      .AddProperty("Default", &TButton::GetDefault, &TButton::SetDefault)
      .AddProperty("Cancel", &TButton::GetCancel, &TButton::SetCancel)
      .AddProperty("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult)
      .AddMessageHandler(CM_DIALOGKEY, &TButton::CMDialogKey);
  RegisterClassInfo<TCustomCheckBox, TButtonControl>("TCustomCheckBox")
      .AddProperty("State", &TCustomCheckBox::GetState, &TCustomCheckBox::SetState)
      .AddProperty("Checked", &TCustomCheckBox::GetChecked, &TCustomCheckBox::SetChecked)
      .AddProperty("AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed);
  RegisterClassInfo<TCheckBox, TCustomCheckBox>("TCheckBox");
  // A sibling of the check box, not a descendant: its Checked is a separate entry, and it has
  // neither State nor AllowGrayed.
  RegisterClassInfo<TRadioButton, TButtonControl>("TRadioButton")
      .AddProperty("Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked);
  RegisterClassInfo<TCustomGroupBox, TWinControl>("TCustomGroupBox")
      .AddProperty("Caption", &TCustomGroupBox::GetCaption, &TCustomGroupBox::SetCaption);
  RegisterClassInfo<TGroupBox, TCustomGroupBox>("TGroupBox");
  // The order of these two calls against the registrations above is free as far as bases go: their
  // classes build on TCustomControl, TComponent and TCustomPanel, and none of these is registered
  // in this function.
  RegisterExtCtrlsClasses();
  RegisterButtonsClasses();
}
