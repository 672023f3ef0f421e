/*
 * Creates control handles in a real window, drives them through property calls and control
 * functions, and checks the answers by reading properties back and by looking at the GTK widgets
 * behind the handles. The fixture builds a window and its root control for a test, puts new
 * controls under that root with one shared event recorder, and disposes of them in reverse order
 * afterwards. Free helpers wrap the typed property calls and start their buffers at odd values, so
 * a read that stores nothing stands out. Anything that depends on allocation, pixels or scroll
 * bars has to come after the window is shown, often after pumping the event loop as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/corefoundation/CFArray.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// Control handles in a window: the kinds, their neutral values, parents and
// geometry, the scroll range, and what bad input does.

namespace {

// The values run from 0 without gaps and serve as indices into CtlGuiKindNames and into the vector
// of controls in the neutral-value test; the last enumerator is the number of kinds. A new kind
// goes before it and needs its name at the same position and a case in CtlGuiMake, or it is made
// as a plain control.
enum TCtlGuiKind {
  gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkBox, gkTab, gkSlider,
  gkStepper, gkProgress, gkPath, gkScroll, gkText, gkOwner, CtlGuiKindCount
};

// Must stay in the order of TCtlGuiKind. The array size is fixed by the enum, so a name left out
// at the end still compiles and leaves a null pointer in its place.
const char* const CtlGuiKindNames[CtlGuiKindCount] = {"button", "check box", "radio button", "label",
                                                      "edit", "combo box", "pop-up button", "box",
                                                      "tab view", "slider", "stepper", "progress bar",
                                                      "path control", "scroll view", "text view", "owner-drawn"};

// Maps a kind to its creation call. Three kinds share the button call and two the combo call, told
// apart by the leading number: 0, 1 and 2 for button, check box and radio button, 0 and 1 for
// combo box and pop-up. The caller owns the handle and has to dispose of it.
OVHandle CtlGuiMake(TCtlGuiKind Kind, CGRect Frame) {
  switch (Kind) {
    case gkButton: return OVControlCreateButton(0, Frame);
    case gkCheck: return OVControlCreateButton(1, Frame);
    case gkRadio: return OVControlCreateButton(2, Frame);
    case gkLabel: return OVControlCreateLabel(Frame);
    case gkEdit: return OVControlCreateEdit(0, Frame);
    case gkCombo: return OVControlCreateCombo(0, Frame);
    case gkPopUp: return OVControlCreateCombo(1, Frame);
    case gkBox: return OVControlCreateBox(Frame);
    case gkTab: return OVControlCreateTabView(Frame);
    case gkSlider: return OVControlCreateSlider(Frame);
    case gkStepper: return OVControlCreateStepper(Frame);
    case gkProgress: return OVControlCreateProgressBar(Frame);
    case gkPath: return OVControlCreatePathControl(Frame);
    case gkScroll: return OVControlCreateScrollingControl(1, Frame);
    case gkText: return OVControlCreateTextView(Frame);
    // gkOwner has no case of its own and is made here, as is any value outside the list.
    default: return OVControlCreate(Frame);
  }
}

struct TCtlGuiEvent {
  OVHandle Control;
  int64_t Id;
};

// Keeps events in the order they arrive, from whichever controls it is attached to. The list grows
// until a test clears it, so a test that wants the events of one step clears it just before that
// step.
struct TCtlGuiRecorder {
  std::vector<TCtlGuiEvent> Events;
  size_t Count(OVHandle Control, int64_t Id) const {
    return static_cast<size_t>(std::count_if(Events.begin(), Events.end(), [&](const TCtlGuiEvent& E) {
      return E.Control == Control && E.Id == Id;
    }));
  }
};

// Data is the recorder whose address was given when the handler was set, so the recorder has to
// outlive the handler. The event's payload is ignored, and the answer is 0 whatever the event.
int64_t CtlGuiRecord(OVHandle Handle, void* Data, int64_t Id, void*) {
  static_cast<TCtlGuiRecorder*>(Data)->Events.push_back({Handle, Id});
  return 0;
}

// gtest builds a new fixture object for each test, so handles and recorded events do not carry
// over from one test to the next.
class OVControlGuiTest : public testing::Test {
protected:
  // A failed assertion here makes gtest skip the test body, which is why the tests use fWindow and
  // fRoot without checking them.
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{60, 60}, {520, 420}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    ASSERT_NE(fRoot, nullptr);
  }

  void TearDown() override {
    // Last made, first disposed: a control created after its container goes before it. The handler
    // is taken off first, so that nothing sent during disposal reaches the recorder or a counter
    // that lived in the test body.
    for (auto It = fControls.rbegin(); It != fControls.rend(); ++It) {
      OVObjectSetEventHandler(*It, nullptr, nullptr);
      OVObjectDispose(*It);
    }
    // The root and the window go after the controls that were placed in them, and the pump then
    // lets queued work run before the next test starts.
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  // A new control of Kind in Parent (the root when nullptr), recorded.
  OVHandle Add(TCtlGuiKind Kind, CGRect Frame, OVHandle Parent = nullptr) {
    OVHandle Control = CtlGuiMake(Kind, Frame);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void;
    // the null case is handled by the return that follows.
    EXPECT_NE(Control, nullptr) << CtlGuiKindNames[Kind];
    if (Control == nullptr) return nullptr;
    fControls.push_back(Control);
    OVControlSetParent(Control, Parent != nullptr ? Parent : fRoot, nullptr);
    // Attached after the parent is set, so events sent while the control is being placed are not
    // recorded.
    OVObjectSetEventHandler(Control, &CtlGuiRecord, &fRecorder);
    return Control;
  }

  // Returns once the window is framed. Tests call it before they look at allocations or pixels;
  // properties such as bounds and parents can be read without it.
  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(fWindow)));
  }

  // Goes from the handle to the object behind it, for checks that need the GTK widget itself.
  static OVControl* Of(OVHandle H) { return OVControl::cast(H); }

  OVHandle fWindow = nullptr;
  OVHandle fRoot = nullptr;
  // In creation order, which TearDown walks backwards. A handle made without Add, such as a box's
  // content or a tab page, has to be pushed here by the test or it is never disposed of.
  std::vector<OVHandle> fControls;
  TCtlGuiRecorder fRecorder;
};

int64_t CtlGuiInteger(OVHandle H, int32_t Id, int32_t Index = 0) {
  // An unlikely start value: if the call stores nothing, the result is -12345 and not a 0 that
  // could pass for a real answer.
  int64_t V = -12345;
  OVObjectGetProp(H, Id, Index, &V, sizeof V);
  return V;
}

void CtlGuiSetInteger(OVHandle H, int32_t Id, int64_t V) { OVObjectSetProp(H, Id, 0, &V, sizeof V); }

// Booleans travel as 32-bit integers, unlike the 64-bit ones in CtlGuiInteger. The start value of
// -1 counts as true, so the result is false only if the call stores a 0.
bool CtlGuiBoolean(OVHandle H, int32_t Id) {
  int32_t V = -1;
  OVObjectGetProp(H, Id, 0, &V, sizeof V);
  return V != 0;
}

CGRect CtlGuiRect(OVHandle H, int32_t Id = prControlBounds) {
  // Starts at -1 throughout, so a read that stores nothing differs from the empty rectangle some
  // tests expect.
  CGRect R{{-1, -1}, {-1, -1}};
  OVObjectGetProp(H, Id, 0, &R, sizeof R);
  return R;
}

void CtlGuiSetRect(OVHandle H, CGRect R) { OVObjectSetProp(H, prControlBounds, 0, &R, sizeof R); }

std::string CtlGuiText(OVHandle H, int32_t Id) {
  CFTypeRef Object = nullptr;
  OVObjectGetProp(H, Id, 0, &Object, sizeof Object);
  const std::string Text = CFStringGetUTF8Text(static_cast<CFStringRef>(Object));
  // The property read hands over a reference that the caller must release. Text has its own copy
  // of the characters by now, so the object can go.
  if (Object != nullptr) CFRelease(Object);
  return Text;
}

void CtlGuiSetText(OVHandle H, int32_t Id, const std::string& Text) {
  CFStringHolder String(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
  // The property call takes the address of the reference, not the reference itself, hence the
  // local variable. String holds the object until the function returns, so it outlasts the call.
  CFTypeRef Object = String.get();
  OVObjectSetProp(H, Id, 0, &Object, sizeof Object);
}

// For strings passed straight into a call: the temporary holder lives until the end of the full
// expression, so using get() on it inside the argument list is valid, while keeping that pointer
// for a later statement is not.
CFStringHolder CtlGuiString(const std::string& Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
}

// Compares without a tolerance. That works because the tests use whole numbers, which a double
// holds exactly.
bool CtlGuiSameRect(CGRect A, CGRect B) {
  return A.origin.x == B.origin.x && A.origin.y == B.origin.y && A.size.width == B.size.width &&
         A.size.height == B.size.height;
}

// --- neutral values ------------------------------------------------------------------------

// A property and the kinds that have it; every other kind reads the neutral
// value, and writing a value to it changes nothing.
struct TCtlNeutralRow {
  int32_t Id;
  char Type;  // 'i' integer, 'b' boolean, 's' string, 'r' rectangle, 'p' size, 'e' selection, 'a' array
  // Compared for types 'i' and 'b'. The other types are checked against an empty string, zero
  // numbers or an empty array, and their 0 here is a filler.
  int64_t Neutral;
  // Kinds to skip for this property. An empty list means that all sixteen kinds must answer the
  // neutral value.
  std::vector<TCtlGuiKind> Having;
  // When false the property is read once and never written. Types 'r' and 'a' have no write step,
  // so their rows are false.
  bool Writable;
};

// Makes one control of every kind and runs each table row against the kinds the row does not list:
// read, write something else, read again.
TEST_F(OVControlGuiTest, KindsWithoutAPropertyAnswerItsNeutralValueAndIgnoreWrites) {
  const std::vector<TCtlGuiKind> NonControls = {gkBox, gkTab, gkProgress, gkScroll, gkText, gkOwner};
  // As an example, the prScrollBars row lists the scroll view and the text view, so the other
  // fourteen kinds must read 0, accept a write of 1 without complaint and still read 0. A kind
  // that gains a property has to be added to that property's row.
  const std::vector<TCtlNeutralRow> Rows = {
      {prControlEnabled, 'b', 1, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath}, true},
      {prControlIntValue, 'i', 0, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath}, true},
      {prControlAlignment, 'i', 4, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath}, true},
      {prControlLineBreak, 'i', 2, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath}, true},
      {prControlSize, 'i', 3, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath, gkTab, gkProgress}, true},
      {prControlEditing, 'b', 0, {}, false},
      {prControlOwnerDrawn, 'i', 0, {gkOwner}, false},
      {prControlCellSize, 'p', 0, {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkSlider, gkStepper, gkPath}, false},
      {prButtonCaption, 's', 0, {gkButton, gkCheck, gkRadio, gkBox}, true},
      {prButtonState, 'i', 0, {gkCheck, gkRadio}, true},
      {prButtonAllowMixed, 'b', 0, {gkButton, gkCheck, gkRadio}, true},
      {prEditSelection, 'e', 0, {gkText}, true},
      {prEditReadOnly, 'b', 0, {gkEdit, gkCombo, gkText}, true},
      {prTableSelectedIndex, 'i', -1, {}, true},
      {prTableSelectedCount, 'i', 0, {}, false},
      {prTableRowHeight, 'i', 0, {}, true},
      {prTableRowRect, 'r', 0, {}, false},
      {prTableItemSize, 'p', 0, {}, true},
      {prStepperMax, 'i', 0, {gkStepper}, true},
      {prScrollWidth, 'i', 0, {gkScroll, gkText}, true},
      {prScrollBars, 'i', 0, {gkScroll, gkText}, true},
      {prScrollClientSize, 'p', 0, {gkScroll, gkText}, false},
      {prComboIndex, 'i', -1, {gkCombo, gkPopUp}, true},
      {prComboStyle, 'i', 0, {gkPopUp}, false},
      {prComboDroppedDown, 'b', 0, {gkCombo, gkPopUp}, true},
      {prProgressMax, 'i', 0, {gkProgress}, true},
      {prTextWordWrap, 'b', 0, {gkText}, true},
      {prTabIndex, 'i', 0, {gkTab}, true},
      {prTabTitles, 'a', 0, {gkTab}, false},
      {prTabPageRect, 'r', 0, {gkTab}, false},
      {prPathControlPath, 's', 0, {gkPath}, true},
      {prSliderMax, 'i', 0, {gkSlider}, true},
      {prSliderTickCount, 'i', 0, {gkSlider}, true},
      {prBoxClientRect, 'r', 0, {gkBox}, false},
  };
  (void)NonControls;
  std::vector<OVHandle> Made(CtlGuiKindCount);
  // Four controls to a row, 120 apart across and 90 down, so frames of 110 by 80 do not overlap.
  // The combo box is kind 5: column 1, row 1, at 130, 100. The last row ends at 360, within the
  // window's 420.
  for (int K = 0; K < CtlGuiKindCount; ++K)
    Made[K] = Add(TCtlGuiKind(K), CGRect{{double(10 + (K % 4) * 120), double(10 + (K / 4) * 90)}, {110, 80}});
  Show();
  for (const TCtlNeutralRow& Row : Rows) {
    for (int K = 0; K < CtlGuiKindCount; ++K) {
      if (std::find(Row.Having.begin(), Row.Having.end(), TCtlGuiKind(K)) != Row.Having.end()) continue;
      SCOPED_TRACE(testing::Message() << "property " << Row.Id << " of a " << CtlGuiKindNames[K]);
      OVHandle H = Made[K];
      // A writable property gets two passes: the first reads and then writes, the second reads
      // again to show that the write left no trace.
      for (int Pass = 0; Pass < (Row.Writable ? 2 : 1); ++Pass) {
        switch (Row.Type) {
          case 'i':
            EXPECT_EQ(CtlGuiInteger(H, Row.Id), Row.Neutral);
            // The value written always differs from the neutral one, or the second pass would
            // prove nothing: a neutral 4 or -1 gets 1, and a neutral 1 would get 0.
            if (Row.Writable && Pass == 0) CtlGuiSetInteger(H, Row.Id, Row.Neutral == 1 ? 0 : 1);
            break;
          case 'b': {
            EXPECT_EQ(CtlGuiBoolean(H, Row.Id), Row.Neutral != 0);
            const int32_t Flip = Row.Neutral != 0 ? 0 : 1;
            if (Row.Writable && Pass == 0) OVObjectSetProp(H, Row.Id, 0, &Flip, sizeof Flip);
            break;
          }
          case 's':
            EXPECT_EQ(CtlGuiText(H, Row.Id), "");
            if (Row.Writable && Pass == 0) CtlGuiSetText(H, Row.Id, "/tmp/x");
            break;
          case 'r': {
            const CGRect R = CtlGuiRect(H, Row.Id);
            EXPECT_TRUE(CtlGuiSameRect(R, CGRect{})) << R.size.width << " x " << R.size.height;
            break;
          }
          case 'p': {
            // Both numbers start at -1, so the zeros expected below must have been stored by the
            // call. The size is read as a pair of coordinates.
            CGPoint P{-1, -1};
            OVObjectGetProp(H, Row.Id, 0, &P, sizeof P);
            EXPECT_EQ(P.x, 0);
            EXPECT_EQ(P.y, 0);
            const CGPoint Some{5, 5};
            if (Row.Writable && Pass == 0) OVObjectSetProp(H, Row.Id, 0, &Some, sizeof Some);
            break;
          }
          case 'e': {
            OVEditSelection S{-1, -1};
            OVObjectGetProp(H, Row.Id, 0, &S, sizeof S);
            EXPECT_EQ(S.start, 0);
            EXPECT_EQ(S.length, 0);
            const OVEditSelection Some{1, 2};
            if (Row.Writable && Pass == 0) OVObjectSetProp(H, Row.Id, 0, &Some, sizeof Some);
            break;
          }
          case 'a': {
            CFTypeRef Object = nullptr;
            OVObjectGetProp(H, Row.Id, 0, &Object, sizeof Object);
            // A kind without tabs answers an empty array, not null. The check is fatal because the
            // count below needs an array, and the caller releases it as with strings.
            ASSERT_NE(AsCFArray(Object), nullptr);
            EXPECT_EQ(CFArrayGetCount(AsCFArray(Object)), 0);
            CFRelease(Object);
            break;
          }
        }
      }
    }
  }
  // Text (1006): a text view's text, a control's value, a title, else empty.
  CtlGuiSetText(Made[gkText], prControlText, "text");
  CtlGuiSetText(Made[gkBox], prControlText, "Group");
  CtlGuiSetText(Made[gkButton], prControlText, "OK");
  CtlGuiSetText(Made[gkScroll], prControlText, "ignored");
  CtlGuiSetText(Made[gkProgress], prControlText, "ignored");
  EXPECT_EQ(CtlGuiText(Made[gkText], prControlText), "text");
  EXPECT_EQ(CtlGuiText(Made[gkBox], prControlText), "Group");
  // The title was written as prControlText and is read here as prButtonCaption: for boxes and
  // buttons the two ids reach the same string.
  EXPECT_EQ(CtlGuiText(Made[gkBox], prButtonCaption), "Group");
  EXPECT_EQ(CtlGuiText(Made[gkButton], prButtonCaption), "OK");
  // Neither kind has a text to hold, so the earlier write was dropped and the read gives an empty
  // string.
  EXPECT_EQ(CtlGuiText(Made[gkScroll], prControlText), "");
  EXPECT_EQ(CtlGuiText(Made[gkProgress], prControlText), "");
}

// --- the kinds at small frames ---------------------------------------------------------------

TEST_F(OVControlGuiTest, EveryKindAtASmallFrameGrowsToTheThemesMinimumAndDrawsThere) {
  // 14 px high frames, as interface files laid out for smaller controls
  // have them: each view is allocated at least the theme's minimum size
  // (from its frame's top-left corner) without a warning (the kit fails the
  // test on one), keeps its frame as the program's bounds, and draws inside
  // what it was given.
  const TCtlGuiKind Kinds[] = {gkButton, gkCheck, gkRadio, gkLabel, gkEdit, gkCombo, gkPopUp, gkBox, gkTab,
                               gkSlider, gkProgress, gkScroll, gkText, gkStepper, gkPath};
  // Room for every kind's minimum between the frames.
  const CGRect Bounds{{60, 60}, {600, 640}};
  // Resized before the window is shown, so the first layout already has room for the grown
  // controls.
  OVObjectSetProp(fWindow, prWindowBounds, 0, &Bounds, sizeof Bounds);
  std::vector<std::tuple<TCtlGuiKind, OVHandle, CGRect>> Placed;
  int I = 0;
  for (TCtlGuiKind Kind : Kinds) {
    // Three frames to a row, 190 apart across and 110 down. The box is number 7: column 1, row 2,
    // at 200, 230. With a height of 14, that leaves 96 pixels below a frame for a view to grow
    // into.
    const CGRect Frame{{double(10 + (I % 3) * 190), double(10 + (I / 3) * 110)}, {120, 14}};
    OVHandle H = Add(Kind, Frame);
    // Content is set so that there is something to see: the pixel check further down wants more
    // than ten pixels that differ from the background.
    if (Kind == gkButton || Kind == gkCheck || Kind == gkRadio || Kind == gkLabel) CtlGuiSetText(H, prControlText, "Wq");
    if (Kind == gkEdit || Kind == gkCombo) CtlGuiSetText(H, prControlText, "Wq");
    if (Kind == gkPopUp) {
      // The entry has to exist before it can be chosen, since an index past the last entry is
      // ignored.
      OVControlComboInsert(H, 0, CtlGuiString("Wq").get());
      CtlGuiSetInteger(H, prComboIndex, 0);
    }
    if (Kind == gkProgress) CtlGuiSetInteger(H, prProgressPosition, 60);
    if (Kind == gkPath) CtlGuiSetText(H, prPathControlPath, "/usr/share");
    Placed.emplace_back(Kind, H, Frame);
    ++I;
  }
  Show();
  GtkWidget* Top = GTK_WIDGET(OVWindowGetGtkWindow(fWindow));
  // Drawn once on screen first, as the user sees it.
  PaintAfter(Top, [&] { gtk_widget_queue_draw(Top); });
  // The content view as the screen shows it.
  GtkWidget* Content = Of(fRoot)->view();
  const TWidgetShot Shot(Content, Top);
  const int W = Shot.W, H = Shot.H;
  ASSERT_GT(W, 0);
  Shot.SaveIfAsked("KX_CONTROL_SHOT");
  // Coordinates outside the shot give a fixed colour instead of reaching beyond the image, so the
  // scans below may run over an edge.
  auto Pixel = [&](int X, int Y) { return X < 0 || Y < 0 || X >= W || Y >= H ? 0xFF000000u : Shot.Pixel(X, Y); };
  // Taken near the bottom right corner, which the frames leave bare: the last column's frames end
  // at 510 of 600, and the last row starts at 450 of 640. A control placed there would spoil every
  // comparison below.
  const uint32_t Background = Pixel(W - 2, H - 2);
  int Grown = 0;
  for (const auto& [Kind, Control, Frame] : Placed) {
    SCOPED_TRACE(CtlGuiKindNames[Kind]);
    GtkWidget* View = Of(Control)->view();
    GtkRequisition Minimum;
    gtk_widget_get_preferred_size(View, &Minimum, nullptr);
    GdkRectangle A{};
    // Moves the view's corner into the content view's coordinates, the ones that both the frames
    // and the shot use.
    gtk_widget_translate_coordinates(View, Content, 0, 0, &A.x, &A.y);
    A.width = gtk_widget_get_allocated_width(View);
    A.height = gtk_widget_get_allocated_height(View);
    EXPECT_EQ(A.x, int(Frame.origin.x));
    EXPECT_EQ(A.y, int(Frame.origin.y));
    // The larger of frame and minimum wins, separately for width and height. Should a theme ask
    // for 30 pixels of height, the view gets 30 instead of 14, while its width stays 120 unless
    // the minimum is wider.
    EXPECT_EQ(A.width, std::max(int(Frame.size.width), Minimum.width));
    EXPECT_EQ(A.height, std::max(int(Frame.size.height), Minimum.height));
    if (A.height > int(Frame.size.height)) ++Grown;
    // The property answers the frame the program gave, not the larger allocation, so a program
    // that reads bounds and writes them back does not make its controls grow.
    const CGRect Read = CtlGuiRect(Control, prControlBounds);
    EXPECT_TRUE(Read.origin.x == Frame.origin.x && Read.size.width == Frame.size.width &&
                Read.size.height == Frame.size.height)
        << "the bounds stay the frame";
    // Drawn inside what it was given, nothing around it: the pixels a few
    // rows below are the window's.
    int Inside = 0, Outside = 0;
    for (int Y = A.y; Y < A.y + A.height; ++Y)
      for (int X = A.x; X < A.x + A.width; ++X) Inside += Pixel(X, Y) != Background;
    // Scans one row, 4 pixels below the view's bottom edge and 2 pixels wider on both sides. A
    // view at y 10 that has grown to a height of 30 is checked at row 44.
    for (int X = A.x - 2; X < A.x + A.width + 2; ++X) Outside += Pixel(X, A.y + A.height + 4) != Background;
    EXPECT_GT(Inside, 10);
    EXPECT_EQ(Outside, 0);
  }
  // The theme's button, check box, edit, combo, tabs and scroll bars need
  // more than 14 px.
  EXPECT_GE(Grown, 6);
}

TEST_F(OVControlGuiTest, AnEditInARowAsHighAsItsTextAndBorderIsDrawnAtItsFrame) {
  // Parameter rows of the tool windows, 24 pixels apart, give their edits
  // 21 pixels: an edit there is drawn exactly at its frame (the theme's
  // padding and minimum height would draw it over the next row), its text
  // whole inside it.
  const CGRect Bounds{{60, 60}, {300, 200}};
  OVObjectSetProp(fWindow, prWindowBounds, 0, &Bounds, sizeof Bounds);
  std::vector<std::pair<OVHandle, CGRect>> Rows;
  for (int Row = 0; Row < 3; ++Row) {
    // Rows start at 10, 34 and 58. The first edit ends at 31, which leaves 3 pixels before the
    // next, so an edit that grew by more than that would cover its neighbour.
    const CGRect Frame{{10, double(10 + Row * 24)}, {200, 21}};
    OVHandle Edit = Add(gkEdit, Frame);
    CtlGuiSetText(Edit, prControlText, "Wq 0.125");
    Rows.emplace_back(Edit, Frame);
  }
  Show();
  PumpUntilIdle();
  for (const auto& [Edit, Frame] : Rows) {
    GtkWidget* View = Of(Edit)->view();
    // An exact match, where the small-frame test accepts growth up to the minimum.
    EXPECT_EQ(gtk_widget_get_allocated_height(View), int(Frame.size.height));
    EXPECT_EQ(gtk_widget_get_allocated_width(View), int(Frame.size.width));
    GtkRequisition Minimum;
    gtk_widget_get_preferred_size(View, &Minimum, nullptr);
    // This is what makes the exact height possible: a view is never allocated less than its
    // minimum, so a minimum above 21 would push the edit past its frame.
    EXPECT_LE(Minimum.height, int(Frame.size.height)) << "the text and border need no more than the row";
    int X = 0, Y = 0;
    gtk_widget_translate_coordinates(View, Of(fRoot)->view(), 0, 0, &X, &Y);
    EXPECT_EQ(Y, int(Frame.origin.y));
  }
}

// --- parents and geometry ----------------------------------------------------------------------

TEST_F(OVControlGuiTest, AScrollViewOrBoxIsTheParentOfWhatItsContentHolds) {
  OVHandle Scroll = Add(gkScroll, CGRect{{10, 10}, {200, 150}});
  OVHandle Box = Add(gkBox, CGRect{{220, 10}, {200, 150}});
  // Starts under the root, so the steps below move a control that already has a parent.
  OVHandle Button = Add(gkButton, CGRect{{30, 40}, {80, 24}});
  Show();
  // Into the scroll view: the button lands in the document, keeping its
  // top-left position numbers.
  OVControlSetParent(Button, Scroll, nullptr);
  OVHandle Parent = nullptr;
  OVObjectGetProp(Button, prControlParent, 0, &Parent, sizeof Parent);
  // Compares handles by address: the property has to answer the very handle the test holds, not a
  // second handle for the same view.
  EXPECT_EQ(Parent, Scroll);
  // Bounds are relative to the parent. The numbers stay the same after the move, so the button's
  // place in the window changes.
  EXPECT_TRUE(CtlGuiSameRect(CtlGuiRect(Button), CGRect{{30, 40}, {80, 24}}));
  // The document view the program draws into is owner-drawn; the button
  // lies above it, and it too has the scroll view as its parent.
  OVHandle Document = OVControlCreateFromScrollContent(Scroll);
  ASSERT_NE(Document, nullptr);
  // Made without Add, so it has to be listed here to be disposed of.
  fControls.push_back(Document);
  EXPECT_EQ(CtlGuiInteger(Document, prControlOwnerDrawn), 1);
  OVObjectGetProp(Document, prControlParent, 0, &Parent, sizeof Parent);
  EXPECT_EQ(Parent, Scroll);
  // The two notions of parent differ here: the property names the scroll view, while the GTK
  // parent is the document view inside it.
  EXPECT_EQ(gtk_widget_get_parent(Of(Button)->view()), Of(Scroll)->documentView());
  // Into the box: its content view holds it; the box is the parent.
  OVControlSetParent(Button, Box, nullptr);
  OVObjectGetProp(Button, prControlParent, 0, &Parent, sizeof Parent);
  EXPECT_EQ(Parent, Box);
  OVHandle Content = OVControlCreateFromBoxContent(Box);
  ASSERT_NE(Content, nullptr);
  fControls.push_back(Content);
  EXPECT_EQ(gtk_widget_get_parent(Of(Button)->view()), Of(Content)->view());
  EXPECT_TRUE(CtlGuiSameRect(CtlGuiRect(Button), CGRect{{30, 40}, {80, 24}}));
  // Laid out (at the next frame) where the box's content starts.
  int X = 0, Y = 0;
  // The allocation follows at a later layout, so this waits instead of reading at once. X and Y
  // are captured by reference, which lets the failure message show the last position seen.
  EXPECT_TRUE(PumpUntil([&] {
    gtk_widget_translate_coordinates(Of(Button)->view(), Of(Content)->view(), 0, 0, &X, &Y);
    return X == 30 && Y == 40;
  })) << X << ", " << Y;
  // Back to the root: same numbers, now in the content view.
  OVObjectSetProp(Button, prControlParent, 0, &fRoot, sizeof fRoot);
  OVObjectGetProp(Button, prControlParent, 0, &Parent, sizeof Parent);
  // This move went through the property instead of OVControlSetParent, and both ways have to give
  // the same result.
  EXPECT_EQ(Parent, fRoot);
  EXPECT_TRUE(CtlGuiSameRect(CtlGuiRect(Button), CGRect{{30, 40}, {80, 24}}));
}

TEST_F(OVControlGuiTest, CyclesAndTheRootAreRefusedAsParents) {
  OVHandle Outer = Add(gkBox, CGRect{{10, 10}, {300, 200}});
  // Outer now holds Inner, so moving Outer into Inner would close a loop.
  OVHandle Inner = Add(gkBox, CGRect{{10, 10}, {200, 150}}, Outer);
  OVHandle Parent = nullptr;
  // A box into its own content, or into a box it holds: refused.
  OVControlSetParent(Outer, Inner, nullptr);
  OVControlSetParent(Outer, Outer, nullptr);
  OVObjectGetProp(Outer, prControlParent, 0, &Parent, sizeof Parent);
  // Both refused moves leave the old parent in place; the control is not detached by the attempt.
  EXPECT_EQ(Parent, fRoot);
  OVObjectGetProp(Inner, prControlParent, 0, &Parent, sizeof Parent);
  EXPECT_EQ(Parent, Outer);
  // The root stays where it is, and anchors written to it change nothing.
  OVControlSetParent(fRoot, Outer, nullptr);
  OVObjectGetProp(fRoot, prControlParent, 0, &Parent, sizeof Parent);
  // For the root the property answers null, although its widget does have a GTK parent, as the
  // last check of this test shows.
  EXPECT_EQ(Parent, nullptr);
  // Read first, so the test does not depend on which anchors a root has by default.
  const int64_t Before = CtlGuiInteger(fRoot, prControlAnchors);
  CtlGuiSetInteger(fRoot, prControlAnchors, OVAnchorRight);
  EXPECT_EQ(CtlGuiInteger(fRoot, prControlAnchors), Before);
  // Taking the root out of its window is refused as well: its widget must still have a GTK parent
  // afterwards.
  OVControlRemoveFromWindow(fRoot);
  EXPECT_NE(gtk_widget_get_parent(Of(fRoot)->view()), nullptr);
}

TEST_F(OVControlGuiTest, AnchorsGoToTheContainerAndFollowAResize) {
  OVHandle Edit = Add(gkEdit, CGRect{{10, 10}, {100, 20}});
  Show();
  // The frame and the anchors given in the window as it is now.
  CtlGuiSetRect(Edit, CGRect{{10, 10}, {100, 20}});
  CtlGuiSetInteger(Edit, prControlAnchors, OVAnchorLeft | OVAnchorRight);
  EXPECT_EQ(CtlGuiInteger(Edit, prControlAnchors), OVAnchorLeft | OVAnchorRight);
  // The mask is kept by the container for its child, so it is asked of the root's view with the
  // edit's view as the key.
  EXPECT_EQ(OVFrameViewGetChildMask(Of(fRoot)->view(), Of(Edit)->view()), 2u + 8 + 32);
  const CGRect Root = CtlGuiRect(fRoot);
  const CGRect Before = CtlGuiRect(Edit);
  EXPECT_EQ(Before.size.width, 100);
  // The root gets 50 wider with its height unchanged. Held at both sides, the edit keeps its left
  // edge at 10 and takes up the whole difference: 100 becomes 150.
  OVFrameViewSetSize(Of(fRoot)->view(), CGSize{Root.size.width + 50, Root.size.height});
  const CGRect After = CtlGuiRect(Edit);
  EXPECT_EQ(After.size.width, 150);
  EXPECT_EQ(After.origin.x, 10);
}

TEST_F(OVControlGuiTest, NegativeSizesAreClampedAndNegativePositionsKept) {
  OVHandle Label = Add(gkLabel, CGRect{{10, 10}, {100, 20}});
  // Width and height are both negative and become 0, while the position of -30, -5 is kept as
  // written.
  CtlGuiSetRect(Label, CGRect{{-30, -5}, {-10, -200}});
  EXPECT_TRUE(CtlGuiSameRect(CtlGuiRect(Label), CGRect{{-30, -5}, {0, 0}}));
  // Before it has a parent too.
  OVHandle Loose = OVControlCreateButton(0, CGRect{{5, 6}, {-1, 30}});
  ASSERT_NE(Loose, nullptr);
  fControls.push_back(Loose);
  // Each dimension is clamped by itself: the width of -1 becomes 0 and the height stays 30. The
  // bounds can be read although this button never gets a parent.
  EXPECT_TRUE(CtlGuiSameRect(CtlGuiRect(Loose), CGRect{{5, 6}, {0, 30}}));
  // Showing the window last puts the label with its zero size and negative position through a real
  // layout.
  Show();
}

TEST_F(OVControlGuiTest, ASliderAtARealValueReadsItTruncated) {
  OVHandle Slider = Add(gkSlider, CGRect{{10, 10}, {200, 20}});
  CtlGuiSetInteger(Slider, prSliderMax, 10);
  Show();
  // The user drags it to 2.7.
  gtk_range_set_value(GTK_RANGE(Of(Slider)->view()), 2.7);
  // The value was set on the GTK range itself, past the property, which deals in whole numbers. It
  // is cut off, not rounded: 2.7 reads as 2 and, below, 9.999 as 9, where rounding would give 3
  // and 10.
  EXPECT_EQ(CtlGuiInteger(Slider, prSliderPosition), 2);
  EXPECT_EQ(CtlGuiInteger(Slider, prControlIntValue), 2);
  gtk_range_set_value(GTK_RANGE(Of(Slider)->view()), 9.999);
  EXPECT_EQ(CtlGuiInteger(Slider, prSliderPosition), 9);
  // Tick marks spread over the range.
  CtlGuiSetInteger(Slider, prSliderTickCount, 11);
  EXPECT_EQ(CtlGuiInteger(Slider, prSliderTickCount), 11);
  PumpUntilIdle();
  // A tick for each of 400 steps keeps the slider in its frame.
  CtlGuiSetInteger(Slider, prSliderMax, 400);
  CtlGuiSetInteger(Slider, prSliderTickCount, 401);
  EXPECT_EQ(CtlGuiInteger(Slider, prSliderTickCount), 401);
  PumpUntilIdle();
  // A view is widened when its minimum exceeds its frame, so a width of exactly 200 shows that the
  // 401 ticks did not raise the minimum above it.
  EXPECT_EQ(gtk_widget_get_allocated_width(Of(Slider)->view()), 200);
}

// --- the scroll range ---------------------------------------------------------------------------

TEST_F(OVControlGuiTest, ADocumentThatFitsOnceBothBarsAreGoneLosesBoth) {
  OVHandle Scroll = Add(gkScroll, CGRect{{10, 10}, {240, 180}});
  Show();
  GtkScrolledWindow* Scrolled = Of(Scroll)->scrolledWindow();
  GtkWidget* HBar = gtk_scrolled_window_get_hscrollbar(Scrolled);
  GtkWidget* VBar = gtk_scrolled_window_get_vscrollbar(Scrolled);
  // Both flags have to hold: a bar can count as visible while its scrolled window withholds it
  // through the child-visible flag.
  auto BarShown = [](GtkWidget* Bar) { return gtk_widget_get_visible(Bar) && gtk_widget_get_child_visible(Bar); };
  // Drops whatever was recorded while the window came up, so the counts below start from zero.
  fRecorder.Events.clear();
  CtlGuiSetInteger(Scroll, prScrollWidth, 1000);
  // One event for one change of the range, sent during the write itself, as nothing is pumped in
  // between.
  EXPECT_EQ(fRecorder.Count(Scroll, evScrolled), 1u);
  CtlGuiSetInteger(Scroll, prScrollHeight, 1000);
  EXPECT_EQ(fRecorder.Count(Scroll, evScrolled), 2u);
  PumpUntilIdle();
  EXPECT_TRUE(BarShown(HBar));
  EXPECT_TRUE(BarShown(VBar));
  EXPECT_EQ(CtlGuiInteger(Scroll, prScrollWidth), 1000);
  EXPECT_EQ(CtlGuiInteger(Scroll, prScrollHeight), 1000);
  // Scrolled down a little: the same top part stays in view after a change.
  CtlGuiSetInteger(Scroll, prScrollY, 120);
  EXPECT_EQ(CtlGuiInteger(Scroll, prScrollY), 120);
  CtlGuiSetInteger(Scroll, prScrollHeight, 900);
  // 120 is still a valid offset in a document 900 high, so shrinking from 1000 must not move the
  // view.
  EXPECT_EQ(CtlGuiInteger(Scroll, prScrollY), 120);
  // The clip with both bars, plus one bar's width each way: exactly the
  // whole area once the bars are gone.
  const CGRect Clip = CtlGuiRect(Scroll, prScrollClipFrame);
  const int Bar = gtk_widget_get_allocated_width(VBar);
  ASSERT_GT(Bar, 0);
  fRecorder.Events.clear();
  // Say the clip is 225 by 165 and a bar takes 15: the document becomes 240 by 180. It is larger
  // than the clip both ways, yet fits the area without bars. Each bar would then be needed merely
  // because the other one takes up room, so the fit has to be judged with both gone.
  CtlGuiSetInteger(Scroll, prScrollWidth, int64_t(Clip.size.width) + Bar);
  CtlGuiSetInteger(Scroll, prScrollHeight, int64_t(Clip.size.height) + Bar);
  EXPECT_EQ(fRecorder.Count(Scroll, evScrolled), 2u);
  PumpUntilIdle();
  EXPECT_FALSE(BarShown(HBar));
  EXPECT_FALSE(BarShown(VBar));
  // Nothing is left to scroll, so the offset falls back from 120 to 0. The count that follows is
  // still 2: the reset adds no event beyond one for each of the two writes.
  EXPECT_EQ(CtlGuiInteger(Scroll, prScrollY), 0);
  EXPECT_EQ(fRecorder.Count(Scroll, evScrolled), 2u);
}

// --- bad input ------------------------------------------------------------------------------------

TEST_F(OVControlGuiTest, IndicesOutOfRangeAreIgnored) {
  OVHandle Combo = Add(gkPopUp, CGRect{{10, 10}, {150, 24}});
  OVHandle Tab = Add(gkTab, CGRect{{10, 50}, {300, 200}});
  OVControlComboInsert(Combo, 0, CtlGuiString("a").get());
  // With one entry in the list, position 5 is neither appended nor moved to the end, and -3 is not
  // taken as the front; both calls do nothing.
  OVControlComboInsert(Combo, 5, CtlGuiString("far").get());
  OVControlComboInsert(Combo, -3, CtlGuiString("negative").get());
  OVControlComboDelete(Combo, 7);
  EXPECT_EQ(OVComboViewGetCount(Of(Combo)->view()), 1);
  CtlGuiSetInteger(Combo, prComboIndex, 0);
  // An index past the end keeps the current choice instead of clearing it, so the read still gives
  // 0.
  CtlGuiSetInteger(Combo, prComboIndex, 4);
  EXPECT_EQ(CtlGuiInteger(Combo, prComboIndex), 0);
  // Four pixels, enough for the 2 by 2 image passed below.
  std::vector<uint32_t> Pixels(4, 0xFF0000FF);
  OVControlComboSetItemImage(Combo, 9, Pixels.data(), 2, 2, 16, 16);
  // A bad size is ignored even though the entry exists; the call after it, with the same entry and
  // a valid size, is the ordinary case.
  OVControlComboSetItemImage(Combo, 0, Pixels.data(), -2, 2, 16, 16);
  OVControlComboSetItemImage(Combo, 0, Pixels.data(), 2, 2, 16, 16);
  // The first number picks the action: 0 inserts a tab, 1 renames one and 2 removes one. Of the
  // calls here this is the one that takes effect; the others name a tab that does not exist or an
  // action, 9, that is not defined.
  OVControlTabViewPerform(Tab, 0, 0, CtlGuiString("One").get(), nullptr);
  OVControlTabViewPerform(Tab, 0, 3, CtlGuiString("Far").get(), nullptr);
  OVControlTabViewPerform(Tab, 1, 1, CtlGuiString("Nothing").get(), nullptr);
  OVControlTabViewPerform(Tab, 2, -1, nullptr, nullptr);
  OVControlTabViewPerform(Tab, 9, 0, nullptr, nullptr);
  CtlGuiSetInteger(Tab, prTabIndex, 4);
  EXPECT_EQ(CtlGuiInteger(Tab, prTabIndex), 0);
  CFTypeRef Titles = nullptr;
  OVObjectGetProp(Tab, prTabTitles, 0, &Titles, sizeof Titles);
  ASSERT_NE(AsCFArray(Titles), nullptr);
  // A single title, still "One", shows that the bad insert, rename and removal changed nothing.
  ASSERT_EQ(CFArrayGetCount(AsCFArray(Titles)), 1);
  EXPECT_EQ(CFStringGetUTF8Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(AsCFArray(Titles), 0))), "One");
  CFRelease(Titles);
  Show();
}

TEST_F(OVControlGuiTest, AHundredThousandComboEntriesComeAndGo) {
  OVHandle Combo = Add(gkCombo, CGRect{{10, 10}, {150, 24}});
  Show();
  // Each entry goes in at the current count, which is the one position past the last entry that an
  // insert accepts, so this appends.
  for (int I = 0; I < 100000; ++I) OVControlComboInsert(Combo, I, CtlGuiString("entry " + std::to_string(I)).get());
  EXPECT_EQ(OVComboViewGetCount(Of(Combo)->view()), 100000);
  CtlGuiSetInteger(Combo, prComboIndex, 99999);
  EXPECT_EQ(CtlGuiInteger(Combo, prComboIndex), 99999);
  // A combo box shows the chosen entry as its text; none for -1.
  EXPECT_EQ(CtlGuiText(Combo, prControlText), "entry 99999");
  CtlGuiSetInteger(Combo, prComboIndex, -1);
  EXPECT_EQ(CtlGuiInteger(Combo, prComboIndex), -1);
  // For a deletion -1 means every entry, unlike other positions out of range, which are ignored.
  OVControlComboDelete(Combo, -1);
  EXPECT_EQ(OVComboViewGetCount(Of(Combo)->view()), 0);
  // Inserting, choosing and clearing from the program sends no event at all, so a handler hears
  // nothing about changes the program made itself.
  EXPECT_TRUE(fRecorder.Events.empty());
}

}  // namespace

namespace {

// --- fonts, sizes, tips ---------------------------------------------------------------------------

OVFontData CtlGuiFont(OVHandle H, std::string& Name) {
  OVFontData Font{};
  OVObjectGetProp(H, prControlFont, 0, &Font, sizeof Font);
  Name = CFStringGetUTF8Text(Font.name);
  // The record is returned with a name pointer whose reference is given up here. Callers must use
  // the text in Name and not touch the pointer.
  if (Font.name != nullptr) CFRelease(Font.name);
  return Font;
}

TEST_F(OVControlGuiTest, FontsAndControlSizesGoToTheView) {
  OVHandle Button = Add(gkButton, CGRect{{10, 10}, {120, 30}});
  OVHandle Text = Add(gkText, CGRect{{10, 50}, {200, 100}});
  OVHandle Box = Add(gkBox, CGRect{{220, 50}, {100, 100}});
  CtlGuiSetText(Button, prButtonCaption, "Font");
  Show();
  std::string Name;
  const OVFontData Regular = CtlGuiFont(Button, Name);
  EXPECT_EQ(Regular.size, 10);  // the kit's system font
  EXPECT_EQ(Regular.bold, 0);
  EXPECT_FALSE(Name.empty());
  // A control takes the system font of the size written; the name is unused.
  CFStringHolder Serif = CtlGuiString("DejaVu Serif");
  // Asks for a named font at size 14 with a last number of 2, which comes back as bold. The same
  // record is written to the button and then to the text view, and they treat the name
  // differently.
  OVFontData Big{Serif.get(), 14, 0, 2};
  OVObjectSetProp(Button, prControlFont, 0, &Big, sizeof Big);
  OVFontData Read = CtlGuiFont(Button, Name);
  EXPECT_EQ(Read.size, 14);
  EXPECT_EQ(Read.bold, 2);
  EXPECT_NE(Name, "DejaVu Serif");
  // A text view takes the named font.
  OVObjectSetProp(Text, prControlFont, 0, &Big, sizeof Big);
  Read = CtlGuiFont(Text, Name);
  EXPECT_EQ(Name, "DejaVu Serif");
  EXPECT_EQ(Read.size, 14);
  // Views without a font answer an empty record.
  Read = CtlGuiFont(Box, Name);
  EXPECT_EQ(Read.size, 0);
  EXPECT_EQ(Name, "");
  // Control sizes: small and mini fonts; 3 is ignored.
  CtlGuiSetInteger(Button, prControlSize, 1);
  EXPECT_EQ(CtlGuiInteger(Button, prControlSize), 1);
  // Writing a control size replaces the font set earlier: the button had 14 and now has less than
  // the regular 10.
  EXPECT_LT(CtlGuiFont(Button, Name).size, 10);
  CtlGuiSetInteger(Button, prControlSize, 3);
  // 3 is what kinds without a control size answer, as the box does below. Written to a button it
  // is ignored, and the size stays 1.
  EXPECT_EQ(CtlGuiInteger(Button, prControlSize), 1);
  CtlGuiSetInteger(Button, prControlSize, 0);
  // Size 0 brings back the regular 10, not the 14 that was written before.
  EXPECT_EQ(CtlGuiFont(Button, Name).size, 10);
  EXPECT_EQ(CtlGuiInteger(Box, prControlSize), 3);
  // The tool tip.
  CtlGuiSetText(Button, prControlHint, "Press me");
  EXPECT_EQ(CtlGuiText(Button, prControlHint), "Press me");
  CtlGuiSetText(Button, prControlHint, "");
  // An empty string takes the tip away.
  EXPECT_EQ(CtlGuiText(Button, prControlHint), "");
  PumpUntilIdle();
}

// A font name is one value of the stylesheet, whatever it holds: quotes,
// backslashes and line breaks neither end it nor add declarations.
TEST_F(OVControlGuiTest, AnyFontNameReachesTheTextViewAsItStands) {
  OVHandle Text = Add(gkText, CGRect{{10, 10}, {200, 100}});
  Show();
  // The first three names carry text that would change the style if it were pasted in unescaped: a
  // closing quote with a size of 30pt, a closing brace with a bold rule, and a line break. The
  // last is an ordinary name. They share one view, so each name also has to replace the one
  // before.
  for (const std::string& Family : {std::string("x\"; font-size: 30pt; font-family: \"y"),
                                    std::string("back\\slash } * { font-weight: bold"),
                                    std::string("two\nlines"), std::string("DejaVu Serif")}) {
    SCOPED_TRACE(Family);
    CFStringHolder Name = CtlGuiString(Family);
    OVFontData Font{Name.get(), 14, 0, 0};
    OVObjectSetProp(Text, prControlFont, 0, &Font, sizeof Font);
    std::string Read;
    const OVFontData Back = CtlGuiFont(Text, Read);
    EXPECT_EQ(Read, Family);
    // Still 14, and below still not bold: the 30pt and the bold inside the names stayed part of
    // the name.
    EXPECT_EQ(Back.size, 14);
    EXPECT_EQ(Back.bold, 0);
  }
}

TEST_F(OVControlGuiTest, PageAndClientRectanglesLieInsideTheirViews) {
  OVHandle Tab = Add(gkTab, CGRect{{10, 10}, {300, 200}});
  OVHandle Box = Add(gkBox, CGRect{{320, 10}, {150, 120}});
  OVControlTabViewPerform(Tab, 0, 0, CtlGuiString("One").get(), nullptr);
  // A page given by the program: its view becomes the page.
  OVHandle Page = OVControlCreateBox(CGRect{{0, 0}, {10, 10}});
  ASSERT_NE(Page, nullptr);
  fControls.push_back(Page);
  // Position 1 equals the number of tabs so far, so the page is appended. The rename that follows
  // changes the first title and leaves the second alone.
  OVControlTabViewPerform(Tab, 0, 1, CtlGuiString("Two").get(), Page);
  OVControlTabViewPerform(Tab, 1, 0, CtlGuiString("First").get(), nullptr);
  Show();
  // The page rectangle has no height until the notebook has been laid out, so the checks below
  // have to wait for it.
  ASSERT_TRUE(PumpUntil([&] { return CtlGuiRect(Tab, prTabPageRect).size.height > 0; }));
  const CGRect PageRect = CtlGuiRect(Tab, prTabPageRect);
  EXPECT_GE(PageRect.origin.y, 10);  // below the tabs
  // The rectangle is relative to the tab view, so the limits are its own size, 300 by 200, and not
  // its position in the window.
  EXPECT_LE(PageRect.origin.y + PageRect.size.height, 200);
  EXPECT_LE(PageRect.origin.x + PageRect.size.width, 300);
  const CGRect Client = CtlGuiRect(Box, prBoxClientRect);
  EXPECT_GT(Client.size.width, 100);
  EXPECT_LE(Client.origin.x + Client.size.width, 150);
  EXPECT_LE(Client.origin.y + Client.size.height, 120);
  CFTypeRef Titles = nullptr;
  OVObjectGetProp(Tab, prTabTitles, 0, &Titles, sizeof Titles);
  ASSERT_EQ(CFArrayGetCount(AsCFArray(Titles)), 2);
  EXPECT_EQ(CFStringGetUTF8Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(AsCFArray(Titles), 0))), "First");
  EXPECT_EQ(CFStringGetUTF8Text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(AsCFArray(Titles), 1))), "Two");
  CFRelease(Titles);
  OVHandle Parent = nullptr;
  OVObjectGetProp(Page, prControlParent, 0, &Parent, sizeof Parent);
  // The page's parent is the tab view, just as a box or scroll view is the parent of what its
  // content holds.
  EXPECT_EQ(Parent, Tab);
  OVControlTabViewPerform(Tab, 2, 0, nullptr, nullptr);
  // Removing the first tab leaves the program's own page as the one that remains.
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(Of(Tab)->view())), 1);
}

// --- drawing now, scroll bars ---------------------------------------------------------------------

int64_t CtlGuiCountPaints(OVHandle, void* Data, int64_t Id, void*) {
  // Data points to an int owned by the test. Other events are let through uncounted.
  if (Id == evControlPaint) ++*static_cast<int*>(Data);
  return 0;
}

TEST_F(OVControlGuiTest, UpdateDrawsWhatIsPendingNow) {
  OVHandle Owner = Add(gkOwner, CGRect{{10, 10}, {100, 80}});
  int Paints = 0;
  // Replaces the recorder that Add attached. Paints is gone when the test body ends, so the
  // handler must come off before anything is painted again; TearDown does that first.
  OVObjectSetEventHandler(Owner, &CtlGuiCountPaints, &Paints);
  Show();
  // The first paint comes from showing the window. Waiting for it means the counts below come from
  // the explicit updates.
  ASSERT_TRUE(PumpUntil([&] { return Paints > 0; }));
  const int Before = Paints;
  const CGRect Part{{5, 5}, {20, 10}};
  OVControlInvalidate(Owner, &Part);
  OVControlUpdate(Owner);
  // No event loop runs between the update and this check, so the paint has to happen inside
  // OVControlUpdate itself, and exactly once.
  EXPECT_EQ(Paints, Before + 1);
  // Nothing pending: nothing drawn.
  OVControlUpdate(Owner);
  EXPECT_EQ(Paints, Before + 1);
  OVControlInvalidate(Owner, nullptr);
  OVControlUpdate(Owner);
  // A null rectangle marks the whole view, which again costs one paint.
  EXPECT_EQ(Paints, Before + 2);
}

TEST_F(OVControlGuiTest, APointOnAScrollBarIsInTheScroller) {
  OVHandle Scroll = Add(gkScroll, CGRect{{10, 10}, {200, 150}});
  // A document 1000 high in a view of 150 needs the vertical bar.
  CtlGuiSetInteger(Scroll, prScrollHeight, 1000);
  Show();
  GtkWidget* VBar = gtk_scrolled_window_get_vscrollbar(Of(Scroll)->scrolledWindow());
  // GTK gives a widget a size of 1 by 1 until it is allocated, so a width above 1 means the bar
  // has really been laid out.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(VBar) > 1 && gtk_widget_get_child_visible(VBar); }));
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(VBar, Of(Scroll)->view(), 0, 0, &X, &Y);
  // X and Y are the bar's corner in the scroll view's coordinates, so this point lies 2 pixels
  // into the bar and 20 down. The next one, at 20, 20, is over the document.
  EXPECT_TRUE(OVControlScrollPointInScroller(Scroll, X + 2, Y + 20));
  EXPECT_FALSE(OVControlScrollPointInScroller(Scroll, 20, 20));
  // A button held on the bar: the framework tracks until it is let go.
  // The bar's own input window.
  GdkWindow* Input = nullptr;
  // The bar takes its input through a window of its own among these children. GTK stores the
  // owning widget as the window's user data, and that is how the loop recognizes it.
  GList* Children = gdk_window_get_children(gtk_widget_get_window(VBar));
  for (GList* W = Children; W != nullptr; W = W->next) {
    gpointer Owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(W->data), &Owner);
    if (Owner == VBar) Input = GDK_WINDOW(W->data);
  }
  // Frees the list alone; the windows in it still belong to GDK.
  g_list_free(Children);
  ASSERT_NE(Input, nullptr);
  // Moves the pointer to the spot before pressing there, in the order a real mouse would send the
  // events.
  PutMotionEvent(Input, 3, 60);
  PutButtonEvent(Input, GDK_BUTTON_PRESS, 1, 3, 60);
  PumpUntilIdle();
  EXPECT_TRUE(OVIsTracking());
  // The mask says that button 1 was down until this event, as GDK reports it for a release.
  // Tracking has to end with it, or the framework would go on believing that a drag is under way.
  PutButtonEvent(Input, GDK_BUTTON_RELEASE, 1, 3, 60, GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_FALSE(OVIsTracking());
}

}  // namespace
