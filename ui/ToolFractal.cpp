/*
 * Fills a tool window of four pages (layers, image, history, comments) from the active document
 * and turns the user's input into changes of that document. The free functions in front of the
 * form do the calculating, parsing, moving and drawing from their arguments, and the form's
 * handlers feed them from controls and document. A change notice leads through DocumentChanged to
 * RefreshActivePage, which re-reads the document for the visible page alone, so a page is brought
 * up to date when it is switched to. The layer list is drawn and edited through FRows, a flat copy
 * of the expanded tree holding plain item pointers; FRowsStamp records the structure version it
 * was built from, and the row event handlers compare it before following a pointer. Edits made of
 * several steps are bracketed by BeginUpdate and EndUpdate, also when they throw. FormCreate has
 * to run before the first refresh because it creates the adapters, and FormDestroy undoes its
 * registrations.
 */
#include "ui/ToolFractal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/AdvDlgs.h"
#include "controls/CreditsList.h"
#include "engine/FracUpdate.h"
#include "fractal/FracHistory.h"
#include "general/CommonUtils.h"
#include "general/GenUtils.h"
#include "ui/FormFractal.h"
#include "fractal/FracInteractive.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Themes.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/UiAnimAdapters.h"
#include "ui/FormPresets.h"
#include "ui/UiClipboard.h"
#include "ui/UiParReader.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

namespace {

// Walks the tree depth first, so that a group's contents follow directly behind its own row. For a
// list A, G, C where G is expanded and holds B, the rows are A (parent -1), G (parent -1), B
// (parent 1), C (parent -1). A collapsed group gives its own row and nothing below it.
void AddLayerRows(const TLayerItemList& List, int32_t ParentRow, int32_t Indent, TLayerRows& Rows) {
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    TLayerItem* Item = List.GetItem(I);
    // Taken before the push, this is the index the item is about to get; the children store it as
    // their ParentRow.
    const int32_t Row = static_cast<int32_t>(Rows.size());
    Rows.push_back({Item, ParentRow, Indent});
    if (auto* Group = dynamic_cast<TLayerGroup*>(Item); Group != nullptr && Group->GetExpanded())
      AddLayerRows(Group->GetItems(), Row, Indent + LayerRowIndentStep, Rows);
  }
}

// Both lmMask and lmMaskOnly count as masks, and a null item counts as none, so callers can pass
// an active item that may be missing.
bool IsMaskItem(TLayerItem* Item) { return Item != nullptr && Item->GetMask() != lmNormal; }

// Column 0 is visibility and every other number is read as editability. The transparency column,
// 2, has to be handled by the caller beforehand.
bool LayerItemFlag(const TLayerItem* Item, int32_t Column) {
  return Column == 0 ? Item->GetVisible() : Item->GetEditable();
}

// Uses the same column mapping as LayerItemFlag. SoloLayerFlag reads through one and writes
// through the other, so the two must change together.
void SetLayerItemFlag(TLayerItem* Item, int32_t Column, bool Value) {
  if (Column == 0)
    Item->SetVisible(Value);
  else
    Item->SetEditable(Value);
}

// Whether List lies inside Item (a group's own list or one below it).
bool LayerListInside(const TLayerItemList* List, const TLayerItem* Item) {
  // The owner of the list itself is compared before moving up, so a group's direct contents count
  // as inside it, and the walk ends without a match above the top-level list.
  for (; List != nullptr; List = List->GetParentList())
    if (List->GetOwner() == static_cast<const TAnimationContainer*>(Item)) return true;
  return false;
}

}  // namespace

// The rows keep plain pointers to the items and own nothing. They hold good only while the layer
// structure stays as it is, which is why the form stores the structure version next to them.
TLayerRows BuildLayerRows(const TLayerItemList& Root) {
  TLayerRows Rows;
  AddLayerRows(Root, -1, 0, Rows);
  return Rows;
}

// Finds the largest number used behind Prefix and returns the next one. With the captions "Layer
// 3", "layer 7" and "Layer x" and the prefix "Layer " the result is "Layer 8". Gaps below the
// largest number are not filled, and without a match the number is 1.
std::string LayerUniqueCaption(const TCustomFractal& Fractal, const std::string& Prefix) {
  int32_t Largest = 0;
  const TLayerRefList& Items = Fractal.GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    const std::string& Caption = Items.GetItem(I)->GetCaption();
    // The length is compared first so that a caption shorter than the prefix is skipped; the
    // comparison itself ignores case.
    if (Caption.size() < Prefix.size() || !SameText(Caption.substr(0, Prefix.size()), Prefix)) continue;
    // A rest that is not a number becomes -1, which can never exceed the starting value 0.
    Largest = std::max(Largest, StrToIntDef(Caption.substr(Prefix.size()), -1));
  }
  return Prefix + std::to_string(Largest + 1);
}

// Steps through the merge modes in a ring. Groups use 0 to 19 and layers 1 to 19, since mode 0
// exists for groups alone. A layer at 1 stepped by -1 reaches 0, which is below its first mode,
// and so goes to 19; 19 stepped by 1 goes back to the first mode.
int32_t StepMergeMode(int32_t Mode, int32_t Step, bool Group) {
  constexpr int32_t Last = 19;
  const int32_t First = Group ? 0 : 1;
  const int32_t Next = Mode + Step;
  // However far Step overshoots, the result is the opposite end of the range; the surplus is not
  // carried over.
  if (Next > Last) return First;
  if (Next < First) return Last;
  return Next;
}

// Transparency is the item's own affair, while visibility and editability also depend on the
// groups around it. The loop climbs from the row through its parent rows: an item that is off
// itself shows unchecked, and one that is on inside a group that is off shows checked but
// inactive. Row must be a valid index.
TEditListButtonState LayerRowButtonState(const TLayerRows& Rows, int32_t Row, int32_t Column) {
  if (Column == 2) return Rows[Row].Item->IsTransparent() ? lbsChecked : lbsUnchecked;
  // The row itself is looked at first, so its own flag being off takes precedence over anything a
  // group says.
  for (int32_t R = Row; R >= 0; R = Rows[R].ParentRow)
    if (!LayerItemFlag(Rows[R].Item, Column)) return R == Row ? lbsUnchecked : lbsCheckedInactive;
  return lbsChecked;
}

// Turns the flag on for Item and off for its siblings, or on for all of them if Item was already
// the single one. With A and B visible, the first call on A leaves just A visible and the second
// shows both again. Items in other lists, including the contents of sibling groups, keep their
// flags.
void SoloLayerFlag(TLayerItem* Item, int32_t Column) {
  TLayerItemList* List = Item->GetOwnerList();
  // Starts as false when Item's own flag is off, so such an item is switched on alone instead of
  // switching on the whole list.
  bool OnlyOne = LayerItemFlag(Item, Column);
  for (int32_t I = 0; I < List->GetCount() && OnlyOne; ++I)
    if (List->GetItem(I) != Item && LayerItemFlag(List->GetItem(I), Column)) OnlyOne = false;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TLayerItem* Other = List->GetItem(I);
    SetLayerItemFlag(Other, Column, OnlyOne || Other == Item);
  }
}

// Works out where Item would land when dropped on the given part of a row and returns whether that
// is allowed; the document is changed only if DoMove is set. Drags and menu states use the trial
// form, drops and commands the real one. Nothing but the target's pointer is taken from Rows, so
// MoveLayerSelection can go on using the same rows after it has moved some items.
bool MoveLayerItemToRow(TCustomFractal& Fractal, const TLayerRows& Rows, TLayerItem* Item, int32_t Row,
                        TEditListPart Part, bool DoMove) {
  TLayerList& Root = Fractal.GetLayers();
  TLayerItem* Target;
  if (Row >= 0 && Row < static_cast<int32_t>(Rows.size())) {
    Target = Rows[Row].Item;
  } else {
    // A row outside the list stands for the space below the last row: the item goes behind the
    // last top-level item, whatever part was passed. An empty document has no target at all.
    if (Root.GetCount() == 0) return false;
    Target = Root.GetItem(Root.GetCount() - 1);
    Part = lpBottom;
  }
  auto* Group = dynamic_cast<TLayerGroup*>(Target);
  const bool ItemIsMask = IsMaskItem(Item);
  bool Into = false;
  // The centre of a row means different things: a mask dropped there is attached to the target,
  // which must not be a mask itself, while any other item goes inside the target, which must be a
  // group. A centre drop that fits neither case is treated as one on an edge.
  if (IsCenterPart(Part)) Into = ItemIsMask ? !IsMaskItem(Target) : Group != nullptr;
  if (!Into) Part = EdgePart(Part);
  // Neither can an item be put into itself nor a group into its own contents; the latter is caught
  // further down by LayerListInside.
  if (Into && Target == Item) return false;

  TLayerItemList* Dest = Target->GetOwnerList();
  const int32_t TargetIndex = Dest->IndexOf(Target);
  // An insertion index counted while Item is still in its old place. It is corrected below when
  // both places are in the same list.
  int32_t C = TargetIndex + (Part == lpBottom ? 1 : 0);
  bool Valid;
  if (ItemIsMask && Into) {
    // A new mask goes behind the masks the target already has: for a target at index 2 with one
    // mask, C is 2 + 1 + 1 = 4. It is refused if the item already masks this target.
    C = TargetIndex + Dest->CountMasks(TargetIndex) + 1;
    Valid = Item->GetMaskedItem() != Target;
  } else if (ItemIsMask) {
    // Between rows, a mask may only land next to another mask, before or behind it, so that it
    // joins an existing run of masks. The two index tests keep the neighbours within the list at
    // its ends.
    Valid = (C > 0 && IsMaskItem(Dest->GetItem(C - 1))) || (C < Dest->GetCount() && IsMaskItem(Dest->GetItem(C)));
  } else if (Group != nullptr &&
             (Into || (Part == lpBottom && Group->GetExpanded() && Group->GetItems().GetCount() > 0))) {
    // The lower edge of an expanded group that has contents lies visually between the group and
    // its first child, so the item becomes the first child. A drop on the centre appends it
    // instead. Either way it is refused if the item is in that group already.
    Dest = &Group->GetItems();
    C = Into ? Dest->GetCount() : 0;
    Valid = Dest != Item->GetOwnerList();
  } else {
    // An ordinary item may not land directly in front of a mask, because it would come between
    // that mask and the item the mask belongs to.
    Valid = !(C < Dest->GetCount() && IsMaskItem(Dest->GetItem(C)));
  }
  TLayerItemList* Source = Item->GetOwnerList();
  const int32_t From = Source->IndexOf(Item);
  // The masks directly behind an ordinary item belong to it and move along; a mask travels alone.
  const int32_t Masks = ItemIsMask ? 0 : Source->CountMasks(From);
  if (Dest == Source) {
    // Taking the item out moves everything behind it down by one, so a place at 4 for an item from
    // 1 becomes 3.
    if (From < C) --C;
    // Places within the item's own block change nothing and are refused. An item at 1 with two
    // masks occupies 1 to 3, so a corrected index of 1, 2 or 3 is no move, while 0 and 4 are. A
    // mask attached through the centre has had its own test above.
    if (!Into && !(C < From || C > From + Masks)) Valid = false;
  }
  // A group never goes into its own tree.
  if (LayerListInside(Dest, Item)) Valid = false;
  if (!Valid || !DoMove) return Valid;

  // The item and its masks are remembered by pointer before anything moves, because their indices
  // change as soon as the first one leaves.
  std::vector<TLayerItem*> Moving{Item};
  for (int32_t I = 1; I <= Masks; ++I) Moving.push_back(Source->GetItem(From + I));
  Fractal.BeginUpdate();
  try {
    Source->MoveTo(From, *Dest, C);
    // Every mask is placed directly behind the piece moved before it, which keeps their order. The
    // position is looked up anew each time, since the previous move has shifted the lists.
    for (size_t I = 1; I < Moving.size(); ++I) {
      TLayerItemList* List = Moving[I]->GetOwnerList();
      const int32_t MaskFrom = List->IndexOf(Moving[I]);
      int32_t To = Dest->IndexOf(Moving[I - 1]) + 1;
      // The same correction as for the item itself: a mask taken from in front of its new place in
      // the same list shifts that place down by one.
      if (List == Dest && MaskFrom < To) --To;
      List->MoveTo(MaskFrom, *Dest, To);
    }
    // Opens the group that received the item, so that the item has a row. If the destination list
    // is not owned by a group, the cast gives null and nothing is opened.
    if (auto* Owner = dynamic_cast<TLayerGroup*>(Dest->GetOwner())) Owner->SetExpanded(true);
  } catch (...) {
    // The update opened above has to be closed on this path too; otherwise the document would stay
    // in its updating state.
    Fractal.EndUpdate("Move Layer");
    throw;
  }
  Fractal.EndUpdate("Move Layer");
  return true;
}

