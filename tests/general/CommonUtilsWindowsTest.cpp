/*
 * Feeds the window helpers fixed inputs (a backing scale, two monitor work areas, a temporary
 * bundle) and compares what they answer or do to forms with exact values. The guards install a
 * source in their constructor and put the former one back in their destructor, so a guard has to
 * stay in scope for as long as a test calls the helpers. The handle tests tie a control to a
 * module handle, and the stored placement tests run the same serializing call over a string map,
 * once writing and once reading.
 */
#include "general/windowing/CommonUtilsWindows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>

#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/Serializers.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/general/UtilsTestSupport.h"

// The window helpers against forms without a window (these tests run
// without a display): conversions at a given backing scale, the placement
// record, showing and hiding through a handle, the stored placement and
// the version texts.

namespace {

// --- backing scale --------------------------------------------------------------

double UtilsWindowsTestScale = 1;
// Ignores the control, so the tests can pass nullptr for it, and reads the variable at each call.
double UtilsWindowsTestScaleSource(TControl*) { return UtilsWindowsTestScale; }

// Installs a backing scale for the test; the class library's comes back.
class TScaleGuard {
public:
  // The source is swapped before the body sets the scale; the order does not matter, because the
  // variable is read only when a helper asks for the scale.
  explicit TScaleGuard(double Scale) : FFormer(SetBackingScaleSource(&UtilsWindowsTestScaleSource)) {
    UtilsWindowsTestScale = Scale;
  }
  // Puts back the source but not the scale: UtilsWindowsTestScale keeps its last value until the
  // next guard sets it, so a guard nested in another would change the outer one's scale for good.
  ~TScaleGuard() { SetBackingScaleSource(FFormer); }
  // A copy would put the former source back a second time, and the first time while the other
  // guard is still in use.
  TScaleGuard(const TScaleGuard&) = delete;
  TScaleGuard& operator=(const TScaleGuard&) = delete;

private:
  TBackingScaleSource FFormer;
};

TEST(CommonUtilsWindows, BackingPixelConversionsRoundAsSpecified) {
  struct TCase {
    double Scale;
    // Both results start from Value; From is not the way back from To.
    int32_t Value, To, From;
  };
  // To: the product in single precision, ties to even. From: the quotient's
  // ceiling.
  const TCase Cases[] = {
      {1.5, 3, 4, 2},   // 4.5 -> 4; 3 / 1.5 = 2
      {1.5, 5, 8, 4},   // 7.5 -> 8; ceil(3.33)
      {1.5, 1, 2, 1},   // 1.5 -> 2
      {1.5, -3, -4, -2},
      {2, 3, 6, 2},     // ceil(1.5)
      {2, -3, -6, -1},  // ceil(-1.5)
      {1, 7, 7, 7},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "scale " << C.Scale << " value " << C.Value);
    // Made anew for each row, so the former source is back before the next scale is installed.
    TScaleGuard Scale(C.Scale);
    EXPECT_EQ(ToBackingPixels(nullptr, C.Value), C.To);
    EXPECT_EQ(FromBackingPixels(nullptr, C.Value), C.From);
    // No rounding in the floating-point variant: 1.5 x 3 stays 4.5.
    EXPECT_DOUBLE_EQ(ToBackingPixelsFloat(nullptr, C.Value), C.Value * C.Scale);
  }
}

TEST(CommonUtilsWindows, PointsAndRectanglesConvertEachCoordinate) {
  TScaleGuard Scale(2);
  EXPECT_EQ(PointToBackingPixels(nullptr, Point(3, -4)), Point(6, -8));
  EXPECT_EQ(RectToBackingPixels(nullptr, Rect(1, 2, 3, 4)), Rect(2, 4, 6, 8));
  // The ceiling goes towards positive infinity on both sides of zero: 1.5 becomes 2, but -1.5
  // becomes -1.
  EXPECT_EQ(PointFromBackingPixels(nullptr, Point(3, -3)), Point(2, -1));
  // The corners are converted, not the size: 0.5, 1, 1.5 and 2.5 round up to 1, 1, 2 and 3, so a 2
  // x 3 rectangle becomes 1 x 2.
  EXPECT_EQ(RectFromBackingPixels(nullptr, Rect(1, 2, 3, 5)), Rect(1, 1, 2, 3));
}

