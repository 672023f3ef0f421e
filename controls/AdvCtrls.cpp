/*
 * Gives simple controls help texts, keyboard cue handling, drawing helpers, a shared edit menu and
 * an image list with double-resolution images. A WM_HELP message is tried against the control's
 * help text first and, in the graphic control and the label, answered with the help context number
 * otherwise. The one menu handler serves any edit: PopupFor sets the item states for a control and
 * stores it as the popup component, where the click handlers find it again through Target.
 * StartAdvCtrls registers the classes and creates the timer and the menu handler; EndAdvCtrls
 * frees both, and the clipboard manager's holder with them.
 */
#include "controls/AdvCtrls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "general/OrvaneSystem.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// Module state: plain pointers, freed by EndAdvCtrls (never by a static
// destructor).
TTimer* AdvCtrlsInputDelayTimer = nullptr;
TAdvPopupMenuHandler* AdvCtrlsSharedHandler = nullptr;
// Null until a manager is first installed; after that the holder stays, even if it holds an empty
// pointer.
std::shared_ptr<IAdvClipboardManager>* AdvCtrlsClipboardManager = nullptr;
bool AdvCtrlsStarted = false;
bool AdvCtrlsFinalizationAdded = false;
// While null, help commands go to Application.
TAdvHelpCommandHandler AdvCtrlsHelpHandler = nullptr;
// While null, the clipboard itself is asked for text.
TAdvClipboardTextProbe AdvCtrlsTextProbe = nullptr;

// Labels are windowed on this platform (a label view), but in the design
// they are drawn by their parent like graphic controls: the containers pass
// help requests and keyboard cues on to both.
bool AdvCtrlsIsParentDrawn(const TControl* Control) {
  return dynamic_cast<const TWinControl*>(Control) == nullptr || dynamic_cast<const TCustomLabel*>(Control) != nullptr;
}

// A scan-line word's RGB (red in the low byte, as TColor).
TColor AdvCtrlsPixelRGB(uint32_t Pixel) { return Pixel & 0xFFFFFF; }

}  // namespace

// --- the application's clipboard manager ---------------------------------------

std::shared_ptr<IAdvClipboardManager> SetAdvClipboardManager(std::shared_ptr<IAdvClipboardManager> Manager) {
  if (AdvCtrlsClipboardManager == nullptr) {
    // Clearing a manager that was never set needs no holder, so none is allocated.
    if (!Manager) return nullptr;
    AdvCtrlsClipboardManager = new std::shared_ptr<IAdvClipboardManager>();
  }
  // After the swap the parameter holds the previous manager, whose ownership goes back to the
  // caller.
  std::swap(*AdvCtrlsClipboardManager, Manager);
  return Manager;
}

// The pointer is borrowed: it lasts only as long as somebody, normally the holder, keeps the
// manager.
IAdvClipboardManager* AdvClipboardManager() {
  return AdvCtrlsClipboardManager != nullptr ? AdvCtrlsClipboardManager->get() : nullptr;
}

// --- help texts and help requests ---------------------------------------------

std::string GetControlHelpText(const TControl* Control) {
  // The text is found through the interface, so unrelated control classes can offer one. A null
  // control, or one without the interface, gives an empty string.
  const auto* Holder = dynamic_cast<const IAdvHelpText*>(Control);
  return Holder != nullptr ? Holder->GetHelpText() : std::string();
}

TAdvHelpCommandHandler SetAdvHelpCommandHandler(TAdvHelpCommandHandler Handler) {
  return std::exchange(AdvCtrlsHelpHandler, Handler);
}

// An installed handler has the last word: when it answers false, Application is not tried as well.
bool AdvHelpCommand(int32_t Command, intptr_t Data) {
  if (AdvCtrlsHelpHandler != nullptr) return AdvCtrlsHelpHandler(Command, Data);
  return Application != nullptr && Application->HelpCommand(Command, Data);
}

// Returns false with the message untouched when there is no text, so that the caller can go on to
// the help context or the inherited handling.
bool AdvHelpRequestWithText(TControl* Control, TMessage& Message) {
  const std::string Text = GetControlHelpText(Control);
  if (Text.empty()) return false;
  // Data is the address of a local string, valid only during the call; a handler that needs the
  // text later must copy it.
  AdvHelpCommand(HELP_ADVHELPTEXT, reinterpret_cast<intptr_t>(&Text));
  Message.Result = 1;
  return true;
}