// Collects the selected items that have to be moved individually. A mask is left out if the item
// it masks is selected as well, because MoveLayerItemToRow carries it along. An item that masks
// nothing returns itself as its masked item, hence the first comparison.
bool TEnumUniqueSelectedAction::VisitItem(TLayerItem* Item) {
  if (Item->GetSelected()) {
    TLayerItem* Masked = Item->GetMaskedItem();
    if (Masked == Item || !Masked->GetSelected()) FTarget.push_back(Item);
  }
  return TLayerEnumerator::VisitItem(Item);
}

// A selected group moves with everything in it, so its contents must not be collected a second
// time.
bool TEnumUniqueSelectedAction::EnterGroup(TLayerGroup* Group) { return !Group->GetSelected(); }

// Repaints the margin of a layer whose thumbnail is out of date or still being calculated. A layer
// that is finished is skipped, which keeps the regular timer from repainting the whole list.
void TInvalidatePreviewAction::VisitLayer(ILayer& Layer) {
  TLayerItem* Item = &Layer.GetItem();
  auto* Drawn = dynamic_cast<TLayer*>(Item);
  if (Drawn != nullptr && Drawn->GetThumbnailUpToDate() && !Drawn->IsCalculating()) return;
  // The row is searched by pointer. A layer inside a collapsed group has no row, and then nothing
  // is repainted.
  for (size_t Row = 0; Row < FRows.size(); ++Row)
    if (FRows[Row].Item == Item) FList.InvalidateMargin(static_cast<int32_t>(Row));
}

// --- drawing ---------------------------------------------------------------------

void DrawLayerGroupMargin(TCanvas& Canvas, const TRect& R, const TLayerRow& Row, bool Expanded, bool Hot,
                          TImageList* Images) {
  // The margin of a group is its indent plus 40 pixels: the expand button starts at 2 and the
  // group picture at 24, each 16 wide. LayerListGetItemMargin reserves the same width and the
  // mouse handlers test the same button position, so all of them must change together.
  Canvas.FillRect(Rect(R.Left, R.Top, R.Left + Row.Indent + 40, R.Bottom));
  const int32_t Top = (R.Top + R.Bottom) / 2 - 9;
  const int32_t ExpandX = R.Left + Row.Indent + 2;
  if (Hot) {
    // The 20-pixel square around the 16-pixel expand button.
    const TRect Square = Rect(ExpandX - 2, Top - 1, ExpandX + 18, Top + 19);
    ThemeServices().DrawElement(Canvas, ThemeServices().GetElementDetails(ttbButtonHot), Square);
  }
  if (Images == nullptr) return;
  Images->Draw(Canvas, ExpandX, Top, Expanded ? 100 : 99);
  Images->Draw(Canvas, R.Left + Row.Indent + 24, Top, 98);
}

// Draws an angled dotted line in a mask's first column, from the top of the row down and then to
// the right, so that consecutive masks hang on one line below the item they belong to.
void DrawLayerMaskConnector(TCanvas& Canvas, const TRect& ItemRect, bool LastMask) {
  const uint32_t Shadow = ColorToRGB(clBtnShadow);
  const uint32_t Face = ColorToRGB(clBtnFace);
  const auto Dot = [&](int32_t X, int32_t Y) {
    // The colour follows from the parity of X + Y in canvas coordinates, so the pattern runs on
    // from one row into the next and around the corner.
    Canvas.FillRect(Rect(X, Y, X + 1, Y + 1), ((X + Y) & 1) == 0 ? Shadow : Face);
  };
  const int32_t Middle = (ItemRect.Top + ItemRect.Bottom) / 2;
  // The last mask ends the vertical line at the branch; the others run to the bottom edge to meet
  // the line of the row below.
  const int32_t Bottom = LastMask ? Middle + 1 : ItemRect.Bottom;
  for (int32_t Y = ItemRect.Top; Y < Bottom; ++Y) Dot(ItemRect.Left + 8, Y);
  for (int32_t X = ItemRect.Left + 9; X <= ItemRect.Left + 17; ++X) Dot(X, Middle);
}

// Paints the background of the opacity slider: light stripes eight pixels wide, mixed with black
// in a proportion that changes from left to right.
void DrawOpacityInterior(TCanvas& Canvas, const TRect& R, bool Enabled, int32_t Position, bool ShowText) {
  // At least 1, so that the divisor below is never zero or negative.
  const int32_t Width = std::max(1, R.Right - R.Left);
  if (Enabled) {
    for (int32_t X = R.Left; X < R.Right; ++X) {
      const uint32_t Stripe = ((X - R.Left) / 8) % 2 == 0 ? 0xC0C0C0 : 0xFFFFFF;
      // The weight grows from 0 at the left edge to just under 255 at the right; in a slider 100
      // pixels wide, column 50 gets 255 * 50 / 100 = 127.
      Canvas.FillRect(Rect(X, R.Top, X + 1, R.Bottom), MixColors(0x000000, Stripe, 255 * (X - R.Left) / Width));
    }
  } else {
    Canvas.FillRect(R, ColorToRGB(clBtnFace));
  }
  if (!ShowText) return;
  const std::string Text = std::to_string(Position) + "%";
  TFont& Font = Canvas.GetFont();
  Font.SetSize(9);
  Font.SetColor(Enabled ? TColor(0xFFFFFF) : clGrayText);
  // The text must not fill its own background over the gradient. The brush is set back to solid
  // afterwards because the canvas goes on being used.
  Canvas.GetBrush().SetStyle(bsClear);
  Canvas.TextOut(R.Right - 1 - Canvas.TextWidth(Text), (R.Top + R.Bottom - Canvas.TextHeight(Text)) / 2, Text);
  Canvas.GetBrush().SetStyle(bsSolid);
}

// Moves all selected items or none: every item is first tried without moving, and a single refusal
// ends the whole move. With DoMove off, that trial is the answer. An empty selection counts as not
// movable, so the move commands are disabled for it.
bool MoveLayerSelection(TCustomFractal& Fractal, const TLayerRows& Rows, int32_t Row, TEditListPart Part,
                        bool DoMove) {
  std::vector<TLayerItem*> Items;
  TEnumUniqueSelectedAction Collect(Items);
  Fractal.GetLayers().Enumerate(Collect);
  if (Items.empty()) return false;
  for (TLayerItem* Item : Items)
    if (!MoveLayerItemToRow(Fractal, Rows, Item, Row, Part, false)) return false;
  if (!DoMove) return true;
  // Below an existing row they go in reverse, each right below the target,
  // so that they keep their order.
  if (Part == lpBottom && Row >= 0 && Row < static_cast<int32_t>(Rows.size())) std::reverse(Items.begin(), Items.end());
  // This outer update encloses the ones that MoveLayerItemToRow opens for the individual items.
  Fractal.BeginUpdate();
  try {
    for (TLayerItem* Item : Items) MoveLayerItemToRow(Fractal, Rows, Item, Row, Part, true);
  } catch (...) {
    Fractal.EndUpdate();
    throw;
  }
  Fractal.EndUpdate();
  return true;
}

// Looks for the nearest place in the given direction that accepts the selection, trying both edges
// of each row. From row 3 upward it tries the bottom of row 2, the top of row 2, the bottom of row
// 1 and so on up to the top of row 0. Without an active row (-1) the loop is not entered and the
// result is false.
bool MoveLayerByRow(TCustomFractal& Fractal, const TLayerRows& Rows, int32_t ActiveRow, int32_t Direction,
                    bool DoMove) {
  const int32_t Count = static_cast<int32_t>(Rows.size());
  // The edge facing the active row comes first, as it is the smaller step.
  const TEditListPart First = Direction < 0 ? lpBottom : lpTop;
  const TEditListPart Second = Direction < 0 ? lpTop : lpBottom;
  int32_t Row = ActiveRow;
  while (Row >= 0 && Row + Direction >= 0) {
    Row += Direction;
    // Past the last row, -1 is passed on, which MoveLayerItemToRow takes as the space below
    // everything. It also ends the loop after this last attempt.
    if (Row >= Count) Row = -1;
    // The || stops at the first edge that accepts, so that a real move is carried out once.
    if (MoveLayerSelection(Fractal, Rows, Row, First, DoMove) || MoveLayerSelection(Fractal, Rows, Row, Second, DoMove))
      return true;
  }
  return false;
}

// Opens or closes a group within one document update. Closing it can take away the row of the
// active item, so the active item is adjusted as well.
void ToggleLayerGroup(TCustomFractal& Fractal, TLayerGroup* Group) {
  Fractal.BeginUpdate();
  try {
    const bool Collapsing = Group->GetExpanded();
    Group->SetExpanded(!Collapsing);
    TLayerItem* Active = Fractal.GetActiveItem();
    // If the active item is anywhere inside the group being closed, the group takes its place as
    // the active item; the list would otherwise have no row to show as active.
    if (Collapsing && Active != nullptr && LayerListInside(Active->GetOwnerList(), Group))
      Fractal.SetActiveLayer(Group->GetFlatIndex());
  } catch (...) {
    Fractal.EndUpdate();
    throw;
  }
  Fractal.EndUpdate();
}

// --- the Image, History and Comments pages ----------------------------------------

namespace {

// A whole text as a floating-point number; false for anything else
// (trailing characters, no digits, out of the double range).
bool ParseDouble(const std::string& Text, double& Value) {
  const char* Begin = Text.c_str();
  while (*Begin == ' ') ++Begin;
  // Blank text has to be caught here: strtod would read nothing and leave End at the terminator,
  // which the final test would take for success.
  if (*Begin == '\0') return false;
  char* End = nullptr;
  // strtod sets errno on a range error but does not reset it, so a value left by an earlier call
  // would make good input fail.
  errno = 0;
  Value = std::strtod(Begin, &End);
  while (*End == ' ') ++End;
  // Text without digits leaves End on its first character and fails the first test. isfinite is
  // needed because strtod also accepts words such as "inf" and "nan".
  return *End == '\0' && errno != ERANGE && std::isfinite(Value);
}

}  // namespace