TEST(CommonUtilsWindows, BackPointsUseTheReciprocalInSinglePrecision) {
  // 1/3 as a single is 0.3333333432...: 3 x that is just above 1, so its
  // ceiling is 2, where the quotient 3 / 3 gives 1.
  TScaleGuard Scale(3);
  EXPECT_EQ(FromBackingPixels(nullptr, 3), 1);
  EXPECT_EQ(PointFromBackingPixels(nullptr, Point(3, 6)), Point(2, 3));
  // The same excess lifts 6 to 3 and 9 to 4, while 0 stays 0.
  EXPECT_EQ(RectFromBackingPixels(nullptr, Rect(3, 0, 6, 9)), Rect(2, 0, 3, 4));
}

TEST(CommonUtilsWindows, BackingDpiAndBitmapFollowTheScale) {
  {
    TScaleGuard Scale(2);
    // The base is 96 dots per inch: 96 x 2 = 192, and 96 x 1.5 = 144 below.
    EXPECT_EQ(GetBackingDpi(nullptr), 192);
    std::unique_ptr<TBitmap> Bitmap = CreateBackingBitmap(nullptr);
    // The bitmap carries the scale from the start but has no size yet; that is left to the caller.
    EXPECT_EQ(Bitmap->GetScaleFactor(), 2);
    EXPECT_TRUE(Bitmap->GetEmpty());
  }
  TScaleGuard Scale(1.5);
  EXPECT_EQ(GetBackingDpi(nullptr), 144);
}

TEST(CommonUtilsWindows, DesignTimeScalingIsAnIdentity) {
  TForm Form(nullptr);
  const TRect R = Rect(-5, 10, 300, 2000);
  EXPECT_EQ(ScaleDpiRect(&Form, R), R);
  EXPECT_EQ(UnscaleDpiRect(&Form, R), R);
  // Compares addresses: the form passed in is the one handed back.
  EXPECT_EQ(ScaleFormDpi(&Form), &Form);
}

// --- placement record ----------------------------------------------------------------

TWindowPlacement UtilsWindowsPattern(uint32_t Length) {
  TWindowPlacement P;
  // The filler makes a field that a getter leaves unwritten show up, and lets a refused record be
  // compared byte for byte. The cast to void* keeps compilers from warning about memset on a class
  // type.
  std::memset(static_cast<void*>(&P), 0x5A, sizeof P);
  // Has to follow the memset, which would overwrite it.
  P.length = Length;
  return P;
}

TEST(CommonUtilsWindows, APlacementOfAnotherLengthIsRefusedAndLeftAlone) {
  TForm Form(nullptr);
  Form.SetBounds(10, 20, 300, 200);
  // The accepted length is 44: three 32-bit words, two points of 8 bytes and a rectangle of 16.
  // The values tried are nothing, one word too few and one byte too many.
  for (uint32_t Length : {0u, 40u, 45u}) {
    SCOPED_TRACE(Length);
    TWindowPlacement P = UtilsWindowsPattern(Length);
    const TWindowPlacement Before = P;
    EXPECT_EQ(GetControlPlacement(&Form, P), BOOL_FALSE);
    EXPECT_EQ(std::memcmp(&P, &Before, sizeof P), 0);
    EXPECT_EQ(GetWindowPlacement(nullptr, P), BOOL_FALSE);
    EXPECT_EQ(SetControlPlacement(&Form, P), BOOL_FALSE);
    // The pattern's rectangle was not applied: 10 + 300 = 310 and 20 + 200 = 220 still hold.
    EXPECT_EQ(Form.GetBoundsRect(), Rect(10, 20, 310, 220));
  }
  // The length is right this time, so the refusal can only come from the handle.
  TWindowPlacement P = UtilsWindowsPattern(44);
  EXPECT_EQ(GetWindowPlacement(nullptr, P), BOOL_FALSE) << "a handle without a control";
}