// Opens no help itself. The number goes back as the message result, 0 meaning none, and the sender
// acts on it as AdvContainerHelpRequest does.
void AdvHelpRequestWithContext(TControl* Control, TMessage& Message) { Message.Result = Control->GetHelpContext(); }

// Answers with the container's own text if it has one; otherwise it looks for a parent-drawn child
// under the mouse and asks that child.
void AdvContainerHelpRequest(TWinControl* Container, TMessage& Message) {
  if (AdvHelpRequestWithText(Container, Message)) return;
  // The message carries screen coordinates, while the children's bounds are relative to the
  // container.
  const TPoint P = Container->ScreenToClient(LParamToPoint(Message.LParam));
  for (int32_t I = 0; I < Container->GetControlCount(); ++I) {
    TControl* Child = Container->GetControl(I);
    if (!Child->GetVisible() || !AdvCtrlsIsParentDrawn(Child) || !PtInRectangle(Child->GetBoundsRect(), P)) continue;
    const LRESULT Answer = Child->Perform(WM_HELP, Message.WParam, Message.LParam);
    if (Answer != 0) {
      AdvHelpCommand(HELP_CONTEXTPOPUP, static_cast<intptr_t>(Answer));
      Message.Result = 1;
    }
    // Only the first matching child in control order is asked; if it has no answer, children
    // behind it are not tried.
    return;
  }
}

// --- keyboard cues --------------------------------------------------------------

void AdvForwardKeyboardCues(TWinControl* Container, const TMessage& Message) {
  // A copy of the list: a child's handler may change the container's children.
  std::vector<TControl*> Children;
  for (int32_t I = 0; I < Container->GetControlCount(); ++I) Children.push_back(Container->GetControl(I));
  for (TControl* Child : Children)
    if (AdvCtrlsIsParentDrawn(Child)) Child->Perform(Message.Msg, Message.WParam, Message.LParam);
}

void AdvInitializeKeyboardCues(TWinControl* Control) {
  // The action sits in the low word and the flags in the high word, which is why
  // TAdvLabel::WndProc shifts WParam by 16 before testing a flag.
  Control->Perform(WM_UPDATEUISTATE, WPARAM(UIS_INITIALIZE) | (WPARAM(UISF_HIDEACCEL | UISF_HIDEFOCUS) << 16), 0);
}

// --- drawing ----------------------------------------------------------------------

TColor MixColors(TColor C1, TColor C2, int32_t A) {
  // A is the weight of C1 out of 255, limited to 0..255 so that the subtraction below cannot wrap.
  // Channels of 200 and 100 with A = 128 give (25600 + 12700) / 255 = 150.
  const uint32_t Weight = static_cast<uint32_t>(std::clamp(A, 0, 255));
  TColor Result = 0;
  for (int32_t Shift = 0; Shift <= 16; Shift += 8) {
    // Works on the three low bytes only, so system colours have to go through ColorToRGB before
    // they are passed in.
    const uint32_t Channel1 = (C1 >> Shift) & 0xFF, Channel2 = (C2 >> Shift) & 0xFF;
    Result |= ((Channel1 * Weight + Channel2 * (255 - Weight)) / 255) << Shift;
  }
  return Result;
}

// R is changed for the caller: it comes back one unit smaller on each side, as the area inside the
// frame.
void DrawSwatchFrame(TCanvas& Canvas, TRect& R, int32_t Flags) {
  Canvas.SetOpacity(0.42);
  Canvas.GetBrush().SetColor(clBlack);
  Canvas.FrameRect(R);
  // Opacity must be full again before the fill, or the inside would be drawn translucent as well.
  Canvas.SetOpacity(1);
  R = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  // The face flag only chooses the fill colour; without the fill flag it has no effect.
  if ((Flags & SwatchFrameFill) != 0) {
    Canvas.GetBrush().SetColor(ColorToRGB((Flags & SwatchFrameFace) != 0 ? clBtnFace : clWindow));
    Canvas.FillRect(R);
  }
}