// Converts an entered size to pixels. Unit 0 is pixels and takes whole numbers only, unit 1 is
// inches, and anything else is centimetres: "10" at a resolution of 254 gives 10 * 254 / 2.54 =
// 1000. Pixels is written only on success. Zero and negative sizes pass here; ImageSizeValid turns
// them down.
bool ImageSizeToPixels(const std::string& Text, int32_t ImgUnit, double Resolution, int32_t& Pixels) {
  double Value = 0;
  if (ImgUnit == 0) {
    const char* Begin = Text.c_str();
    while (*Begin == ' ') ++Begin;
    if (*Begin == '\0') return false;
    char* End = nullptr;
    errno = 0;
    // Read as a 64-bit number so that the comparison below can detect values beyond 32 bits before
    // the cast cuts them off. In "2.5", End stops at the point and the text is refused.
    const long long Integer = std::strtoll(Begin, &End, 10);
    while (*End == ' ') ++End;
    if (*End != '\0' || errno == ERANGE || Integer < INT32_MIN || Integer > INT32_MAX) return false;
    Pixels = static_cast<int32_t>(Integer);
    return true;
  }
  if (!ParseDouble(Text, Value)) return false;
  Value = ImgUnit == 1 ? Value * Resolution : Value * Resolution / 2.54;
  Value = std::round(Value);
  // Written as a negation so that a NaN, for which both comparisons are false, is refused too.
  // Without the test the cast would be undefined for values that do not fit.
  if (!(Value >= INT32_MIN && Value <= INT32_MAX)) return false;
  Pixels = static_cast<int32_t>(Value);
  return true;
}

// Accepts 1 to Max inclusive. Max is in pixels whatever unit the text is in, since the comparison
// follows the conversion.
bool ImageSizeValid(const std::string& Text, int32_t ImgUnit, double Resolution, int32_t Max) {
  int32_t Pixels = 0;
  return ImageSizeToPixels(Text, ImgUnit, Resolution, Pixels) && Pixels > 0 && Pixels <= Max;
}

// The counterpart of ImageSizeToPixels for display: 1000 pixels at a resolution of 254 read as
// 1000 * 2.54 / 254 = 10 centimetres. Resolution must not be zero.
std::string ImageSizeText(int32_t Pixels, int32_t ImgUnit, double Resolution) {
  if (ImgUnit == 0) return std::to_string(Pixels);
  if (ImgUnit == 1) return FloatToShortStr(Pixels / static_cast<long double>(Resolution));
  return FloatToShortStr(Pixels * 2.54L / Resolution);
}

// Scales the other side in proportion when one side changes: 640 by 480 with a new width of 800
// gives 480 * 800 / 640 = 600. The product is formed in 64 bits, the division rounds down, and the
// result is at least 1. Without a usable old side there is no ratio, and the other side stays as
// it is.
int32_t AspectSide(int32_t OldSide, int32_t OldOther, int32_t NewSide) {
  if (OldSide <= 0) return std::max(1, OldOther);
  return static_cast<int32_t>(std::max<int64_t>(1, int64_t{OldOther} * NewSide / OldSide));
}

// Unit 1 is per centimetre, so "100" becomes 254 per inch; every other unit is taken as per inch.
// After a return of false Ppi may already have been overwritten and must not be used.
bool ResolutionToPpi(const std::string& Text, int32_t ResUnit, double& Ppi) {
  if (!ParseDouble(Text, Ppi)) return false;
  if (ResUnit == 1) Ppi *= 2.54;
  return true;
}

// The limits of 1 and 10000 apply per inch after the conversion, so text entered per centimetre
// may go up to about 3937.
bool ResolutionValid(const std::string& Text, int32_t ResUnit) {
  double Ppi = 0;
  return ResolutionToPpi(Text, ResUnit, Ppi) && Ppi >= 1 && Ppi <= 10000;
}

// Counts two bytes per pixel for every item plus five for the image, in units of a million bytes:
// 1000 by 1000 pixels with 3 items need 11 bytes each and show as "11.00 MB". The product starts
// as a double so that large images do not overflow an int.
std::string ImageMemoryText(int32_t Width, int32_t Height, int32_t Items) {
  const double Bytes = static_cast<double>(Width) * Height * (2.0 * Items + 5) / 1000000.0;
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.2f MB", Bytes);
  return Buffer;
}

namespace {

// The right-pointing slider thumb (the theme's ttbThumbRightNormal), drawn
// here so that it looks the same with and without a theme: a body of 6
// columns and a 5-column point, 15 pixels high around Middle, in button
// face with a button shadow outline.
void DrawRightSliderThumb(TCanvas& Canvas, int32_t Left, int32_t Middle) {
  const uint32_t Face = ColorToRGB(clBtnFace);
  const uint32_t Shadow = ColorToRGB(clBtnShadow);
  for (int32_t Column = 0; Column < 11; ++Column) {
    const int32_t Half = Column < 6 ? 7 : 7 - 2 * (Column - 5) + 1;
    if (Half <= 0) break;
    const int32_t X = Left + Column;
    // Each column is first drawn in shadow and then covered with face one pixel shorter at both
    // ends, which leaves the outline. The first column gets no face and forms the left edge.
    Canvas.FillRect(Rect(X, Middle - Half, X + 1, Middle + Half + 1), Shadow);
    if (Column > 0 && Half > 1) Canvas.FillRect(Rect(X, Middle - Half + 1, X + 1, Middle + Half), Face);
  }
}

}  // namespace

THistoryMenuState GetHistoryMenuState(const THistoryList& History) {
  return {History.CanUndo(), History.CanRedo(), History.GetCount() > 1};
}

// The row is five pixels higher than the picture but never below 23. A thumbnail of 18 gives 23,
// one of 19 gives 24 and one of 40 gives 45.
int32_t HistoryItemHeight(int32_t ThumbHeight) { return ThumbHeight + 4 > 22 ? ThumbHeight + 5 : 23; }

// Returns the frame, not the picture: it is one pixel larger on every side, and the picture starts
// at Left + 1, Top + 1. The first 13 pixels of the row are left for the marker of the current
// step. DrawHistoryRow paints with this rectangle and PreviewTimerTimer invalidates it, so the
// live preview is repainted exactly where it was drawn.
TRect HistoryThumbRect(const TRect& Row, int32_t ColumnWidth, int32_t W, int32_t H) {
  const int32_t X = Row.Left + 13 + (ColumnWidth - W) / 2;
  const int32_t Y = (Row.Top + Row.Bottom - H) / 2 - 1;
  return Rect(X, Y, X + W + 2, Y + H + 2);
}

// Returns null for an index out of range, for the current step, which shows the live preview
// instead, and for a step without a stored picture or with an empty one. The bitmap belongs to the
// history; the caller merely borrows it.
TBitmap* HistoryKeptPicture(const THistoryList& History, int32_t Index) {
  if (Index < 0 || Index >= History.GetCount() || Index == History.GetCurrentIndex()) return nullptr;
  const THistoryDataList* Data = History.GetItem(Index).GetData();
  if (Data == nullptr) return nullptr;
  TBitmap& Picture = Data->GetDisplayBitmap();
  return Picture.GetWidth() > 0 && Picture.GetHeight() > 0 ? &Picture : nullptr;
}

// Draws one history row from Look alone. DrawThumb is called with the top left corner of the
// picture and may be empty. Later layers cover earlier ones, so background, marker, text, bottom
// line and thumbnail must stay in this order.
void DrawHistoryRow(TCanvas& Canvas, const TRect& R, const THistoryRowLook& Look,
                    const std::function<void(TCanvas&, int32_t, int32_t)>& DrawThumb) {
  TColor Back = clWindow;
  TColor Fore = clWindowText;
  if (Look.Kind == hsCurrent) {
    Back = clHighlight;
    Fore = clHighlightText;
  } else if (Look.Kind == hsRedo) {
    Back = clBtnFace;
  }
  const uint32_t BackRGB = ColorToRGB(Back);
  // The 13 pixels of the marker, the column and the two border pixels of the frame, so that the
  // widest thumbnail ends where the text area begins.
  const int32_t TextLeft = R.Left + 15 + Look.ColumnWidth;
  // The margin, the thumbnail column and the text area in the row's colour;
  // the frame is drawn over it afterwards.
  Canvas.FillRect(Rect(R.Left, R.Top, R.Right, R.Bottom), BackRGB);
  if (Look.Kind == hsCurrent) DrawRightSliderThumb(Canvas, R.Left, (R.Top + R.Bottom) / 2);
  TFont& Font = Canvas.GetFont();
  Font.SetColor(Fore);
  const TFontStyles Style = Font.GetStyle();
  // The bold flag is set or cleared for every row, because the canvas font still has the style of
  // whichever row was drawn before. The other style bits are left alone.
  Font.SetStyle(Look.Kind == hsCurrent ? (Style | fsBold) : (Style & ~fsBold));
  Canvas.GetBrush().SetStyle(bsClear);
  // The height is measured with a fixed sample instead of the caption, so that all captions sit at
  // the same height, with or without descenders.
  Canvas.TextOut(TextLeft + 6, (R.Top + R.Bottom - Canvas.TextHeight("Pg")) / 2, Look.Caption);
  Canvas.GetBrush().SetStyle(bsSolid);
  // The dotted bottom line: black and highlight for the focused current
  // step, window text and the row's colour otherwise.
  const bool FocusLine = Look.Kind == hsCurrent && Look.Focused;
  // The current step gets no bottom line while the list lacks the focus; its highlighted
  // background already sets it apart.
  if (Look.Kind != hsCurrent || FocusLine) {
    const uint32_t Ink = FocusLine ? 0x000000 : ColorToRGB(clWindowText);
    const uint32_t Gap = FocusLine ? ColorToRGB(clHighlight) : BackRGB;
    for (int32_t X = R.Left; X < R.Right; ++X)
      Canvas.FillRect(Rect(X, R.Bottom - 1, X + 1, R.Bottom), (X & 1) == 0 ? Ink : Gap);
  }
  const TRect Frame = HistoryThumbRect(R, Look.ColumnWidth, Look.ThumbWidth, Look.ThumbHeight);
  // The whole frame is filled with black and the picture is drawn over it one pixel inside, which
  // leaves a thin border.
  Canvas.FillRect(Frame, 0x000000);
  if (DrawThumb) DrawThumb(Canvas, Frame.Left + 1, Frame.Top + 1);
}

std::vector<std::pair<std::string, std::string>> CreditLines(const TCustomFractal& Fractal) {
  std::vector<std::pair<std::string, std::string>> Lines;
  for (int32_t I = 0; I < Fractal.GetCreditCount(); ++I)
    Lines.emplace_back(Fractal.GetCredit(I)->GetName(), DateToEnglishText(Fractal.GetCredit(I)->GetDate()));
  return Lines;
}

// Leaves 90 pixels of the client height for the rest of the page. In a window 200 high, a wish for
// 300 becomes 110. The minimum of 55 is applied last and wins in a window too small for both.
int32_t ClampCreditsHeight(int32_t NewSize, int32_t ClientHeight) {
  return std::max(55, std::min(NewSize, ClientHeight - 90));
}

const char* const ResetCreditsQuestion =
    "You are about to clear the credits list.\r\rIf you are modifying a fractal created by someone else, "
    "\ryou should not clear the list, because you should give \rproper credit to the other authors. Only "
    "clear the list \rif you created the fractal from scratch yourself.";
const char* const ResetCreditsButtonCaption = "Clear Credits";

// The dialog is passed in as Ask, so the decision does not depend on a particular message box. The
// credits are cleared on mrOk alone; any other answer leaves the document untouched and returns
// false.
bool ConfirmResetCredits(TCustomFractal& Fractal,
                         const std::function<int32_t(const std::string&, const std::vector<std::string>&)>& Ask) {
  // Captions in ordinal order of the set {OK, Cancel}: OK first.
  if (Ask(ResetCreditsQuestion, {ResetCreditsButtonCaption}) != mrOk) return false;
  Fractal.ResetCredits();
  return true;
}