TEST(CommonUtilsWindows, PlacementReportsBoundsAndShowCommand) {
  TForm Form(nullptr);
  Form.SetBounds(10, 20, 300, 200);
  struct TCase {
    bool Visible;
    TWindowState State;
    uint32_t ShowCmd;
  };
  // Visibility goes before state: the last form is maximized as well, yet reports 0 because it is
  // hidden.
  const TCase Cases[] = {{true, wsNormal, 1}, {true, wsMinimized, 2}, {true, wsMaximized, 3}, {false, wsMaximized, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.ShowCmd);
    Form.SetVisible(C.Visible);
    Form.SetWindowState(C.State);
    // Filled again for each row, so the zero flags and the command must come from this call and
    // not from the one before.
    TWindowPlacement P = UtilsWindowsPattern(44);
    ASSERT_EQ(GetControlPlacement(&Form, P), BOOL_TRUE);
    EXPECT_EQ(P.flags, 0u);
    EXPECT_EQ(P.showCmd, C.ShowCmd);
    EXPECT_EQ(P.rcNormalPosition, Rect(10, 20, 310, 220));
    // The minimized and maximized positions carry no values of their own; both repeat the top left
    // corner of the bounds.
    EXPECT_EQ(P.ptMinPosition, Point(10, 20));
    EXPECT_EQ(P.ptMaxPosition, Point(10, 20));
  }
}

TEST(CommonUtilsWindows, AChildsPlacementIsOnTheScreenAndComesBack) {
  TForm Form(nullptr);
  Form.SetBounds(100, 50, 400, 300);
  // The owner is given here and the parent in the next call; it is the parent that the child's
  // coordinates are relative to.
  auto* Child = new TWinControl(&Form);
  Child->SetParent(&Form);
  Child->SetBounds(10, 20, 30, 40);
  // Asked of the form rather than written as 100, 50, so the test holds wherever the client area
  // begins inside the form.
  const TPoint Origin = Form.GetClientOrigin();
  TWindowPlacement P = UtilsWindowsPattern(44);
  ASSERT_EQ(GetControlPlacement(Child, P), BOOL_TRUE);
  EXPECT_EQ(P.rcNormalPosition, Rect(Origin.X + 10, Origin.Y + 20, Origin.X + 40, Origin.Y + 60));
  // The way back subtracts the origin again, leaving 1, 2, 51, 72 relative to the parent.
  P.rcNormalPosition = Rect(Origin.X + 1, Origin.Y + 2, Origin.X + 51, Origin.Y + 72);
  // Command 0 hides the control, but the rectangle is applied all the same.
  P.showCmd = 0;
  ASSERT_EQ(SetControlPlacement(Child, P), BOOL_TRUE);
  EXPECT_EQ(Child->GetBoundsRect(), Rect(1, 2, 51, 72));
  EXPECT_FALSE(Child->GetVisible());
}

TEST(CommonUtilsWindows, SettingAPlacementSetsBoundsVisibilityAndState) {
  TForm Form(nullptr);
  Form.SetVisible(false);
  TWindowPlacement P = UtilsWindowsPattern(44);
  P.rcNormalPosition = Rect(5, 6, 105, 206);
  // One command does two things here: 3 makes the hidden form visible and maximizes it, while the
  // bounds are still those of the record.
  P.showCmd = 3;
  ASSERT_EQ(SetControlPlacement(&Form, P), BOOL_TRUE);
  EXPECT_EQ(Form.GetBoundsRect(), Rect(5, 6, 105, 206));
  EXPECT_TRUE(Form.GetVisible());
  EXPECT_EQ(Form.GetWindowState(), wsMaximized);
  P.showCmd = 2;
  SetControlPlacement(&Form, P);
  EXPECT_EQ(Form.GetWindowState(), wsMinimized);
  // 5 is neither 2 nor 3, so it takes the form out of its minimized state to wsNormal.
  P.showCmd = 5;
  SetControlPlacement(&Form, P);
  EXPECT_EQ(Form.GetWindowState(), wsNormal);
}