void DrawFrameBands(TCanvas& Canvas, const TRect& R, int32_t W, bool Highlighted) {
  Canvas.GetBrush().SetColor(Highlighted ? ColorToRGB(clHighlight) : clBlack);
  // Each band takes one corner, going round, so nothing is painted twice. For a 10 x 10 rectangle
  // at the origin with W = 2 they are (2,0)-(10,2), (8,2)-(10,10), (0,8)-(8,10) and (0,0)-(2,8).
  Canvas.FillRect(Rect(R.Left + W, R.Top, R.Right, R.Top + W));
  Canvas.FillRect(Rect(R.Right - W, R.Top + W, R.Right, R.Bottom));
  Canvas.FillRect(Rect(R.Left, R.Bottom - W, R.Right - W, R.Bottom));
  Canvas.FillRect(Rect(R.Left, R.Top, R.Left + W, R.Bottom - W));
}

// Recolours a bitmap into shades between the shadow, face and highlight colours, going by each
// pixel's brightness. The source is only read; the result is a new bitmap of the same size.
std::unique_ptr<TBitmap> MakeDisabledImage(TBitmap& Bitmap, bool FillBackground) {
  auto Result = std::make_unique<TBitmap>();
  Result->SetPixelFormat(pf32bit);
  Result->SetAlphaFormat(TBitmap::afDefined);
  const int32_t W = Bitmap.GetWidth(), H = Bitmap.GetHeight();
  Result->SetSize(W, H);
  // An empty bitmap has no last row to take the transparent colour from.
  if (W == 0 || H == 0) return Result;
  // Resolved to plain RGB because MixColors works on the colour bytes.
  const TColor Face = ColorToRGB(clBtnFace), Highlight = ColorToRGB(clBtnHighlight), Shadow = ColorToRGB(clBtnShadow);
  // The pixel at the left end of the last scan line sets the transparent colour. Every pixel of
  // the same RGB counts as background, whatever its top byte holds.
  const TColor Transparent = AdvCtrlsPixelRGB(Bitmap.GetScanLine(H - 1)[0]);
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint32_t* Source = Bitmap.GetScanLine(Y);
    uint32_t* Target = Result->GetScanLine(Y);
    for (int32_t X = 0; X < W; ++X) {
      const TColor Pixel = AdvCtrlsPixelRGB(Source[X]);
      if (Pixel == Transparent) {
        // The top byte is alpha: the background becomes either opaque face colour or fully
        // transparent.
        Target[X] = FillBackground ? (Face | 0xFF000000u) : 0;
        continue;
      }
      // The plain average of the three channels, 0 to 255.
      const int32_t V = int32_t((Pixel & 0xFF) + ((Pixel >> 8) & 0xFF) + ((Pixel >> 16) & 0xFF)) / 3;
      // Two ramps meet at the face colour. V = 0 gives pure shadow and V = 127 nearly face (weight
      // 254); V = 128 gives pure face and V = 255 nearly highlight.
      const TColor Grey = V > 127 ? MixColors(Highlight, Face, 2 * V - 256) : MixColors(Face, Shadow, 2 * V);
      Target[X] = Grey | 0xFF000000u;
    }
  }
  // The pixels were written straight into the scan lines, so the bitmap has to be told that they
  // changed.
  Result->Changed();
  return Result;
}

void DrawDisabledImage(TCanvas& Canvas, TBitmap& Bitmap, int32_t X, int32_t Y, bool FillBackground) {
  if (Bitmap.GetEmpty()) return;
  std::unique_ptr<TBitmap> Image = MakeDisabledImage(Bitmap, FillBackground);
  const double Scale = Canvas.GetBackingScaleFactor();
  // The target's device pixel of the image's corner (nearbyint: ties to even).
  const double PixelX = std::nearbyint(X * Scale), PixelY = std::nearbyint(Y * Scale);
  // One image pixel per device pixel: the image is padded with transparent
  // pixels to whole points, so the destination is a rectangle of points.
  const int32_t Whole = std::max(1, static_cast<int32_t>(std::lround(Scale)));
  const int32_t W = Image->GetWidth(), H = Image->GetHeight();
  // Rounds up to a multiple of Whole: 17 pixels at scale 2 become 18, which is exactly 9 points.
  const int32_t PaddedW = (W + Whole - 1) / Whole * Whole, PaddedH = (H + Whole - 1) / Whole * Whole;
  if (PaddedW != W || PaddedH != H) Image->SetSize(PaddedW, PaddedH);
  // Back from device pixels to points: at scale 2, X = 5 gives pixel 10 and Left 5. With a
  // fractional scale the division may leave a remainder, which is rounded down.
  const int32_t Left = static_cast<int32_t>(std::floor(PixelX / Scale)),
                Top = static_cast<int32_t>(std::floor(PixelY / Scale));
  Canvas.StretchDraw(Rect(Left, Top, Left + PaddedW / Whole, Top + PaddedH / Whole), *Image);
}