// Replaces the selected part of a text: "abcdef" with start 2, length 3 and insert "X" becomes
// "abXf". Negative values count as 0, a start beyond the end appends, and the length is cut to
// what remains behind the start.
std::string ReplaceSelection(const std::string& Text, int32_t SelStart, int32_t SelLength, const std::string& Insert) {
  const size_t Start = std::min<size_t>(static_cast<size_t>(std::max(0, SelStart)), Text.size());
  const size_t Length = std::min<size_t>(static_cast<size_t>(std::max(0, SelLength)), Text.size() - Start);
  return Text.substr(0, Start) + Insert + Text.substr(Start + Length);
}

// --- the window ------------------------------------------------------------------

namespace {

const char* const FractalToolTitle = "Fractal Properties";

}  // namespace

TFractalToolForm::TFractalToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TContextualToolForm(Config, Panel) {}

// Has to happen in this destructor, while the members of this class still exist; they are gone by
// the time the base class's destructor runs.
TFractalToolForm::~TFractalToolForm() { BeforeDestruction(); }

// Runs Change within one document update, which is closed under Caption, and does nothing without
// a document. If Change throws, the update is closed before the exception goes on, so the document
// does not stay in its updating state.
template <class TChange>
void TFractalToolForm::ChangeDocument(const std::string& Caption, TChange Change) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  Fractal->BeginUpdate();
  try {
    Change(*Fractal);
  } catch (...) {
    Fractal->EndUpdate(Caption);
    throw;
  }
  Fractal->EndUpdate(Caption);
}

// Has to be asked before a handler follows FRows[Row].Item. Paint and mouse events can arrive
// after the layer structure has changed and before the rows are rebuilt, when the stored pointers
// may be stale. A result of true also means that there is a document.
bool TFractalToolForm::RowIsCurrent(int32_t Row) const {
  TCustomFractal* Fractal = GetFractal();
  return Fractal != nullptr && Row >= 0 && Row < static_cast<int32_t>(FRows.size()) &&
         FRowsStamp == Fractal->GetLayers().GetStructureVersion();
}

void TFractalToolForm::FormCreate(TObject*) {
  // 13 is the code of the Enter key.
  if (LayerRenameItem != nullptr) LayerRenameItem->SetShortCut(13);
  // On a screen of scale 2 the bracket comes from its bundle picture of
  // twice the size.
  if (GetBackingScale(this) == 2.0) {
    auto Bracket = std::make_unique<TBitmap>();
    LoadGraphicFromResource(*Bracket, nullptr, "Bracket_2x");
    ImgUnitImage->GetPicture().SetGraphic(std::move(Bracket));
  }
  FHotGroupRow = -1;
  // Both adapters are created between this call and the reset of the current group below.
  // RefreshLayersPage later fills them together inside FAdapterGroup's update, so they have to
  // exist before the first refresh.
  NewAdapterGroup(FAdapterGroup);
  NewOrdinalAdapter(FMergeModeAdapter, LayerMergeInput, nullptr);
  NewOrdinalAdapter(FOpacityAdapter, LayerOpacityTrackBar, nullptr);
  SetCurrentAdapterGroup(nullptr);
  GetFractalManager()->AddListener(TNotifyEvent(this, &TFractalToolForm::DocumentChanged), {feChange}, this);
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->AddListener(TNotifyEvent(this, &TFractalToolForm::ClipboardChanged));
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config != nullptr) Config->AddListener(TNotifyEvent(this, &TFractalToolForm::ApplyInputDelay));
  // Tells FormDestroy that there are registrations to undo.
  FListening = true;
  if (Config != nullptr) {
    // The settings are read before the first DocumentChanged, so that the first refresh already
    // shows the restored page in the restored units.
    const auto Reader = Config->OpenFormReader(this);
    SerializeSettings(Reader->GetSerializer());
  }
  // Listeners hear of later changes only, so the initial state is fetched by calling the two
  // handlers directly.
  DocumentChanged(nullptr);
  ApplyInputDelay(nullptr);
}

void TFractalToolForm::FormDestroy(TObject*) {
  // Lets the function be called more than once: the first call after FormCreate does the work and
  // later ones return here.
  if (!FListening) return;
  FListening = false;
  // A row may still be highlighted when the window closes, and then the shared timer would go on
  // calling into a destroyed form.
  CancelTimerCallback(TNotifyEvent(this, &TFractalToolForm::HoverTimerTick));
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TFractalToolForm::DocumentChanged));
  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->RemoveListener(TNotifyEvent(this, &TFractalToolForm::ClipboardChanged));
  if (TUIConfigManager* Config = GetUIConfigManager()) {
    Config->RemoveListener(TNotifyEvent(this, &TFractalToolForm::ApplyInputDelay));
    const auto Writer = Config->OpenFormWriter(this);
    SerializeSettings(Writer->GetSerializer());
  }
}

// Serves loading in FormCreate and saving in FormDestroy alike: the current value goes in, and
// whatever comes back is limited and applied. Adding a setting here therefore covers both
// directions.
void TFractalToolForm::SerializeSettings(TStructuredSerializer* Settings) {
  const int32_t Page = Settings->SerializeInteger("ActivePage", PageControl->GetActivePageIndex(), 0);
  PageControl->SetActivePageIndex(std::clamp(Page, 0, 3));
  const auto Units = [&](const char* Key, TAdvComboBox* Input) {
    const int32_t Index = Settings->SerializeInteger(Key, Input->GetItemIndex(), 0);
    // The inner max keeps the upper limit at 0 or above, because std::clamp requires that the
    // limits are not reversed, which an empty list would cause.
    Input->SetItemIndex(std::clamp(Index, 0, std::max(0, Input->GetItems().GetCount() - 1)));
  };
  Units("PixelUnits", ImgUnitInput);
  Units("ResolutionUnits", ImgResolutionUnitInput);
  const int32_t Credits = Settings->SerializeInteger("CreditsHeight", ComCreditsPanel->GetHeight(), 79);
  // The outer max comes last, so the panel keeps 55 pixels even if the client area is lower than
  // that.
  ComCreditsPanel->SetHeight(std::max(55, std::min(Credits, GetClientHeight() - 70)));
}

void TFractalToolForm::FormResize(TObject*) {
  if (ComSplitter != nullptr && ComCreditsList != nullptr) ComSplitter->SetWidth(ComCreditsList->GetWidth());
}

// Reacts to changes of the document as well as to another document, or none, becoming active.
// Sender is not used, which lets FormCreate call it with null.
void TFractalToolForm::DocumentChanged(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  SetCaptionTitle(this, FractalToolTitle, Fractal != nullptr ? Fractal->GetTitle() : std::string());
  RefreshActivePage();
}

void TFractalToolForm::ClipboardChanged(TObject*) {
  // The Paste command on the Layers page is the one thing here that depends on the clipboard.
  if (PageControl->GetActivePageIndex() == 0) RefreshActivePage();
}

void TFractalToolForm::ApplyInputDelay(TObject*) {
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config == nullptr) return;
  const int32_t Delay = Config->GetGeneralConfig()->ToolInputDelay;
  // The configuration notice comes for any setting, so the walk over the components is made only
  // if the delay differs from the one last applied.
  if (Delay == FInputDelay) return;
  FInputDelay = Delay;
  for (int32_t I = 0; I < GetComponentCount(); ++I) {
    if (auto* Edit = dynamic_cast<TAdvEdit*>(GetComponent(I))) Edit->SetDelay(Delay);
    if (auto* Combo = dynamic_cast<TAdvComboBox*>(GetComponent(I))) Combo->SetDelay(Delay);
  }
}

// Hidden pages are not kept up to date, so the page that comes to the front has to be read from
// the document now.
void TFractalToolForm::PageControlChange(TObject*) { RefreshActivePage(); }

void TFractalToolForm::RefreshActivePage() {
  if (PageControl == nullptr) return;
  // The refreshes of the Layers and History pages switch the timer on again when there is a
  // document. On the other pages, and without a document, it stays off.
  PreviewTimer->SetEnabled(false);
  switch (PageControl->GetActivePageIndex()) {
    case 0: RefreshLayersPage(); break;
    case 1: RefreshImagePage(); break;
    case 2: RefreshHistoryPage(); break;
    case 3: RefreshCommentsPage(); break;
    default: break;
  }
  if (PageControl->GetActivePageIndex() != 0) {
    FMergeModeAdapter->BeginUpdate();
    FMergeModeAdapter->EndUpdate();
  }
}