// --- showing through a handle ---------------------------------------------------------

// A framework handle (a module: handles work without a display) whose
// reference is Control, as a view's is once its control is attached.
class THandleFor {
public:
  explicit THandleFor(TControl* Control) {
    const CFStringHolder Path(MakeCFString("/"));
    FHandle = OVModuleCreate(Path.get());
    ObjectSetObjectProp(FHandle, prReference, Control);
  }
  ~THandleFor() {
    // Cleared before the dispose, so nothing that runs during it can reach the control through the
    // handle.
    ObjectSetObjectProp(FHandle, prReference, nullptr);
    OVObjectDispose(FHandle);
  }
  THandleFor(const THandleFor&) = delete;
  THandleFor& operator=(const THandleFor&) = delete;
  OVHandle Get() const { return FHandle; }

private:
  OVHandle FHandle;
};

TEST(CommonUtilsWindows, ShowWindowShowsAndHidesTheForm) {
  TForm Form(nullptr);
  Form.SetVisible(false);
  // Declared after the form and so destroyed before it: the handle never refers to a form that is
  // gone.
  const THandleFor Handle(&Form);
  // The answer is BOOL_TRUE although the form was hidden, so it does not report the earlier
  // visibility as the Win32 function does.
  EXPECT_EQ(ShowWindow(Handle.Get(), 5), BOOL_TRUE);
  EXPECT_TRUE(Form.GetVisible());
  EXPECT_EQ(ShowWindow(Handle.Get(), 0), BOOL_TRUE);
  EXPECT_FALSE(Form.GetVisible());
  ShowWindow(Handle.Get(), -1);
  EXPECT_TRUE(Form.GetVisible()) << "a negative command shows";
}

TEST(CommonUtilsWindows, SetWindowPosShowsWithoutActivatingAndHides) {
  TForm Active(nullptr);
  TForm Form(nullptr);
  Form.SetVisible(false);
  // Gives the screen an active form first; without one, the check that showing leaves the
  // activation alone would prove little.
  if (Screen != nullptr) Screen->FormActivated(&Active);
  // The flags 0x53 are 0x40 (show) + 0x10 (no activation) + 0x02 (no move) + 0x01 (no size).
  const THandleFor Handle(&Form);
  // Show, no activation, no move, no size.
  EXPECT_EQ(SetWindowPos(Handle.Get(), nullptr, 0, 0, 0, 0, 0x53), BOOL_TRUE);
  EXPECT_TRUE(Form.GetVisible());
  EXPECT_FALSE(Form.GetActive());
  if (Screen != nullptr) {
    EXPECT_EQ(Screen->GetActiveForm(), &Active);
    // Active is a local, so the screen has to let go of it before the test ends.
    Screen->FormDeactivated(&Active);
  }
  EXPECT_EQ(SetWindowPos(Handle.Get(), nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE), BOOL_TRUE);
  EXPECT_FALSE(Form.GetVisible());
}

TEST(CommonUtilsWindows, ShowWindowOfAControlThatIsNoFormIsAnInvalidCast) {
  TWinControl Control(nullptr);
  const THandleFor Handle(&Control);
  EXPECT_THROW(ShowWindow(Handle.Get(), 5), EInvalidCast);
  // A null handle leads to no control, and ends in the same exception as a control of the wrong
  // class.
  EXPECT_THROW(ShowWindow(nullptr, 5), EInvalidCast);
  EXPECT_THROW(SetWindowPos(Handle.Get(), nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW), EInvalidCast);
}