// --- the controls of this module ----------------------------------------------------

TAdvHelpControl::TAdvHelpControl(TComponent* Owner) : TGraphicControl(Owner) {}

// WM_HELP is always answered here and not passed on; when there is no text the result is the help
// context, possibly 0.
void TAdvHelpControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP) {
    if (!AdvHelpRequestWithText(this, Message)) AdvHelpRequestWithContext(this, Message);
    return;
  }
  TGraphicControl::WndProc(Message);
}

TAdvLabel::TAdvLabel(TComponent* Owner) : TLabel(Owner) {
  // With automatic sizing on, the height set below would not last.
  SetAutoSize(false);
  SetTransparent(false);
  TControlStyle Style = GetControlStyle();
  // The label fills its whole area, being non-transparent, so nothing behind it needs to be
  // painted.
  Style.Include(csOpaque);
  SetControlStyle(Style);
  SetBounds(GetLeft(), GetTop(), GetWidth(), ScaleDpiValue(17, this));
}

// The new style takes effect at once through ApplyLineBreak.
void TAdvLabel::SetClipStyle(TClipStyle Value) {
  if (Value == FClipStyle) return;
  FClipStyle = Value;
  ApplyLineBreak();
}

int32_t TAdvLabel::LineBreakMode() const {
  // Word wrap outranks the clip style; FClipStyle counts only for text that is not wrapped.
  if (GetWordWrap()) return 0;
  switch (FClipStyle) {
    case csEndEllipsis:
      return 4;
    case csPathEllipsis:
      return 5;
    default:
      return 2;
  }
}

void TAdvLabel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HELP:
      if (!AdvHelpRequestWithText(this, Message)) AdvHelpRequestWithContext(this, Message);
      return;
    case CM_DIALOGCHAR:
      DialogChar(Message);
      return;
    case WM_UPDATEUISTATE:
      // The inherited handling comes first, so the repaint below already sees the new cue state.
      TLabel::WndProc(Message);
      // Only a change of the accelerator cue alters the label's look, and only if it shows
      // accelerators at all; other cue messages cause no repaint.
      if (GetShowAccelChar() && ((Message.WParam >> 16) & UISF_HIDEACCEL) != 0) {
        ++FCueRepaints;
        Invalidate();
      }
      return;
    default:
      TLabel::WndProc(Message);
  }
}

void TAdvLabel::DialogChar(TMessage& Message) {
  const TWinControl* Parent = GetParent();
  bool Fired = false;
  // The parent must be able to take the focus, so labels on a hidden or disabled page do not react
  // to their accelerator.
  if (OnSetFocus && Parent != nullptr && Parent->CanFocus() && GetEnabled() && GetShowAccelChar() &&
      IsAccel(static_cast<uint16_t>(Message.WParam), GetCaption())) {
    OnSetFocus(this);
    Fired = true;
  }
  TLabel::WndProc(Message);
  // Set after the inherited call, which could otherwise overwrite the result and leave the key
  // looking unused.
  if (Fired) Message.Result = 1;
}

TAdvBevel::TAdvBevel(TComponent* Owner) : TBevel(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csOpaque);
  SetControlStyle(Style);
}

TAdvButton::TAdvButton(TComponent* Owner) : TButton(Owner) {}

// With UseDialogKeys off the button reports the key as not handled, whatever the key is, and the
// inherited handling never sees it.
void TAdvButton::DialogKey(TMessage& Message) {
  if (!FUseDialogKeys) {
    Message.Result = 0;
    return;
  }
  TButton::DialogKey(Message);
}

TAdvCheckBox::TAdvCheckBox(TComponent* Owner) : TCheckBox(Owner) {
  SetBounds(GetLeft(), GetTop(), ScaleDpiValue(97, this), ScaleDpiValue(17, this));
}