// The order matters: the rows and their stamp come first, then the adapters and the list are
// filled from the rows, and the move commands are tested last because they need both the new rows
// and the list's new active index.
void TFractalToolForm::RefreshLayersPage() {
  TCustomFractal* Fractal = GetFractal();
  const bool HasDoc = Fractal != nullptr;
  for (TControl* Control : {static_cast<TControl*>(LayerList), static_cast<TControl*>(LayerAddButton)})
    Control->SetEnabled(HasDoc);
  for (TMenuItem* Item : {LayerAddItem, LayerCopyItem, LayerEditableItem, LayerTransparentItem})
    Item->SetEnabled(HasDoc);
  if (!HasDoc) {
    // The same update as further down but with no values added, so the adapters end up with none.
    FAdapterGroup->BeginUpdate();
    FAdapterGroup->EndUpdate();
    LayerRemoveButton->SetEnabled(false);
    LayerMaskButton->SetEnabled(false);
    LayerMaskOnlyButton->SetEnabled(false);
    LayerVisibleItem->SetEnabled(false);
    // The rows point to items of a document that is no longer there.
    FRows.clear();
    LayerList->Clear();
  } else {
    TLayerItem* Active = Fractal->GetActiveItem();
    TLayer* Layer = Fractal->GetActiveLayer();
    const bool CanDelete = Fractal->CanDeleteSelected();
    LayerRemoveItem->SetEnabled(CanDelete);
    LayerRemoveButton->SetEnabled(CanDelete);
    TClipboardManager* Clipboard = GetClipboardManager();
    LayerPasteItem->SetEnabled(Clipboard != nullptr && Clipboard->GetFormat() == cfLayer);
    // A mask acts on an item in front of it in the same list, so the first layer of a list cannot
    // become one. A group as the active item gives no Layer and disables the command as well.
    const bool CanMask = Layer != nullptr && Layer->GetOwnerList()->IndexOf(Layer) > 0;
    const bool ActiveIsMask = IsMaskItem(Active);
    LayerMaskItem->SetEnabled(CanMask);
    LayerMaskButton->SetEnabled(CanMask);
    LayerMaskItem->SetChecked(ActiveIsMask);
    LayerMaskButton->SetDown(ActiveIsMask);
    const bool MaskOnly = Active != nullptr && Active->GetMask() == lmMaskOnly;
    LayerMaskOnlyItem->SetEnabled(ActiveIsMask);
    LayerMaskOnlyButton->SetEnabled(ActiveIsMask);
    LayerMaskOnlyItem->SetChecked(MaskOnly);
    LayerMaskOnlyButton->SetDown(MaskOnly);
    // Visibility is not offered for a mask, whose place in that column is taken by the connector
    // line; the command is disabled and shown unchecked.
    LayerVisibleItem->SetEnabled(Active != nullptr && !ActiveIsMask);
    LayerVisibleItem->SetChecked(Active != nullptr && Active->GetVisible() && !ActiveIsMask);
    LayerEditableItem->SetChecked(Active != nullptr && Active->GetEditable());
    LayerTransparentItem->SetChecked(Active != nullptr && Active->IsTransparent());

    const TLayerThumbnailSize Thumbnail =
        GetLayerThumbnailSize(Fractal->GetImageWidth(), Fractal->GetImageHeight(), GetBackingDpi(this));
    // Leaves five pixels beyond the thumbnail's height but at least 23, which also fits the
    // 16-pixel pictures of a group row.
    LayerList->SetItemHeight(std::max(23, FromBackingPixels(this, Thumbnail.Height) + 5));
    LayerList->SetMargin(FromBackingPixels(this, Thumbnail.Width) + 4);

    // Rows and stamp have to be taken together; otherwise RowIsCurrent would vouch for rows of
    // another structure.
    FRows = BuildLayerRows(Fractal->GetLayers());
    FRowsStamp = Fractal->GetLayers().GetStructureVersion();

    // As soon as a layer is selected, the list offers the layer modes, which start at 1. The
    // offset of 1 makes up for the missing mode 0, so that the first entry stands for mode 1. With
    // groups alone, entry and mode are the same number.
    const bool Layers = Fractal->HasSelectedLayer();
    const std::string Captions = Layers ? GetMergeModeCaptions() : GetGroupMergeModeCaptions();
    const int32_t Offset = Layers ? 1 : 0;
    // The entries are replaced only when switching between the two sets, not at every change of
    // the document.
    if (Captions != FMergeCaptions) {
      FMergeCaptions = Captions;
      TStringList Items;
      Items.SetCommaText(Captions);
      LayerMergeInput->GetItems().Assign(Items);
    }
    FAdapterGroup->BeginUpdate();
    try {
      for (const TLayerRow& Row : FRows) {
        // The inputs for merge mode and opacity work on all selected items that have a row, with
        // masks left out. Both adapters receive the same items, so the two inputs always refer to
        // the same selection.
        if (!Row.Item->GetSelected() || IsMaskItem(Row.Item)) continue;
        FMergeModeAdapter->AddValue(Row.Item->GetMergeMode(), {}, Offset);
        FOpacityAdapter->AddValue(Row.Item->GetOpacity(), {}, 0);
      }
    } catch (...) {
      FAdapterGroup->EndUpdate();
      throw;
    }
    FAdapterGroup->EndUpdate();

    const int32_t Count = static_cast<int32_t>(FRows.size());
    // With an unchanged number of rows the existing entries are updated in place and only captions
    // that differ are written; otherwise the list is rebuilt from scratch.
    if (LayerList->GetCount() == Count) {
      for (int32_t I = 0; I < Count; ++I) {
        if (LayerList->GetItems()[I] != FRows[I].Item->GetCaption())
          LayerList->GetItems().Put(I, FRows[I].Item->GetCaption());
        LayerList->SetSelected(I, FRows[I].Item->GetSelected());
      }
      LayerList->Invalidate();
    } else {
      LayerList->GetItems().BeginUpdate();
      LayerList->Clear();
      for (const TLayerRow& Row : FRows) LayerList->GetItems().Add(Row.Item->GetCaption());
      LayerList->GetItems().EndUpdate();
      for (int32_t I = 0; I < Count; ++I) LayerList->SetSelected(I, FRows[I].Item->GetSelected());
    }
    for (int32_t I = 0; I < Count; ++I)
      if (FRows[I].Item == Active) LayerList->SetItemIndex(I);
    // Where the user left this document's list, not where the last
    // document's was.
    LayerList->SetTopIndex(Fractal->GetLayerListTopIndex());
    PreviewTimer->SetEnabled(true);
    // Read back after the active row has been set above. The two calls below are trials with
    // DoMove off and change nothing.
    const int32_t ActiveRow = LayerList->GetItemIndex();
    LayerMoveUpItem->SetEnabled(MoveLayerByRow(*Fractal, FRows, ActiveRow, -1, false));
    LayerMoveDownItem->SetEnabled(MoveLayerByRow(*Fractal, FRows, ActiveRow, +1, false));
  }
  // The percentage appears only with a document. LayerOpacityTrackBarPaintInterior notes what it
  // last painted, so the slider is repainted when that no longer matches, even if its position
  // stayed the same.
  if (HasDoc != FOpacityTextShown) LayerOpacityTrackBar->Invalidate();
  // A caption being edited belongs to a row that may now stand for a different item.
  LayerList->CancelEdit();
}

void TFractalToolForm::PreviewTimerTimer(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  // While the document is in the middle of an update, its layers and the rows here may not match;
  // the next tick catches up.
  if (Fractal == nullptr || Fractal->IsUpdating()) return;
  if (PageControl->GetActivePageIndex() == 0) {
    TInvalidatePreviewAction Invalidate(*LayerList, FRows);
    Fractal->GetLayers().Enumerate(Invalidate);
  } else if (PageControl->GetActivePageIndex() == 2) {
    // Only the current step's thumbnail follows the live preview.
    const int32_t Current = GetFractal()->GetHistory()->GetCurrentIndex();
    // The history may already have a step that the list has not been given yet, and such a row has
    // no rectangle.
    if (Current >= HistoryList->GetCount()) return;
    int32_t W = 0;
    int32_t H = 0;
    HistoryThumbSize(Current, W, H);
    HistoryList->InvalidateRect(HistoryThumbRect(HistoryList->ItemRect(Current), FHistoryColumnWidth, W, H));
  }
}

// With Shift+Alt, the keys change the active item's merge mode and opacity or click a menu
// command; with Alt alone, up and down change the active item. Other shortcuts leave Handled as it
// came.
void TFractalToolForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  // The upper three bits of a shortcut hold Shift, Ctrl and Alt, the low byte the key. As the
  // whole group is compared, an additional Ctrl prevents a match.
  const uint16_t Modifiers = ShortCut & 0xE000;
  const uint16_t Key = ShortCut & 0xFF;
  TLayerItem* Active = Fractal->GetActiveItem();
  if (Modifiers == (scShift | scAlt)) {
    // Set before looking at the key, so every Shift+Alt combination counts as handled while a
    // document is open, including those that have no function.
    Handled = true;
    if (Active == nullptr) return;
    const auto SetOrdinal = [&](IOrdinalValue* Value, int32_t New) {
      ChangeDocument(std::string(), [&](TCustomFractal&) { Value->SetValue(New); });
    };
    if (Key == VK_PRIOR || Key == VK_NEXT) {
      const bool Group = dynamic_cast<TLayerGroup*>(Active) != nullptr;
      SetOrdinal(Active->GetMergeMode(),
                 StepMergeMode(Active->GetMergeMode()->GetValue(), Key == VK_PRIOR ? -1 : 1, Group));
    } else if (Key == VK_LEFT || Key == VK_RIGHT) {
      SetOrdinal(Active->GetOpacity(), Active->GetOpacity()->GetValue() + (Key == VK_LEFT ? -1 : 1));
    } else if (Key == '0') {
      SetOrdinal(Active->GetOpacity(), 100);
    } else if (Key >= '1' && Key <= '9') {
      // The digits choose tens of a percent: 3 gives 30. The digit 0 is taken out above and gives
      // 100.
      SetOrdinal(Active->GetOpacity(), (Key - '0') * 10);
    } else {
      // The letters go through the menu items, so that a key does exactly what the command does
      // and is ignored while the command is disabled.
      const struct {
        uint16_t Key;
        TMenuItem* Item;
      } Items[] = {{VK_UP, LayerMoveUpItem},     {VK_DOWN, LayerMoveDownItem},   {'A', LayerDuplicateItem},
                   {'C', LayerCopyItem},         {'D', LayerRemoveItem},         {'E', LayerEditableItem},
                   {'F', LayerVisibleItem},      {'G', LayerNewGroupItem},       {'K', LayerMaskItem},
                   {'O', LayerMaskOnlyItem},     {'T', LayerTransparentItem},    {'V', LayerPasteItem}};
      for (const auto& Entry : Items)
        if (Entry.Key == Key && Entry.Item->GetEnabled()) Entry.Item->Click();
    }
  } else if (Modifiers == scAlt && (Key == VK_UP || Key == VK_DOWN)) {
    Handled = true;
    const int32_t Count = Fractal->GetItems().GetCount();
    if (Count == 0) return;
    // Without an active item, counting starts at 0. Adding Count before the modulo keeps the index
    // from going negative: among 5 items, up from 0 gives (0 - 1 + 5) % 5 = 4.
    const int32_t Index = Active != nullptr ? Active->GetFlatIndex() : 0;
    Fractal->SetActiveLayer((Index + (Key == VK_UP ? -1 : 1) + Count) % Count);
  }
}

// --- the layer list ---------------------------------------------------------------

void TFractalToolForm::LayerListClick(TObject*) {
  // Copies the list's selection to the items and then chooses the active item, which must be a
  // selected one. All of it happens in one update, so that the rows are not rebuilt from a
  // half-copied selection.
  ChangeDocument(std::string(), [&](TCustomFractal& Fractal) {
    // If the structure has changed since the last refresh, the list's rows no longer match the
    // items and the click is dropped.
    if (FRowsStamp != Fractal.GetLayers().GetStructureVersion()) return;
    const int32_t Count = static_cast<int32_t>(FRows.size());
    bool Any = false;
    for (int32_t I = 0; I < Count && I < LayerList->GetCount(); ++I) {
      FRows[I].Item->SetSelected(LayerList->GetSelected(I));
      Any = Any || LayerList->GetSelected(I);
    }
    int32_t Row = std::max(0, LayerList->GetItemIndex());
    if (Row >= Count) return;
    // The clicked row can have been deselected by the click. The first row still selected then
    // becomes the active one: with rows 1 and 3 selected, deselecting 1 makes 3 active. If nothing
    // is left, the clicked row is selected again, so one row remains selected.
    if (!FRows[Row].Item->GetSelected()) {
      if (!Any)
        FRows[Row].Item->SetSelected(true);
      else
        for (int32_t I = 0; I < Count; ++I)
          if (FRows[I].Item->GetSelected()) {
            Row = I;
            break;
          }
    }
    // The document counts all items, whereas the rows leave out the contents of collapsed groups,
    // so the row number cannot be used as the index.
    Fractal.SetActiveLayer(FRows[Row].Item->GetFlatIndex());
  });
}

void TFractalToolForm::LayerListMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  int32_t Hot = -1;
  const int32_t Row = LayerList->ItemAt(TPoint{X, Y});
  if (RowIsCurrent(Row) && dynamic_cast<TLayerGroup*>(FRows[Row].Item) != nullptr) {
    // The 16 pixels of the expand button: the mouse position counts from the list's edge, so the
    // gutter is added to the offset at which DrawLayerGroupMargin draws it. LayerListMouseAllow
    // tests the same strip.
    const int32_t Strip = LayerList->GetGutter() + FRows[Row].Indent + 2;
    if (X >= Strip && X < Strip + 16) Hot = Row;
  }
  SetHotGroupRow(Hot);
}

void TFractalToolForm::SetHotGroupRow(int32_t Row) {
  if (Row == FHotGroupRow) return;
  // The new row is stored before repainting, because the paint handler compares against it. The
  // former row is checked against the count, as the list may have become shorter since.
  const int32_t Former = FHotGroupRow;
  FHotGroupRow = Row;
  if (Former >= 0 && Former < LayerList->GetCount()) LayerList->InvalidateMargin(Former);
  if (Row >= 0) {
    LayerList->InvalidateMargin(Row);
    // The shared timer notices the mouse leaving the list.
    SetTimerCallback(TNotifyEvent(this, &TFractalToolForm::HoverTimerTick));
  } else {
    CancelTimerCallback(TNotifyEvent(this, &TFractalToolForm::HoverTimerTick));
  }
}

