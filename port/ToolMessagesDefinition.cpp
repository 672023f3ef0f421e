#include "port/ToolMessagesDefinition.h"

#include <cstdlib>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

namespace {

// Opaque colour words (red in the low byte) of the pictures.
constexpr uint32_t MessagesToolRgb(uint32_t R, uint32_t G, uint32_t B) {
  return 0xFF000000u | (B << 16) | (G << 8) | R;
}

// The cell (Column, Row) of the 64 x 32 picture, pixel (X, Y) of it.
void MessagesToolPixel(TBitmap& Picture, int32_t Cell, int32_t X, int32_t Y, uint32_t Colour) {
  Picture.GetScanLine((Cell / 4) * 16 + Y)[(Cell % 4) * 16 + X] = Colour;
}

// An exclamation mark: a bar over rows 1 to 10 and a dot over rows 12 to 14.
void MessagesToolExclamation(TBitmap& Picture, int32_t Cell, uint32_t Colour) {
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 6; X <= 9; ++X)
      if ((Y >= 1 && Y <= 10) || (Y >= 12 && Y <= 14)) MessagesToolPixel(Picture, Cell, X, Y, Colour);
}

// A diamond of radius 6 around (7.5, 7.5).
void MessagesToolDiamond(TBitmap& Picture, int32_t Cell, uint32_t Colour) {
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 16; ++X)
      if (std::abs(2 * X - 15) + std::abs(2 * Y - 15) <= 13) MessagesToolPixel(Picture, Cell, X, Y, Colour);
}

// A grey speech balloon (a rounded box with a tail down left) with three
// dark dots.
void MessagesToolBalloon(TBitmap& Picture, int32_t Cell) {
  const uint32_t Body = MessagesToolRgb(0xC8, 0xC8, 0xC8), Dot = MessagesToolRgb(0x40, 0x40, 0x40);
  for (int32_t Y = 2; Y <= 10; ++Y)
    for (int32_t X = 1; X <= 14; ++X) {
      const bool Corner = (Y == 2 || Y == 10) && (X == 1 || X == 14);
      if (!Corner) MessagesToolPixel(Picture, Cell, X, Y, Body);
    }
  for (int32_t Y = 11; Y <= 13; ++Y)
    for (int32_t X = 3; X <= 3 + (13 - Y); ++X) MessagesToolPixel(Picture, Cell, X, Y, Body);
  for (int32_t X0 : {4, 7, 10})
    for (int32_t Y = 6; Y <= 7; ++Y)
      for (int32_t X = X0; X <= X0 + 1; ++X) MessagesToolPixel(Picture, Cell, X, Y, Dot);
}

}  // namespace

std::string MessagesToolImageListData() {
  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(4 * 16, 2 * 16);
  for (int32_t Y = 0; Y < 32; ++Y) {
    uint32_t* Row = Picture.GetScanLine(Y);
    for (int32_t X = 0; X < 64; ++X) Row[X] = 0;
  }
  MessagesToolExclamation(Picture, miError, MessagesToolRgb(0xD1, 0x1A, 0x1A));
  MessagesToolExclamation(Picture, miWarning, MessagesToolRgb(0xFF, 0x9A, 0x1E));
  MessagesToolBalloon(Picture, miOutput);
  MessagesToolDiamond(Picture, miSucceeded, MessagesToolRgb(0x2A, 0x6E, 0xDC));
  MessagesToolDiamond(Picture, miFailed, MessagesToolRgb(0xD1, 0x1A, 0x1A));
  Picture.Changed();
  return ImageListStreamData(Picture, 5, 16, 9, 4);
}

TMessagesToolFormLoader::TMessagesToolFormLoader() : TFormDefinition<TMessagesToolForm>("ToolMessages") {
  using F = TMessagesToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("TraceButton", "TAdvSpeedButton", &F::TraceButton, true);
  AddComponent("HelpButton", "TAdvSpeedButton", &F::HelpButton, true);
  AddComponent("ClearButton", "TAdvSpeedButton", &F::ClearButton, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("Images", "TAdvImageList", &F::Images, false);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
  AddComponent("TraceItem", "TMenuItem", &F::TraceItem, false);
  AddComponent("HelpItem", "TMenuItem", &F::HelpItem, false);
  AddComponent("N1", "TMenuItem", &F::N1, false);
  AddComponent("CopyItem", "TMenuItem", &F::CopyItem, false);
  AddComponent("N2", "TMenuItem", &F::N2, false);
  AddComponent("ClearItem", "TMenuItem", &F::ClearItem, false);
}

void TMessagesToolFormLoader::SetProperties(TMessagesToolForm& Form) {
  using F = TMessagesToolForm;
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  static const TToolButtonRow<F> Buttons[] = {
      {&F::TraceButton, "Go to Source|", 1301, 66, &F::TraceItemClick},
      {&F::HelpButton, "Help on Error|", 1302, 34, &F::HelpItemClick},
      {&F::ClearButton, "Clear Run-Time Messages|", 1303, 65, &F::ClearItemClick},
  };
  SetToolButtons(Form, Buttons);

  TAdvListView* List = Form.List;
  List->SetHelpContext(1300);
  List->SetBiDiMode(bdLeftToRight);
  List->SetParentBiDiMode(false);
  TListColumns& Columns = List->GetColumns();
  SetListColumns(Columns, {""});
  List->SetHideSelection(false);
  List->SetReadOnly(true);
  List->SetShowColumnHeaders(false);
  List->SetTabOrder(0);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(&Form, &F::ListChange);
  List->OnDblClick = TNotifyEvent(&Form, &F::TraceItemClick);

  SetBinaryProperty(Form.Images, "Bitmap", MessagesToolImageListData());

  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(250);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  struct TItemRow {
    TMenuItem* F::*Field;
    const char* Caption;
    const char* Hint;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  static const TItemRow Items[] = {
      {&F::TraceItem, "&Go to Source",
       "Opens the formula in the formula editor at the location of the selected error message.", 66,
       &F::TraceItemClick},
      {&F::HelpItem, "&Help on Error", "Shows help on the selected error message.", 34, &F::HelpItemClick},
      {&F::N1, "-", nullptr, -1, nullptr},
      {&F::CopyItem, "&Copy Run-Time Messages", "Copies all run-time messages to the Clipboard.", 9,
       &F::CopyItemClick},
      {&F::N2, "-", nullptr, -1, nullptr},
      {&F::ClearItem, "&Clear Run-Time Messages", "Removes all run-time messages from the list.", 65,
       &F::ClearItemClick},
  };
  for (const TItemRow& Row : Items) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    Form.PopupMenu->GetItems()->Add(Item);
  }
}

void TMessagesToolFormLoader::SetReferences(TMessagesToolForm& Form) {
  Form.List->SetPopupMenu(Form.PopupMenu);
  Form.List->SetStateImages(Form.Images);
  // The main window is made first; without one (a window made alone) the
  // buttons and the menu have no images.
  if (TMainForm* Main = GetMainForm()) {
    for (TAdvSpeedButton* Button : {Form.TraceButton, Form.HelpButton, Form.ClearButton})
      Button->SetImages(Main->MenuImages);
    Form.PopupMenu->SetImages(Main->MenuImages);
  }
}