// Unlike TAdvHelpControl and TAdvLabel, a check box without help text leaves WM_HELP to the
// inherited handling.
void TAdvCheckBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP && AdvHelpRequestWithText(this, Message)) return;
  TCheckBox::WndProc(Message);
}

TAdvRadioButton::TAdvRadioButton(TComponent* Owner) : TRadioButton(Owner) {}

// Same rule as for the check box: only a help text is answered here.
void TAdvRadioButton::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP && AdvHelpRequestWithText(this, Message)) return;
  TRadioButton::WndProc(Message);
}

TAdvPaintBox::TAdvPaintBox(TComponent* Owner) : TPaintBox(Owner) {}

// A paint box is not asked for a help text; it answers with its help context directly.
void TAdvPaintBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP) {
    AdvHelpRequestWithContext(this, Message);
    return;
  }
  TPaintBox::WndProc(Message);
}

// --- the shared edit menu -------------------------------------------------------------

TAdvClipboardTextProbe SetAdvClipboardTextProbe(TAdvClipboardTextProbe Probe) {
  return std::exchange(AdvCtrlsTextProbe, Probe);
}

bool AdvClipboardHasText() {
  // An installed probe replaces the clipboard check completely, so false from it is final.
  if (AdvCtrlsTextProbe != nullptr) return AdvCtrlsTextProbe();
  return Clipboard().HasFormat(CF_TEXT);
}

// The image list and the menu are owned by this component and freed with it, which is why the
// destructor has nothing to do. The menu stays empty until Initialize.
TAdvPopupMenuHandler::TAdvPopupMenuHandler(TComponent* Owner) : TComponent(Owner) {
  FImages = new TAdvImageList(this);
  FMenu = new TPopupMenu(this);
  FMenu->SetImages(FImages);
  LoadMenuImages(nullptr, "AdvCtrlsMenu");
}

TAdvPopupMenuHandler::~TAdvPopupMenuHandler() = default;

// The flag is set before the items are made, so a second call cannot add them twice.
void TAdvPopupMenuHandler::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  CreateItems();
}

// Loads a strip of square images whose height gives the side. A strip 32 pixels high found at
// scale 2 makes a list of 16 x 16 points.
void TAdvPopupMenuHandler::LoadMenuImages(TResourceModule Instance, const std::string& Name) {
  std::string ResourceName;
  int32_t Scale = 1;
  FindRetinaResource(Name, ResourceName, Scale);
  TBitmap Bitmap;
  LoadGraphicFromResource(Bitmap, Instance, ResourceName);
  const int32_t Side = Bitmap.GetHeight();
  // An empty bitmap leaves the list without images, and there would be no last row to read below.
  if (Side <= 0) return;
  // Square images, Side pixels a side: at the variant's scale the list's
  // points are pixels / Scale.
  FImages->SetScale(Scale);
  FImages->SetSize(std::max(1, Side / Scale), std::max(1, Side / Scale));
  // The mask colour is taken from the left end of the strip's last row, as in MakeDisabledImage.
  FImages->AddMasked(Bitmap, AdvCtrlsPixelRGB(Bitmap.GetScanLine(Side - 1)[0]));
}

// Appends to the end of the menu, so the order of the calls is the order on screen. The item is
// owned by this component, and an image index of -1 means no image.
TMenuItem* TAdvPopupMenuHandler::AddPopupItem(const std::string& Caption, TShortCut ShortCut,
                                              const TNotifyEvent& OnClick, const std::string& Hint,
                                              int32_t ImageIndex) {
  auto* Item = new TMenuItem(this);
  Item->SetCaption(Caption);
  Item->SetShortCut(ShortCut);
  Item->OnClick = OnClick;
  Item->SetHint(Hint);
  Item->SetImageIndex(ImageIndex);
  FMenu->GetItems()->Add(Item);
  return Item;
}

TMenuItem* TAdvPopupMenuHandler::AddSeparator() {
  auto* Item = new TMenuItem(this);
  // A caption of a single dash is how the class library marks a separator line.
  Item->SetCaption("-");
  FMenu->GetItems()->Add(Item);
  return Item;
}