// The list receives no mouse movement once the pointer has left it, so the position is polled.
// While the pointer is inside, the tick is treated like a movement, which also corrects the
// highlight when the rows change under a resting mouse.
void TFractalToolForm::HoverTimerTick(TObject*) {
  const TPoint P = LayerList->ScreenToClient(AdvCursorPos());
  if (P.X < 0 || P.Y < 0 || P.X >= LayerList->GetClientWidth() || P.Y >= LayerList->GetClientHeight())
    SetHotGroupRow(-1);
  else
    LayerListMouseMove(LayerList, {}, P.X, P.Y);
}

// The drags of this list are what it takes and what the delete button takes
// (the list makes a layer drag object for each; fractal windows take them
// too).
bool TFractalToolForm::IsLayerDrag(TObject* Source) const {
  // Anything that is not a layer drag fails the cast, and a layer drag from another list fails the
  // comparison.
  auto* Drag = dynamic_cast<TLayerDragObject*>(Source);
  return Drag != nullptr && Drag->GetControl() == LayerList;
}

void TFractalToolForm::LayerListStartDrag(TObject*, TDragObject*& DragObject) {
  DragObject = new TLayerDragObject(LayerList);
}

// Intercepts a press on a group's expand button: the group is toggled and the list is told not to
// process the press, so the selection stays. Everywhere else Allowed keeps its value.
void TFractalToolForm::LayerListMouseAllow(TObject*, TShiftState, int32_t X, int32_t Y, bool& Allowed) {
  const int32_t Row = LayerList->ItemAt(TPoint{X, Y});
  if (!RowIsCurrent(Row)) return;
  auto* Group = dynamic_cast<TLayerGroup*>(FRows[Row].Item);
  if (Group == nullptr) return;
  const int32_t Strip = LayerList->GetGutter() + FRows[Row].Indent + 2;
  if (X < Strip || X >= Strip + 16) return;
  Allowed = false;
  // The document cannot be null here, since RowIsCurrent has returned true.
  ToggleLayerGroup(*GetFractal(), Group);
}

void TFractalToolForm::LayerListAdvancedButtonGet(TObject*, int32_t Item, int32_t Button, int32_t& ImageIndex,
                                                  TEditListButtonState& State) {
  if (!RowIsCurrent(Item)) return;
  // One picture per column, in the order visible, editable, transparent that the other button
  // handlers use as well.
  static const int32_t Images[3] = {12, 16, 54};
  if (Button >= 0 && Button < 3) ImageIndex = Images[Button];
  State = LayerRowButtonState(FRows, Item, Button);
}

void TFractalToolForm::LayerListAdvancedDrag(TObject*, TObject* Source, int32_t Item, TEditListPart& Part,
                                             bool Dropped, bool& Accept) {
  TCustomFractal* Fractal = GetFractal();
  // Called while dragging with Dropped false, which only tests the place, and once more for the
  // drop, which moves. The tests before the call make sure that the drag began in this list and
  // that the rows still fit the document.
  Accept = Fractal != nullptr && IsLayerDrag(Source) &&
           FRowsStamp == Fractal->GetLayers().GetStructureVersion() &&
           MoveLayerSelection(*Fractal, FRows, Item, Part, Dropped);
}

void TFractalToolForm::LayerListButtonBeginUpdate(TObject*) {
  // Together with LayerListButtonEndUpdate this lets the list hold a document update open;
  // LayerListButtonSet opens none of its own.
  if (TCustomFractal* Fractal = GetFractal()) Fractal->BeginUpdate();
}

void TFractalToolForm::LayerListButtonEndUpdate(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) Fractal->EndUpdate();
}

void TFractalToolForm::LayerListButtonClick(TObject*, int32_t Item, int32_t Button, TShiftState Shift,
                                            bool& Handled) {
  // Shift-clicking isolates an item in the visible and editable columns. Transparency, column 2,
  // has no such function, and all other clicks are left to the list.
  if (!RowIsCurrent(Item) || !Shift.Contains(ssShift) || Button > 1) return;
  Handled = true;
  ChangeDocument(std::string(), [&](TCustomFractal&) { SoloLayerFlag(FRows[Item].Item, Button); });
}

void TFractalToolForm::LayerListButtonSet(TObject*, int32_t Item, int32_t Button, bool Enabled) {
  if (!RowIsCurrent(Item)) return;
  TLayerItem* Row = FRows[Item].Item;
  // Groups have no transparency to set, so a change of the third column on a group row has no
  // effect.
  if (Button < 2)
    SetLayerItemFlag(Row, Button, Enabled);
  else if (auto* Layer = dynamic_cast<TLayer*>(Row))
    Layer->SetTransparent(Enabled);
}

void TFractalToolForm::LayerListButtonDraw(TObject*, int32_t Item, int32_t Button, TCanvas& Canvas,
                                           const TRect& ItemRect, const TRect&, bool& DefaultDraw) {
  // In a mask's row, the visible column shows the line to the masked item instead of a button. The
  // line ends at this row if the next one is not a mask or there is none.
  if (Button != 0 || !RowIsCurrent(Item) || !IsMaskItem(FRows[Item].Item)) return;
  const size_t Next = static_cast<size_t>(Item) + 1;
  DrawLayerMaskConnector(Canvas, ItemRect, Next >= FRows.size() || !IsMaskItem(FRows[Next].Item));
  DefaultDraw = false;
}

void TFractalToolForm::LayerListDrawMargin(TObject*, int32_t Item, const TRect& R, TOwnerDrawState) {
  if (!RowIsCurrent(Item)) return;
  TCanvas& Canvas = LayerList->GetCanvas();
  const TLayerRow& Row = FRows[Item];
  if (auto* Group = dynamic_cast<TLayerGroup*>(Row.Item)) {
    DrawLayerGroupMargin(Canvas, R, Row, Group->GetExpanded(), Item == FHotGroupRow, LayerList->GetImages());
    return;
  }
  auto* Layer = dynamic_cast<TLayer*>(Row.Item);
  if (Layer == nullptr) return;
  // The margin is cleared first because the thumbnail can be lower than the row. The black
  // rectangle is one pixel larger than the picture on every side and remains as its border.
  Canvas.FillRect(R);
  const TLayerThumbnailSize Size = Layer->GetThumbnailSize();
  const int32_t X = R.Left + Row.Indent + 3;
  const int32_t Y = (R.Top + R.Bottom - Size.Height) / 2;
  Canvas.FillRect(Rect(X - 1, Y - 1, X + Size.Width + 1, Y + Size.Height + 1), 0x000000);
  Layer->DrawThumbnail(Canvas, X, Y);
}

void TFractalToolForm::LayerListDrawSeparator(TObject*, int32_t Item, bool& DrawSeparator) {
  if (!RowIsCurrent(Item)) return;
  const size_t Next = static_cast<size_t>(Item) + 1;
  // An item and the masks behind it are shown as one block without a separator. The parent rows
  // must match as well: the last item in a group can be followed by a mask that belongs to the
  // group itself, and there the separator stays.
  DrawSeparator = !(Next < FRows.size() && IsMaskItem(FRows[Next].Item) && FRows[Next].ParentRow == FRows[Item].ParentRow);
}

void TFractalToolForm::LayerListDrawText(TObject*, int32_t Item, const TRect&, TOwnerDrawState State, bool&) {
  if (!RowIsCurrent(Item)) return;
  TLayerItem* Row = FRows[Item].Item;
  if (Row->GetMask() == lmMaskOnly) return;
  // The row is greyed if the item itself, the item it masks or any group around it reports
  // HasMaskOnly. The loop stops at the first one that does, and the mask-only row itself was left
  // out above.
  bool Covered = Row->HasMaskOnly() || Row->GetMaskedItem()->HasMaskOnly();
  for (int32_t P = FRows[Item].ParentRow; P >= 0 && !Covered; P = FRows[P].ParentRow)
    Covered = FRows[P].Item->HasMaskOnly();
  if (!Covered) return;
  TCanvas& Canvas = LayerList->GetCanvas();
  Canvas.GetFont().SetColor(clGrayText);
  // A selected row keeps its highlight background; only the text colour changes.
  if (!State.Contains(odSelected)) Canvas.GetBrush().SetColor(clBtnHighlight);
}

void TFractalToolForm::LayerListEdited(TObject*, std::string& S) {
  TCustomFractal* Fractal = GetFractal();
  // An empty caption is ignored, so the item keeps its old name. The edit applies to the active
  // item, not to a row number.
  if (Fractal == nullptr || S.empty() || Fractal->GetActiveItem() == nullptr) return;
  Fractal->GetActiveItem()->SetCaption(S);
}

void TFractalToolForm::LayerListEditing(TObject*, std::string& S, bool& AllowEdit) {
  TCustomFractal* Fractal = GetFractal();
  AllowEdit = Fractal != nullptr && Fractal->GetActiveItem() != nullptr;
  if (AllowEdit) S = Fractal->GetActiveItem()->GetCaption();
}

void TFractalToolForm::LayerListGetItemMargin(TObject*, int32_t Item, int32_t& ItemMargin) {
  if (!RowIsCurrent(Item)) return;
  // A group's margin is fixed and must equal what DrawLayerGroupMargin fills. A layer adds its
  // indent to the margin that comes in, which RefreshLayersPage has set from the thumbnail's
  // width.
  if (dynamic_cast<TLayerGroup*>(FRows[Item].Item) != nullptr)
    ItemMargin = FRows[Item].Indent + 40;
  else
    ItemMargin += FRows[Item].Indent;
}

void TFractalToolForm::LayerListScroll(TObject*) {
  // The scroll position is kept in the document and restored by RefreshLayersPage, so it returns
  // when the user comes back to this document.
  if (TCustomFractal* Fractal = GetFractal()) Fractal->SetLayerListTopIndex(LayerList->GetTopIndex());
}

void TFractalToolForm::LayerOpacityTrackBarPaintInterior(TObject*, TCanvas& Canvas, const TRect& R) {
  const bool HasDoc = HasFractal();
  DrawOpacityInterior(Canvas, R, LayerOpacityTrackBar->GetEnabled(), LayerOpacityTrackBar->GetPosition(), HasDoc);
  // Remembered for RefreshLayersPage, which repaints the slider when a document appears or goes
  // away.
  FOpacityTextShown = HasDoc;
}
void TFractalToolForm::LayerRemoveButtonDragDrop(TObject*, TObject*, int32_t, int32_t) { LayerRemoveButton->Click(); }
void TFractalToolForm::LayerRemoveButtonDragOver(TObject*, TObject* Source, int32_t, int32_t, TDragState State,
                                                 bool& Accept) {
  // The button refuses drags from elsewhere, and also this list's own if there is only one row.
  Accept = IsLayerDrag(Source) && LayerList->GetCount() > 1;
  // The delete cursor while over the button, the list's drag cursor again
  // once it leaves.
  if (auto* Drag = dynamic_cast<TDragControlObject*>(Source))
    Drag->GetControl()->SetDragCursor(Accept && State != dsDragLeave ? -24 : -12);
}
void TFractalToolForm::LayerMenuPopup(TObject*) {
  // This menu and the one of the add button are filled separately, each with its own age variable,
  // since either can be opened without the other.
  UpdatePresetMenu(LayerAddItem, fiLayerPreset, TNotifyEvent(this, &TFractalToolForm::LayerPresetItemClick),
                   FAddItemPresetAge);
}

void TFractalToolForm::LayerAddMenuPopup(TObject*) {
  UpdatePresetMenu(LayerAddMenu->GetItems(), fiLayerPreset,
                   TNotifyEvent(this, &TFractalToolForm::LayerPresetItemClick), FAddMenuPresetAge);
}