// --- stored placement ---------------------------------------------------------------------

// Settings in memory: a reader or a writer over one map of texts.
class TUtilsWindowsStore : public TSettingSerializer {
public:
  // The map is held by reference: it must outlive the store, and a reader made later sees what a
  // writer put in.
  TUtilsWindowsStore(std::map<std::string, std::string>& Values, bool Writing) : FValues(Values), FWriting(Writing) {}
  // The direction is decided here, which lets one serializing routine both save and load. A writer
  // ignores Default and a reader ignores Value; a missing key gives Default and is not added to
  // the map.
  std::string SerializeString(const std::string& Name, const std::string& Value, const std::string& Default) override {
    if (FWriting) return FValues[Name] = Value;
    auto It = FValues.find(Name);
    return It == FValues.end() ? Default : It->second;
  }

private:
  std::map<std::string, std::string>& FValues;
  bool FWriting;
};

// Two areas side by side that meet at x = 1280.
std::vector<TRect> UtilsWindowsTestWorkAreas() { return {Rect(0, 0, 1280, 1000), Rect(1280, 0, 2560, 1000)}; }

class TWorkAreaGuard {
public:
  TWorkAreaGuard() : FFormer(SetWorkAreaSource(&UtilsWindowsTestWorkAreas)) {}
  ~TWorkAreaGuard() { SetWorkAreaSource(FFormer); }
  TWorkAreaGuard(const TWorkAreaGuard&) = delete;
  TWorkAreaGuard& operator=(const TWorkAreaGuard&) = delete;

private:
  TWorkAreaSource FFormer;
};

TEST(CommonUtilsWindows, AStoredPlacementRoundTripsUnderTheFormsName) {
  const TWorkAreaGuard Monitors;
  std::map<std::string, std::string> Values;
  TForm Saved(nullptr);
  Saved.SetName("Editor");
  // Lies wholly on the second monitor (1300 + 500 = 1800, below 2560), so loading has nothing to
  // fit and the bounds must come back exactly.
  Saved.SetBounds(1300, 40, 500, 400);
  Saved.SetWindowState(wsMaximized);
  {
    TUtilsWindowsStore Writer(Values, true);
    SerializeWindowPlacement(&Writer, &Saved);
  }
  EXPECT_EQ(Values["Editor_Left"], "1300");
  EXPECT_EQ(Values["Editor_Top"], "40");
  EXPECT_EQ(Values["Editor_Width"], "500");
  EXPECT_EQ(Values["Editor_Height"], "400");
  EXPECT_EQ(Values["Editor_Maximized"], "1");
  EXPECT_EQ(Values["Editor_StoredDpi"], "96");

  TForm Loaded(nullptr);
  // The keys start with the form's name, so the second form finds the values only under the same
  // name.
  Loaded.SetName("Editor");
  TUtilsWindowsStore Reader(Values, false);
  SerializeWindowPlacement(&Reader, &Loaded);
  EXPECT_EQ(Loaded.GetBoundsRect(), Rect(1300, 40, 1800, 440));
  EXPECT_EQ(Loaded.GetWindowState(), wsMaximized);
  EXPECT_TRUE(Loaded.GetVisible());
}

TEST(CommonUtilsWindows, AStoredPlacementOffEveryMonitorIsFitted) {
  const TWorkAreaGuard Monitors;
  // There is no Main_StoredDpi here, so the reader answers that key with the caller's default.
  std::map<std::string, std::string> Values = {{"Main_Left", "5000"},  {"Main_Top", "-300"},
                                               {"Main_Width", "600"},  {"Main_Height", "500"},
                                               {"Main_Maximized", "0"}};
  TForm Form(nullptr);
  Form.SetName("Main");
  TUtilsWindowsStore Reader(Values, false);
  // The left edge becomes 2560 - 600 = 1960 and the top rises from -300 to 0; the size stays, as
  // 600 x 500 fits into 1280 x 1000.
  SerializeWindowPlacement(&Reader, &Form);
  // Onto the second monitor (the shorter move), at its right and top edges.
  EXPECT_EQ(Form.GetBoundsRect(), Rect(1960, 0, 2560, 500));
  EXPECT_EQ(Form.GetWindowState(), wsNormal);
}