// The underlined letters U, T, C, P, D and A differ from each other, which a new item has to
// respect for the keyboard choice to stay unambiguous.
void TAdvPopupMenuHandler::CreateItems() {
  using H = TAdvPopupMenuHandler;
  FUndoItem = AddPopupItem("&Undo", scNone, TNotifyEvent(this, &H::UndoClick), "Undoes the last action.", -1);
  FUndoSeparator = AddSeparator();
  FCutItem = AddPopupItem("Cu&t", scNone, TNotifyEvent(this, &H::CutClick),
                          "Moves the text from the input box to the Clipboard.", 1);
  FCopyItem = AddPopupItem("&Copy", scNone, TNotifyEvent(this, &H::CopyClick),
                           "Copies the text in the input box to the Clipboard.", 2);
  FPasteItem = AddPopupItem("&Paste", scNone, TNotifyEvent(this, &H::PasteClick),
                            "Pastes text from the Clipboard into the input box.", 3);
  FDeleteItem = AddPopupItem("&Delete", scNone, TNotifyEvent(this, &H::DeleteClick),
                             "Deletes the selected text from the input box.", -1);
  FSelectSeparator = AddSeparator();
  FSelectAllItem = AddPopupItem("Select &All", scNone, TNotifyEvent(this, &H::SelectAllClick),
                                "Selects all text in the input box.", -1);
}

void TAdvPopupMenuHandler::UpdateItemStates(TControl* Control) {
  // Before Initialize there are no items to update.
  if (FPasteItem == nullptr) return;
  IAdvClipboardManager* Manager = AdvClipboardManager();
  // An installed clipboard manager is asked instead of the clipboard, not in addition to it.
  FPasteItem->SetEnabled(Manager != nullptr ? Manager->HasClipboardData() : AdvClipboardHasText());
  auto* Edit = dynamic_cast<IAdvEditCommands*>(Control);
  bool Visible = false;
  // A control that takes no edit commands leaves Visible false, so the standard items are all
  // hidden and their old enabled states do not matter.
  if (Edit != nullptr) {
    const bool IsCombo = Edit->EditKind() == ekComboBox;
    FUndoItem->SetEnabled(!IsCombo && Edit->EditCanUndo());
    FCutItem->SetEnabled(!Edit->EditSelText().empty());
    // Offered while something is still unselected: 4 of 10 characters selected enables it; 10 of
    // 10, or an empty text, disables it.
    FSelectAllItem->SetEnabled(Edit->EditSelLength() < Edit->EditTextLength());
    // A combo box gets the items only in the two styles that have an edit field to type in.
    Visible = !IsCombo || Edit->EditComboStyle() == csDropDown || Edit->EditComboStyle() == csSimple;
  }
  // Copy and Delete need a selection just as Cut does, so they take over its state, which has to
  // be set before this line.
  FCopyItem->SetEnabled(FCutItem->GetEnabled());
  FDeleteItem->SetEnabled(FCutItem->GetEnabled());
  for (TMenuItem* Item : {FUndoItem, FUndoSeparator, FCutItem, FCopyItem, FPasteItem, FDeleteItem, FSelectSeparator,
                          FSelectAllItem})
    Item->SetVisible(Visible);
}

// The states are set before the menu opens, and the popup component must be in place by the time
// an item is clicked.
void TAdvPopupMenuHandler::PopupFor(TControl* Control, int32_t X, int32_t Y) {
  UpdateItemStates(Control);
  FMenu->SetPopupComponent(Control);
  FMenu->Popup(X, Y);
}

// Looked up at each click and not stored. If there is no popup component, or it takes no edit
// commands, the result is null and the click does nothing.
IAdvEditCommands* TAdvPopupMenuHandler::Target() const {
  return dynamic_cast<IAdvEditCommands*>(FMenu->GetPopupComponent());
}

void TAdvPopupMenuHandler::UndoClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditUndo();
}

void TAdvPopupMenuHandler::CutClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditCut();
}

void TAdvPopupMenuHandler::CopyClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditCopy();
}

void TAdvPopupMenuHandler::PasteClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditPaste();
}

void TAdvPopupMenuHandler::DeleteClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditDelete();
}

void TAdvPopupMenuHandler::SelectAllClick(TObject*) {
  if (IAdvEditCommands* Edit = Target()) Edit->EditSelectAll();
}