void TFractalToolForm::LayerPresetItemClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  TCustomFractal* Fractal = GetFractal();
  if (Item == nullptr || Fractal == nullptr) return;
  // The menu item's tag says which preset it stands for; the sender is therefore required to be a
  // menu item.
  std::unique_ptr<TInteractiveParReader> Reader = OpenPresetFile(fiLayerPreset, Item->GetTag());
  ChangeDocument(StripHotkey(Item->GetCaption()), [&](TCustomFractal& Document) { Document.PasteLayers(*Reader); });
  // Shown once the update is closed, so that no message box stands open while the document is
  // updating.
  Reader->ShowLoadWarnings();
}

// --- the commands -----------------------------------------------------------------

void TFractalToolForm::LayerVisibleItemClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr || Fractal->GetActiveItem() == nullptr) return;
  Fractal->GetActiveItem()->SetVisible(!Fractal->GetActiveItem()->GetVisible());
}

void TFractalToolForm::LayerEditableItemClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr || Fractal->GetActiveItem() == nullptr) return;
  Fractal->GetActiveItem()->SetEditable(!Fractal->GetActiveItem()->GetEditable());
}

void TFractalToolForm::LayerTransparentItemClick(TObject*) {
  if (TLayer* Layer = GetLayer()) Layer->SetTransparent(!Layer->IsTransparent());
}

void TFractalToolForm::LayerDuplicateItemClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr || Fractal->GetActiveItem() == nullptr) return;
  TLayerItem* Active = Fractal->GetActiveItem();
  // Being a mask is tested first, so a group that serves as a mask is numbered among the masks.
  const char* Prefix = IsMaskItem(Active) ? "Mask " : dynamic_cast<TLayerGroup*>(Active) != nullptr ? "Group " : "Layer ";
  Fractal->DuplicateLayer(LayerUniqueCaption(*Fractal, Prefix));
}

void TFractalToolForm::LayerDuplicateMaskItemClick(TObject*) {
  TLayer* Layer = GetLayer();
  if (Layer == nullptr) return;
  ChangeDocument("Duplicate as Mask", [&](TCustomFractal& Fractal) {
    std::unique_ptr<TLayerItem> Copy = Fractal.CloneItem(Layer);
    // The pointer is kept because Copy is empty after the insertion, while the new mask is still
    // needed to make it active.
    TLayerItem* Mask = Copy.get();
    Copy->SetCaption(LayerUniqueCaption(Fractal, "Mask "));
    Copy->SetMask(lmMask);
    TLayerItemList* List = Layer->GetOwnerList();
    // Directly behind the layer is the place of its first mask, so the copy masks the layer it was
    // made from.
    List->Insert(List->IndexOf(Layer) + 1, std::move(Copy));
    // Possible only now: the copy gets its place among the document's items by the insertion.
    Fractal.SetActiveLayer(Mask->GetFlatIndex());
  });
}

void TFractalToolForm::LayerNewGroupItemClick(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) Fractal->NewGroup(LayerUniqueCaption(*Fractal, "Group "));
}

void TFractalToolForm::LayerDefineItemClick(TObject*) { EditPresets(fiLayerPreset); }

void TFractalToolForm::LayerRemoveItemClick(TObject*) {
  // The document names the step by the number of items deleted.
  if (TCustomFractal* Fractal = GetFractal()) Fractal->DeleteSelected();
}

void TFractalToolForm::LayerRenameItemClick(TObject*) {
  if (HasFractal()) LayerList->BeginEdit();
}

void TFractalToolForm::LayerMoveUpItemClick(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) MoveLayerByRow(*Fractal, FRows, LayerList->GetItemIndex(), -1, true);
}

void TFractalToolForm::LayerMoveDownItemClick(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) MoveLayerByRow(*Fractal, FRows, LayerList->GetItemIndex(), +1, true);
}

void TFractalToolForm::LayerCopyItemClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  TClipboardManager* Clipboard = GetClipboardManager();
  if (Fractal == nullptr || Clipboard == nullptr) return;
  TParWriter Writer;
  // Animated values go with their keys only while the document animates.
  Writer.SetCurrentValuesOnly(!Fractal->GetAnimationController().GetAnimate());
  Fractal->WritePar(Writer, TFractalSaveOptions{FracMain::fsSaveRelativePaths, fsSaveSelectedLayersOnly});
  Writer.Finish();
  // Marks the text as layers; RefreshLayersPage enables Paste for this format alone.
  Clipboard->CopyText(Writer.GetAsEntry("Layers", ecUncompressed), cfLayer);
}

void TFractalToolForm::LayerPasteItemClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  std::unique_ptr<TInteractiveParReader> Reader = TInteractiveParReaderBase::CreateFromClipboard<TInteractiveParReader>();
  // The reader is told whether the document animates before its layers are pasted, the counterpart
  // of the choice made when copying.
  Reader->SetAnimate(Fractal->GetAnimationController().GetAnimate());
  ChangeDocument("Paste Layers", [&](TCustomFractal& Document) { Document.PasteLayers(*Reader); });
  Reader->ShowLoadWarnings();
}

void TFractalToolForm::LayerMaskItemClick(TObject*) {
  TLayer* Layer = GetLayer();
  if (Layer == nullptr) return;
  // Both kinds of mask go back to a normal layer; a normal layer becomes a plain mask, never a
  // mask-only one.
  Layer->SetMask(Layer->GetMask() == lmNormal ? lmMask : lmNormal);
}

void TFractalToolForm::LayerMaskOnlyItemClick(TObject*) {
  TLayer* Layer = GetLayer();
  if (Layer == nullptr || !IsMaskItem(Layer)) return;
  ChangeDocument(std::string(), [&](TCustomFractal& Fractal) {
    if (Layer->GetMask() == lmMaskOnly) {
      Layer->SetMask(lmMask);
      return;
    }
    // At most one item should be mask-only, so any other in the whole document is first set back
    // to an ordinary mask. This shares one update with the new setting.
    const TLayerRefList& Items = Fractal.GetItems();
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (Items.GetItem(I) != Layer && Items.GetItem(I)->GetMask() == lmMaskOnly) Items.GetItem(I)->SetMask(lmMask);
    Layer->SetMask(lmMaskOnly);
  });
}

// --- the other pages' handlers ----------------------------------------------------


// --- the Image page --------------------------------------------------------------

namespace {

double DocumentResolution(const TCustomFractal& Fractal) { return Fractal.GetResolution()->GetValue(); }

// Null without a configuration manager; the callers then fall back on fixed limits or do nothing.
TFractalUIConfiguration* FractalSettings() {
  TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr ? Config->GetFractalConfig() : nullptr;
}

}  // namespace

void TFractalToolForm::RefreshImagePage() {
  TCustomFractal* Fractal = GetFractal();
  const bool HasDoc = Fractal != nullptr;
  for (TControl* Control :
       {static_cast<TControl*>(ImgWidthInput), static_cast<TControl*>(ImgHeightInput),
        static_cast<TControl*>(ImgResolutionInput), static_cast<TControl*>(ImgUnitInput),
        static_cast<TControl*>(ImgResolutionUnitInput), static_cast<TControl*>(ImgAspectCheck),
        static_cast<TControl*>(ImgResizeCheck), static_cast<TControl*>(ImgAntiAliasingCheck),
        static_cast<TControl*>(ImgWidthLabel), static_cast<TControl*>(ImgHeightLabel),
        static_cast<TControl*>(ImgResolutionLabel), static_cast<TControl*>(ImgMemoryLabel)})
    Control->SetEnabled(HasDoc);
  // The states below come from the document: none of them is a click.
  const auto SetCheck = [](TAdvCheckBox* Check, bool Value) {
    Check->SetClicksDisabled(true);
    Check->SetChecked(Value);
    Check->SetClicksDisabled(false);
  };
  if (!HasDoc) {
    for (TAdvComboBox* Input : {ImgWidthInput, ImgHeightInput, ImgResolutionInput}) Input->SetTextQuiet("");
    for (TAdvCheckBox* Check : {ImgAspectCheck, ImgResizeCheck, ImgAntiAliasingCheck}) SetCheck(Check, false);
    ImgMemoryValue->SetCaption("");
    return;
  }
  const double Resolution = DocumentResolution(*Fractal);
  const int32_t Unit = ImgUnitInput->GetItemIndex();
  ImgWidthInput->SetTextQuiet(ImageSizeText(Fractal->GetImageWidth(), Unit, Resolution));
  ImgHeightInput->SetTextQuiet(ImageSizeText(Fractal->GetImageHeight(), Unit, Resolution));
  // Per inch, the resolution's own text is shown, which is also what ImgResolutionInputInput
  // writes. Per centimetre it is calculated: 254 shows as 100.
  ImgResolutionInput->SetTextQuiet(ImgResolutionUnitInput->GetItemIndex() == 0
                                       ? Fractal->GetResolution()->GetText()
                                       : FloatToShortStr(Resolution / 2.54L));
  TFractalForm* Form = GetFractalForm();
  // These two options are kept by the fractal window and not by the document, so both are shown
  // unchecked when there is no such window.
  SetCheck(ImgAspectCheck, Form != nullptr && Form->GetMaintainAspect());
  SetCheck(ImgResizeCheck, Form != nullptr && Form->GetResizeWithWindow());
  SetCheck(ImgAntiAliasingCheck, Fractal->GetAntiAliasing());
  ImgMemoryValue->SetCaption(
      ImageMemoryText(Fractal->GetImageWidth(), Fractal->GetImageHeight(), Fractal->GetItems().GetCount()));
}

// A change of unit alters the display alone: the sizes are read from the document again and
// written in the new unit.
void TFractalToolForm::ImgUnitInputChange(TObject*) { RefreshImagePage(); }

void TFractalToolForm::ImgWidthInputValidate(TObject*, bool& IsValid) {
  TCustomFractal* Fractal = GetFractal();
  TFractalUIConfiguration* Settings = FractalSettings();
  // The limit is in pixels whatever the unit, and is 8000 if there is no configuration to ask.
  IsValid = Fractal != nullptr && ImageSizeValid(ImgWidthInput->GetText(), ImgUnitInput->GetItemIndex(),
                                                 DocumentResolution(*Fractal),
                                                 Settings != nullptr ? Settings->MaxWidth : 8000);
}

void TFractalToolForm::ImgHeightInputValidate(TObject*, bool& IsValid) {
  TCustomFractal* Fractal = GetFractal();
  TFractalUIConfiguration* Settings = FractalSettings();
  IsValid = Fractal != nullptr && ImageSizeValid(ImgHeightInput->GetText(), ImgUnitInput->GetItemIndex(),
                                                 DocumentResolution(*Fractal),
                                                 Settings != nullptr ? Settings->MaxHeight : 6000);
}

void TFractalToolForm::ImgWidthInputInput(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  int32_t Width = 0;
  // Only text that does not give a number is turned away here; the permitted range is the business
  // of the validation handler.
  if (Fractal == nullptr ||
      !ImageSizeToPixels(ImgWidthInput->GetText(), ImgUnitInput->GetItemIndex(), DocumentResolution(*Fractal), Width))
    return;
  TFractalUIConfiguration* Settings = FractalSettings();
  const bool Aspect = Settings != nullptr && Settings->MaintainAspect;
  // With the aspect kept, both sides change in one step: a width of 800 for an image of 640 by 480
  // sets 800 by 600. Otherwise the height stays.
  ChangeDocument("Image Size", [&](TCustomFractal& F) {
    if (Aspect)
      F.ChangeImageSize(Width, AspectSide(F.GetImageWidth(), F.GetImageHeight(), Width));
    else
      F.SetImageWidth(Width);
  });
}