TEST(CommonUtilsWindows, AnInvisibleFormStoresNoMaximizedStateAndStaysHidden) {
  const TWorkAreaGuard Monitors;
  std::map<std::string, std::string> Values;
  TForm Form(nullptr);
  Form.SetName("Tool");
  Form.SetVisible(false);
  Form.SetBounds(10, 10, 100, 100);
  TUtilsWindowsStore Writer(Values, true);
  SerializeWindowPlacement(&Writer, &Form);
  // Uses count because operator[] would insert the key it is asked about.
  EXPECT_EQ(Values.count("Tool_Maximized"), 0u);
  EXPECT_FALSE(Form.GetVisible());
}

// --- wait cursor ------------------------------------------------------------------------------

TEST(CommonUtilsWindows, TheWaitCursorIsTheScreensCursor) {
  ASSERT_NE(Screen, nullptr) << "the platform start makes the screen";
  const TCursor Before = Screen->GetCursor();
  PushWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), crHourGlass);
  PopWaitCursor();
  EXPECT_EQ(Screen->GetCursor(), Before);
}

// --- version texts -------------------------------------------------------------------------------

// A bundle with an information file, made the resource module for the test.
class CommonUtilsWindowsVersion : public testing::Test {
protected:
  void SetUp() override {
    // Saved before anything that can fail, so TearDown has the right module to put back.
    FSaved = GetResourceModule();
    FFolder.emplace();
    const std::string Bundle = FFolder->Path() + "/Bundle";
    ASSERT_EQ(::mkdir(Bundle.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((Bundle + "/Resources").c_str(), 0700), 0);
    // The stream is a temporary: it closes at the end of the statement, so the file is complete
    // before the module is created.
    std::ofstream(Bundle + "/Resources/Info.txt")
        << "CFBundleName = Korvexalinth\nCFBundleShortVersionString = 2.5\n"
           "NSHumanReadableCopyright = (c) The Authors\nFileVersion = 9.9\nComments = none\n";
    const CFStringHolder Path(MakeCFString(Bundle));
    FModule = OVModuleCreate(Path.get());
    SetResourceModule(FModule);
  }
  void TearDown() override {
    // Put back before the dispose, so the resource module is at no time one that has been disposed
    // of.
    SetResourceModule(FSaved);
    OVObjectDispose(FModule);
  }
  HMODULE FSaved = nullptr;
  HMODULE FModule = nullptr;
  std::optional<utils_test::TTempFolder> FFolder;
};

TEST_F(CommonUtilsWindowsVersion, KeysOfTheBundleAndNoneForTheOthers) {
  EXPECT_EQ(GetVersionInfo(viProductName), "Korvexalinth");
  EXPECT_EQ(GetVersionInfo(viProductVersion), "2.5");
  EXPECT_EQ(GetVersionInfo(viLegalCopyright), "(c) The Authors");
  // The file does hold FileVersion and Comments lines, yet both answers are empty: a key of that
  // plain name is not consulted.
  for (TVersionInfo Info : {viCompanyName, viFileDescription, viFileVersion, viComments})
    EXPECT_EQ(GetVersionInfo(Info), "") << int(Info);
  EXPECT_EQ(VersionMessageText(), "Korvexalinth 2.5\r(c) The Authors");
}

TEST(CommonUtilsWindows, VersionInfoWithoutABundleValueIsEmpty) { EXPECT_EQ(GetVersionInfo(viFileVersion), ""); }

}  // namespace