// --- image list with double-resolution companion ----------------------------------

TAdvImageList::TAdvImageList(TComponent* Owner) : TImageList(Owner) {}

TAdvImageList::~TAdvImageList() = default;

TAdvImageList* TAdvImageList::CreateFromResource(TComponent* Owner, int32_t Width, int32_t Height,
                                                 TResourceModule Instance, const std::string& Name,
                                                 TColor MaskColor) {
  auto* List = new TAdvImageList(Owner);
  // A resource that cannot be loaded must not leave a half-filled list behind with the owner, so
  // it is deleted before the exception goes on.
  try {
    // The size comes first because the companion takes its own size from this list.
    List->SetSize(Width, Height);
    List->LoadCompanion(Name);
    TBitmap Bitmap;
    LoadGraphicFromResource(Bitmap, Instance, Name);
    List->AddMasked(Bitmap, MaskColor);
  } catch (...) {
    delete List;
    throw;
  }
  return List;
}

void TAdvImageList::LoadCompanion(const std::string& Name) {
  std::string ResourceName;
  int32_t Scale = 1;
  FindRetinaResource(Name, ResourceName, Scale);
  // Only a variant at exactly twice the size is used; for any other the list goes on without new
  // companion images.
  if (Scale != 2) return;
  TBitmap Source;
  Source.SetScaleFactor(2);
  LoadGraphicFromResource(Source, nullptr, ResourceName);
  SetCompanionImages(Source);
}

void TAdvImageList::SetCompanionImages(TBitmap& Source) {
  // Created once, owned by this list, and emptied and refilled on later calls.
  if (FCompanion == nullptr) FCompanion = new TAdvImageList(this);
  FCompanion->SetScale(2);
  // The size is the same in points; with the scale of 2 a 16 x 16 list gets companion images of 32
  // x 32 pixels.
  FCompanion->SetSize(GetWidth(), GetHeight());
  FCompanion->Clear();
  // The images come row by row, each row one list height (in the
  // companion's pixels) tall; the last row may be short (filled black).
  const int32_t BandHeight = GetHeight() * 2;
  // A height of zero would also keep the loop below from ever advancing.
  if (BandHeight <= 0 || Source.GetEmpty()) return;
  TBitmap& From = Source;
  TBitmap Band;
  Band.SetPixelFormat(From.GetPixelFormat());
  Band.SetScaleFactor(2);
  Band.SetSize(From.GetWidth(), BandHeight);
  const size_t RowBytes = size_t(From.GetWidth()) * 4;
  // With bands of 32 rows, a source of 80 rows is cut at 0, 32 and 64; the last band gets 16
  // source rows and 16 filled ones.
  for (int32_t Y = 0; Y < From.GetHeight(); Y += BandHeight) {
    for (int32_t Row = 0; Row < BandHeight; ++Row) {
      uint32_t* Target = Band.GetScanLine(Row);
      if (Y + Row < From.GetHeight())
        std::copy_n(From.GetScanLine(Y + Row), From.GetWidth(), Target);
      else
        std::fill_n(Target, RowBytes / 4, 0u);
    }
    // Needed for each band, since the same bitmap is overwritten through its scan lines every time
    // round.
    Band.Changed();
    FCompanion->Add(Band, nullptr);
  }
}

void TAdvImageList::Draw(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) {
  // Falls back to the normal images when the canvas is not at exactly scale 2, or when the
  // companion has fewer images than this list. Indexes must therefore mean the same image in both.
  if (FCompanion != nullptr && Canvas.GetBackingScaleFactor() == 2 && Index >= 0 && Index < FCompanion->GetCount()) {
    FCompanion->Draw(Canvas, X, Y, Index, Enabled);
    return;
  }
  TImageList::Draw(Canvas, X, Y, Index, Enabled);
}

// Only the disabled state changes the picture; active and normal are drawn alike.
void TAdvImageList::DrawState(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Index, TAdvImageState State) {
  Draw(Canvas, X, Y, Index, State != bisDisabled);
}

// A list named Images1 on an owner of class TMainForm gives "MainForm_Images1". Renaming either of
// them means renaming the resource too.
std::string TAdvImageList::CompanionResourceName() const {
  std::string OwnerName = GetOwner() != nullptr ? GetOwner()->ClassName() : std::string();
  if (!OwnerName.empty() && OwnerName[0] == 'T') OwnerName.erase(0, 1);
  return OwnerName + "_" + GetName();
}