void TFractalToolForm::ImgHeightInputInput(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  int32_t Height = 0;
  if (Fractal == nullptr || !ImageSizeToPixels(ImgHeightInput->GetText(), ImgUnitInput->GetItemIndex(),
                                               DocumentResolution(*Fractal), Height))
    return;
  TFractalUIConfiguration* Settings = FractalSettings();
  const bool Aspect = Settings != nullptr && Settings->MaintainAspect;
  // The mirror image of the width: height is now the leading side, so the old sides are passed to
  // AspectSide in reverse order.
  ChangeDocument("Image Size", [&](TCustomFractal& F) {
    if (Aspect)
      F.ChangeImageSize(AspectSide(F.GetImageHeight(), F.GetImageWidth(), Height), Height);
    else
      F.SetImageHeight(Height);
  });
}

void TFractalToolForm::ImgResolutionInputValidate(TObject*, bool& IsValid) {
  IsValid = GetFractal() != nullptr &&
            ResolutionValid(ImgResolutionInput->GetText(), ImgResolutionUnitInput->GetItemIndex());
}

void TFractalToolForm::ImgResolutionInputInput(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  const std::string Text = ImgResolutionInput->GetText();
  if (ImgResolutionUnitInput->GetItemIndex() == 0) {
    // Per inch, the text is handed over unconverted, so that what the user typed is what the
    // resolution value receives.
    Fractal->GetResolution()->SetText(Text);
    return;
  }
  double Ppi = 0;
  if (ResolutionToPpi(Text, 1, Ppi)) Fractal->GetResolution()->SetValue(Ppi);
}

void TFractalToolForm::ImgAspectCheckClick(TObject*) {
  if (TFractalForm* Form = GetFractalForm()) Form->SetMaintainAspect(ImgAspectCheck->GetChecked());
}

void TFractalToolForm::ImgResizeCheckClick(TObject*) {
  if (TFractalForm* Form = GetFractalForm()) Form->SetResizeWithWindow(ImgResizeCheck->GetChecked());
}

void TFractalToolForm::ImgAntiAliasingCheckClick(TObject*) {
  // Read before the change begins, because the refresh that follows a change sets the box from the
  // document.
  const bool On = ImgAntiAliasingCheck->GetChecked();
  ChangeDocument("Anti-aliasing", [&](TCustomFractal& F) { F.SetAntiAliasing(On); });
}

// --- the History page ------------------------------------------------------------

void TFractalToolForm::HistoryThumbSize(int32_t Index, int32_t& W, int32_t& H) {
  // The current step shows the display's live preview, every other step the
  // picture it kept when it was left.
  W = 0;
  // A size of 0 by 0 stands for a step without a picture. RefreshHistoryPage then gives it no
  // weight in the column width or the row height.
  H = 0;
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  if (Index != Fractal->GetHistory()->GetCurrentIndex()) {
    // Pictures are stored in the screen's physical pixels and converted to the list's units here;
    // on a screen of scale 2 the two differ.
    if (TBitmap* Kept = HistoryKeptPicture(*Fractal->GetHistory(), Index)) {
      W = FromBackingPixels(HistoryList, Kept->GetWidth());
      H = FromBackingPixels(HistoryList, Kept->GetHeight());
    }
    return;
  }
  TUpdateManager* Manager = Fractal->GetUpdateManager();
  if (Manager == nullptr) return;
  W = FromBackingPixels(HistoryList, Manager->GetPreviewWidth());
  H = FromBackingPixels(HistoryList, Manager->GetPreviewHeight());
}

void TFractalToolForm::RefreshHistoryPage() {
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal == nullptr) {
    HistoryList->SetEnabled(false);
    for (TMenuItem* Item : {HistoryUndoItem, HistoryRedoItem, HistoryClearItem}) Item->SetEnabled(false);
    return;
  }
  THistoryList& History = *Fractal->GetHistory();
  HistoryList->SetEnabled(true);
  const THistoryMenuState Menu = GetHistoryMenuState(History);
  HistoryUndoItem->SetEnabled(Menu.Undo);
  HistoryRedoItem->SetEnabled(Menu.Redo);
  HistoryClearItem->SetEnabled(Menu.Clear);
  const int32_t Count = History.GetCount();
  const int32_t Current = History.GetCurrentIndex();
  // One column and one row height fit every step's picture (steps before a
  // change of the image's size kept pictures of another shape).
  int32_t Widest = 0;
  int32_t Highest = 0;
  for (int32_t I = 0; I < Count; ++I) {
    int32_t W = 0;
    int32_t H = 0;
    HistoryThumbSize(I, W, H);
    Widest = std::max(Widest, W);
    Highest = std::max(Highest, H);
  }
  // Stored for the drawing and for PreviewTimerTimer, which must find the thumbnails in the same
  // column.
  FHistoryColumnWidth = Widest;
  HistoryList->SetItemHeight(HistoryItemHeight(Highest));
  if (HistoryList->GetCount() == Count) {
    HistoryList->Invalidate();
    HistoryList->SetItemIndex(Current);
  } else {
    HistoryList->GetItems().BeginUpdate();
    HistoryList->Clear();
    // The entries carry no text, because HistoryListDrawItem takes everything from the history.
    // For the same reason a repaint is enough when the number of steps is unchanged.
    for (int32_t I = 0; I < Count; ++I) HistoryList->AddItem("", nullptr);
    HistoryList->SetItemIndex(Current);
    HistoryList->GetItems().EndUpdate();
    // Scrolls a rebuilt list so that the current step is about in the middle: a height of 230 with
    // rows of 23 leaves 5 rows above it, so step 12 puts row 7 on top.
    HistoryList->SetTopIndex(
        std::max(0, Current - HistoryList->GetHeight() / (2 * std::max(1, HistoryList->GetItemHeight()))));
  }
  PreviewTimer->SetEnabled(true);
}

void TFractalToolForm::HistoryListDrawItem(TWinControl*, int32_t Index, const TRect& R, TOwnerDrawState State) {
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  THistoryList& History = *Fractal->GetHistory();
  // The list can ask for a row whose step is already gone, between a change of the history and the
  // refresh.
  if (Index < 0 || Index >= History.GetCount()) return;
  THistoryRowLook Look;
  Look.Caption = History.GetItem(Index).GetCaption();
  const int32_t Current = History.GetCurrentIndex();
  Look.Kind = Index < Current ? hsEarlier : Index == Current ? hsCurrent : hsRedo;
  Look.Focused = State.Contains(odFocused);
  Look.ColumnWidth = FHistoryColumnWidth;
  HistoryThumbSize(Index, Look.ThumbWidth, Look.ThumbHeight);
  TUpdateManager* Manager = Fractal->GetUpdateManager();
  std::function<void(TCanvas&, int32_t, int32_t)> Thumb;
  // The functions capture plain pointers, which is sufficient because DrawHistoryRow calls them
  // before this handler returns.
  if (Look.Kind == hsCurrent && Manager != nullptr)
    Thumb = [Manager](TCanvas& Canvas, int32_t X, int32_t Y) { Manager->DrawPreview(Canvas, X, Y); };
  else if (TBitmap* Kept = HistoryKeptPicture(History, Index))
    Thumb = [Kept](TCanvas& Canvas, int32_t X, int32_t Y) { Canvas.Draw(X, Y, *Kept); };
  DrawHistoryRow(HistoryList->GetCanvas(), R, Look, Thumb);
}

void TFractalToolForm::HistoryListClick(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  const int32_t Index = HistoryList->GetItemIndex();
  // The index is checked against the history itself, since the list may be showing an earlier
  // number of steps.
  if (Fractal == nullptr || Index < 0 || Index >= Fractal->GetHistory()->GetCount()) return;
  Fractal->GetHistory()->SetCurrentIndex(Index);
}

void TFractalToolForm::HistoryListMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (Button != mbRight) return;
  // The event gives coordinates within the list, whereas the popup menu wants screen coordinates.
  const TPoint P = HistoryList->ClientToScreen(Point(X, Y));
  HistoryMenu->Popup(P.X, P.Y);
}

void TFractalToolForm::HistoryUndoItemClick(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  // Asked again here, because the menu item's enabled state dates from the last refresh.
  if (Fractal != nullptr && Fractal->GetHistory()->CanUndo()) Fractal->GetHistory()->Undo();
}

void TFractalToolForm::HistoryRedoItemClick(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal != nullptr && Fractal->GetHistory()->CanRedo()) Fractal->GetHistory()->Redo();
}

void TFractalToolForm::HistoryClearItemClick(TObject*) {
  if (TInteractiveFractal* Fractal = GetFractal()) Fractal->ClearHistory();
}

// --- the Comments page -----------------------------------------------------------

void TFractalToolForm::RefreshCommentsPage() {
  TCustomFractal* Fractal = GetFractal();
  const bool HasDoc = Fractal != nullptr;
  for (TControl* Control : {static_cast<TControl*>(ComResetCreditsButton), static_cast<TControl*>(ComCommentsMemo),
                            static_cast<TControl*>(ComCopyrightButton), static_cast<TControl*>(ComResetCommentsButton)})
    Control->SetEnabled(HasDoc);
  // The memo's own change event must not write the document's text back.
  FRefreshingComments = true;
  try {
    ComCreditsList->BeginUpdate();
    if (HasDoc) {
      const auto Lines = CreditLines(*Fractal);
      ComCreditsList->SetCount(static_cast<int32_t>(Lines.size()));
      for (size_t I = 0; I < Lines.size(); ++I) {
        ComCreditsList->SetAuthor(static_cast<int32_t>(I), Lines[I].first);
        ComCreditsList->SetDate(static_cast<int32_t>(I), Lines[I].second);
      }
      ComCreditsList->SetColor(clWindow);
      // The text is set only if it differs. Typing stores the memo's text in the document, whose
      // change leads back here, and setting the same text again would disturb the caret and the
      // selection.
      if (ComCommentsMemo->GetText() != Fractal->GetComments()) ComCommentsMemo->SetText(Fractal->GetComments());
    } else {
      ComCreditsList->SetCount(0);
      ComCreditsList->SetColor(clBtnFace);
      ComCommentsMemo->SetText("");
    }
    ComCreditsList->EndUpdate();
  } catch (...) {
    // If the flag stayed set after a failure, everything typed later would be ignored by
    // ComCommentsMemoChange.
    FRefreshingComments = false;
    throw;
  }
  FRefreshingComments = false;
}

void TFractalToolForm::ComCommentsMemoChange(TObject*) {
  if (FRefreshingComments) return;
  if (TCustomFractal* Fractal = GetFractal()) Fractal->SetComments(ComCommentsMemo->GetText());
}

void TFractalToolForm::ComResetCommentsButtonClick(TObject*) {
  if (TCustomFractal* Fractal = GetFractal()) Fractal->ResetComments();
}

void TFractalToolForm::ComCopyrightButtonClick(TObject*) {
  TFractalUIConfiguration* Settings = FractalSettings();
  if (GetFractal() == nullptr || Settings == nullptr) return;
  // Goes through the memo, where it replaces the selection or is inserted at the caret; the memo's
  // change event then stores the whole text in the document.
  ComCommentsMemo->SetSelText(Settings->GetCopyrightText());
}

void TFractalToolForm::ComResetCreditsButtonClick(TObject*) {
  TCustomFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  ConfirmResetCredits(*Fractal, [](const std::string& Msg, const std::vector<std::string>& Captions) {
    return AdvMessageDlgCaptions(Msg, mtConfirmation, {mbOK, mbCancel}, Captions);
  });
}

void TFractalToolForm::ComSplitterCanResize(TObject*, int32_t& NewSize, bool&) {
  // Adjusts the size instead of refusing it, so the splitter stops at the limit while being
  // dragged.
  NewSize = ClampCreditsHeight(NewSize, GetClientHeight());
}