void TAdvImageList::Loaded() {
  TImageList::Loaded();
  // Done after loading because the resource name needs the list's final name, and the companion
  // needs its final size.
  if (GetOwner() != nullptr && !GetName().empty()) LoadCompanion(CompanionResourceName());
}

// --- module state -----------------------------------------------------------------------

TTimer* InputDelayTimer() { return AdvCtrlsInputDelayTimer; }

TAdvPopupMenuHandler* SharedPopupMenuHandler() { return AdvCtrlsSharedHandler; }

void RegisterAdvCtrlsClasses() {
  // Once per class registry (a restarted module finds its classes there).
  if (GetClassInfo(typeid(TAdvLabel)) != nullptr) return;
  RegisterClassInfo<TAdvHelpControl, TGraphicControl>("TAdvHelpControl")
      .AddProperty("HelpText", &TAdvHelpControl::GetHelpText, &TAdvHelpControl::SetHelpText);
  RegisterClassInfo<TAdvLabel, TLabel>("TAdvLabel")
      .AddProperty("HelpText", &TAdvLabel::GetHelpText, &TAdvLabel::SetHelpText)
      .AddProperty("ClipStyle", &TAdvLabel::GetClipStyle, &TAdvLabel::SetClipStyle)
      .AddProperty("AutoSize", &TAdvLabel::GetAutoSize, &TAdvLabel::SetAutoSize);
  RegisterClassInfo<TAdvBevel, TBevel>("TAdvBevel");
  RegisterClassInfo<TAdvButton, TButton>("TAdvButton")
      .AddProperty("UseDialogKeys", &TAdvButton::GetUseDialogKeys, &TAdvButton::SetUseDialogKeys);
  RegisterClassInfo<TAdvCheckBox, TCheckBox>("TAdvCheckBox")
      .AddProperty("HelpText", &TAdvCheckBox::GetHelpText, &TAdvCheckBox::SetHelpText);
  RegisterClassInfo<TAdvRadioButton, TRadioButton>("TAdvRadioButton")
      .AddProperty("HelpText", &TAdvRadioButton::GetHelpText, &TAdvRadioButton::SetHelpText);
  RegisterClassInfo<TAdvPaintBox, TPaintBox>("TAdvPaintBox");
  RegisterClassInfo<TAdvPopupMenuHandler, TComponent>("TAdvPopupMenuHandler");
}

void StartAdvCtrls() {
  if (AdvCtrlsStarted) return;
  RegisterAdvCtrlsClasses();
  RegisterAdvEditClasses();
  RegisterAdvCtrlsListsClasses();
  RegisterAdvCtrlsPanelsClasses();
  RegisterAdvCtrlsStatusClasses();
  AdvCtrlsInputDelayTimer = new TTimer(nullptr);
  // Idle until an edit schedules its commit: without a handler it would only
  // wake the loop.
  AdvCtrlsInputDelayTimer->SetEnabled(false);
  try {
    // If making the handler fails, the timer is freed again and the module still counts as not
    // started, so a later call begins afresh.
    AdvCtrlsSharedHandler = MakeAdvPopupMenuHandler(nullptr);
  } catch (...) {
    delete std::exchange(AdvCtrlsInputDelayTimer, nullptr);
    throw;
  }
  AdvCtrlsStarted = true;
  // EndAdvCtrls leaves this flag set, so stopping and starting again does not add the finalization
  // twice.
  if (!AdvCtrlsFinalizationAdded) {
    AdvCtrlsFinalizationAdded = true;
    AddModuleFinalization(&EndAdvCtrls);
  }
}

void EndAdvCtrls() {
  if (!AdvCtrlsStarted) return;
  AdvCtrlsStarted = false;
  // Each pointer is cleared before its object is deleted, so the accessors return null from then
  // on.
  delete std::exchange(AdvCtrlsSharedHandler, nullptr);
  delete std::exchange(AdvCtrlsInputDelayTimer, nullptr);
  // Gives up only this module's share of the manager; other holders keep it alive. A later
  // SetAdvClipboardManager makes a new holder.
  delete std::exchange(AdvCtrlsClipboardManager, nullptr);
}
