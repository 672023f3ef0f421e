#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/CreditsList.h"
#include "fractal/FracFormula.h"
#include "fractal/FracHistory.h"
#include "engine/FracStatistics.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracSelect.h"
#include "engine/FracUpdate.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "general/GenBitmap.h"
#include "general/GenSetup.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/Messages.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "tests/support/port/ToolWindowGuiTestSupport.h"
#include "ui/FormFractal.h"
#include "controls/EditListBox.h"
#include "platform/vcl/Menus.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/ToolCycling.h"
#include "ui/ToolFractal.h"
#include "ui/ToolMode.h"
#include "ui/ToolStatistics.h"
#include "ui/UiEyedropper.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"
#include "platform/vcl/MessagesInput.h"

// The Color Cycling, Statistics, Fractal and Fractal Mode tool windows loaded from their shipped
// interface files and definitions, one floating window per suite (not
// shown), with the settings in a fresh home: what loading and creation
// leave, and the controls wired to the managers.

namespace {

// The window of class T made once for the suite, with the settings of the
// suite (not of each test).
template <class T>
class ToolWindowsGuiSuite : public ToolWindowGuiSuite<T> {
protected:
  static void SetUpTestSuite() { ToolWindowGuiSuite<T>::StartSuite("toolwindows"); }
};

LPARAM ToolGuiPoint(int32_t X, int32_t Y) { return PointToLParam(Point(X, Y)); }

void ToolGuiClick(TControl* Control) {
  Control->Perform(WM_LBUTTONDOWN, 0x01, ToolGuiPoint(5, 5));
  Control->Perform(WM_LBUTTONUP, 0, ToolGuiPoint(5, 5));
}

using CyclingToolGuiTest = ToolWindowsGuiSuite<TCyclingToolForm>;
using StatisticsToolGuiTest = ToolWindowsGuiSuite<TStatisticsToolForm>;
using FractalToolGuiTest = ToolWindowsGuiSuite<TFractalToolForm>;
using ModeToolGuiTest = ToolWindowsGuiSuite<TModeToolForm>;

}  // namespace

TEST_F(CyclingToolGuiTest, AsLoadedAndCreatedWithoutAFractalWindow) {
  EXPECT_EQ(Form->GetName(), "CyclingToolForm");
  EXPECT_EQ(Form->GetCaption(), "Color Cycling");
  for (TAdvSpeedButton* Button : {Form->BackwardButton, Form->ForwardButton}) {
    EXPECT_FALSE(Button->GetDown()) << Button->GetName();
    EXPECT_FALSE(Button->GetEnabled()) << Button->GetName();
    EXPECT_EQ(Button->GetGroupIndex(), 1);
    EXPECT_TRUE(Button->GetAllowAllUp());
    EXPECT_EQ(Button->GetParent(), Form->Panel);
  }
  EXPECT_EQ(Form->BackwardButton->GetImageIndex(), 60);
  EXPECT_EQ(Form->ForwardButton->GetHint(), "Cycle Forward|");
  EXPECT_FALSE(Form->SpeedTrackBar->GetEnabled());
  // The file's range; its position 0 moved to the default speed's.
  EXPECT_EQ(Form->SpeedTrackBar->GetMin(), 0);
  EXPECT_EQ(Form->SpeedTrackBar->GetMax(), 200);
  EXPECT_EQ(Form->SpeedTrackBar->GetPosition(), 23);
  EXPECT_EQ(GetAnimationManager()->GetCycleSpeed(), 2);
}

TEST_F(CyclingToolGuiTest, TheButtonsDriveTheManagerAndFollowIt) {
  ActivateFractal("Spiral");
  EXPECT_EQ(Form->GetCaption(), "Color Cycling - Spiral");
  ASSERT_TRUE(Form->ForwardButton->GetEnabled());
  EXPECT_TRUE(Form->SpeedTrackBar->GetEnabled());
  TAnimationManager* Manager = GetAnimationManager();

  ToolGuiClick(Form->ForwardButton);
  EXPECT_EQ(Manager->GetStatus(), amCycleForward);
  EXPECT_TRUE(Form->ForwardButton->GetDown());
  ToolGuiClick(Form->BackwardButton);
  EXPECT_EQ(Manager->GetStatus(), amCycleBackward);
  EXPECT_TRUE(Form->BackwardButton->GetDown());
  EXPECT_FALSE(Form->ForwardButton->GetDown()) << "pressing one releases the other";
  ToolGuiClick(Form->BackwardButton);
  EXPECT_EQ(Manager->GetStatus(), amIdle);
  EXPECT_FALSE(Form->BackwardButton->GetDown());
  EXPECT_FALSE(Form->ForwardButton->GetDown());

  // Started elsewhere: the notification presses the matching button.
  Manager->CycleForward();
  EXPECT_TRUE(Form->ForwardButton->GetDown());
  Manager->Stop();
  EXPECT_FALSE(Form->ForwardButton->GetDown());

  // The slider stores its speed; another setting moves the slider.
  Form->SpeedTrackBar->SetPosition(100);
  EXPECT_EQ(Manager->GetCycleSpeed(), 20);
  Manager->SetCycleSpeed(2);
  EXPECT_EQ(Form->SpeedTrackBar->GetPosition(), 23);

  GetFractalManager()->SetActiveForm(nullptr);
  EXPECT_FALSE(Form->BackwardButton->GetEnabled());
  EXPECT_EQ(Form->GetCaption(), "Color Cycling");
}

TEST_F(StatisticsToolGuiTest, AFreshHomeOpensTheFractalPageWithLinearChosen) {
  EXPECT_EQ(Form->GetName(), "StatisticsToolForm");
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->FractalTab) << "the loader's Iterations page gave way";
  EXPECT_EQ(Form->PageControl->GetPageCount(), 2);
  EXPECT_EQ(Form->IterationsTab->GetPageControl(), Form->PageControl);
  EXPECT_EQ(Form->IterationsDisplayInput->GetItems().Strings(), (std::vector<std::string>{"Linear", "Log"}));
  EXPECT_EQ(Form->IterationsDisplayInput->GetItemIndex(), 0);
  EXPECT_EQ(Form->GetIterationsDisplay(), 0);
  EXPECT_FALSE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->Timer->GetInterval(), 100u);
  // The definition's sizes are client sizes, whether or not a window of the
  // process was framed before; its constraints get the frame added (the
  // title bar, estimated while the window was never shown).
  EXPECT_EQ(Form->GetClientWidth(), 220);
  EXPECT_EQ(Form->GetClientHeight(), 262);
  const int32_t FrameWidth = Form->GetWidth() - Form->GetClientWidth();
  const int32_t FrameHeight = Form->GetHeight() - Form->GetClientHeight();
  EXPECT_GT(FrameHeight, 0);
  EXPECT_EQ(Form->GetConstraints().GetMinWidth(), 167 + FrameWidth);
  EXPECT_EQ(Form->GetConstraints().GetMinHeight(), 183 + FrameHeight);
  // No document: nothing to show, the rows disabled.
  EXPECT_EQ(Form->GetCaption(), "Statistics");
  EXPECT_FALSE(Form->ProgressValue->GetEnabled());
  EXPECT_FALSE(Form->IterationsDisplayInput->GetEnabled());
  EXPECT_FALSE(Form->MaxIterValue->GetEnabled());
  EXPECT_EQ(Form->IterationsPanel->GetColor(), clBtnFace);
}

TEST_F(StatisticsToolGuiTest, ADocumentFillsTheRowsAndTheHistogramHovers) {
  TFractalForm* Window = ActivateFractal("Spiral");
  TLayerStatistics& Statistics = Window->GetFractal()->GetActiveLayer()->GetStatistics();
  Statistics.Reset(100, 1000);
  TComputeStatistics Compute(&Statistics);
  for (int32_t I = 0; I < 50; ++I) Compute.AddPixel(41);
  Compute.Merge();
  GetFractalManager()->NotifyListeners(feTimer, Window);
  EXPECT_EQ(Form->GetCaption(), "Statistics - Spiral");
  EXPECT_EQ(Form->ProgressValue->GetCaption(), "50.0%");
  EXPECT_EQ(Form->ProgressBar->GetPosition(), 50);
  EXPECT_EQ(Form->CalculatedValue->GetCaption(), "50.0%");
  EXPECT_EQ(Form->MaxIterValue->GetCaption(), "41");
  EXPECT_TRUE(Form->MaxIterValue->GetEnabled());
  EXPECT_EQ(Form->IterationsPanel->GetColor(), clWindow);

  // Over the panel the label names the bucket and the timer watches for
  // the pointer leaving; outside both stop.
  TAdvPanel* Panel = Form->IterationsPanel;
  Panel->OnMouseMove(Panel, {}, 17, 10);
  EXPECT_EQ(Form->IterationsLabel->GetCaption(), "Iterations: 1");
  EXPECT_TRUE(Form->Timer->GetEnabled());
  Panel->OnMouseMove(Panel, {}, Panel->GetClientWidth() + 5, 10);
  EXPECT_EQ(Form->IterationsLabel->GetCaption(), "");
  EXPECT_FALSE(Form->Timer->GetEnabled());
}

TEST_F(FractalToolGuiTest, AsLoadedAndCreatedWithoutAFractalWindow) {
  EXPECT_EQ(Form->GetName(), "FractalToolForm");
  EXPECT_EQ(Form->GetCaption(), "Fractal Properties");
  EXPECT_EQ(Form->PageControl->GetActivePageIndex(), 0);
  EXPECT_EQ(Form->LayerOpacityTrackBar->GetMin(), 0);
  EXPECT_EQ(Form->LayerOpacityTrackBar->GetMax(), 100);
  // Its position belongs to the opacity adapter from creation on: empty
  // without a document.
  EXPECT_EQ(Form->ImgUnitInput->GetText(), "pixels");
  EXPECT_EQ(Form->ImgResolutionUnitInput->GetText(), "pixels / inch");
  for (TAdvComboBox* Input : {Form->ImgWidthInput, Form->ImgHeightInput, Form->ImgResolutionInput})
    EXPECT_EQ(Input->GetText(), "0");
  EXPECT_FALSE(Form->PreviewTimer->GetEnabled());
  EXPECT_EQ(Form->PreviewTimer->GetInterval(), 3000u);
  EXPECT_EQ(Form->ImgUnitImage->GetPicture().GetWidth(), 9);
  EXPECT_EQ(Form->ImgUnitImage->GetPicture().GetHeight(), 45);
  // Each mask button alone in its group, so each goes up by itself.
  EXPECT_EQ(Form->LayerMaskButton->GetGroupIndex(), 1);
  EXPECT_EQ(Form->LayerMaskOnlyButton->GetGroupIndex(), 2);
  EXPECT_TRUE(Form->LayerMaskButton->GetAllowAllUp() && Form->LayerMaskOnlyButton->GetAllowAllUp());
  EXPECT_EQ(Form->LayerRenameItem->GetShortCut(), 13) << "creation replaces F2 by Enter";
  // The edit-presets item stays last behind the two separators the presets
  // go between.
  TMenuItem* Add = Form->LayerAddMenu->GetItems();
  ASSERT_GE(Add->GetCount(), 3);
  EXPECT_EQ(Add->GetItem(Add->GetCount() - 1), Form->ButtonDefineItem);
  EXPECT_EQ(Add->GetItem(Add->GetCount() - 2)->GetCaption(), "-");
  EXPECT_TRUE(Form->ButtonDuplicateItem->GetDefault());
  // Without a document the list and its commands rest.
  EXPECT_FALSE(Form->LayerList->GetEnabled());
  EXPECT_FALSE(Form->LayerRemoveButton->GetEnabled());
  EXPECT_EQ(Form->LayerList->GetCount(), 0);
}

TEST_F(FractalToolGuiTest, TheImageHistoryAndCommentsPagesWorkOnTheDocument) {
  TFractalForm* Window = ActivateFractal("Spiral");
  TFractal* Document = Window->GetFractal();
  Document->ChangeImageSize(640, 480);
  TFractalUIConfiguration* Settings = GetUIConfigManager()->GetFractalConfig();
  const bool FormerAspect = Settings->MaintainAspect;
  Settings->MaintainAspect = true;

  Form->PageControl->SetActivePageIndex(1);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->ImgWidthInput->GetText(), "640");
  EXPECT_TRUE(Form->ImgWidthLabel->GetEnabled());
  bool Valid = true;
  for (const char* Refused : {"0", "8001", "abc"}) {
    Form->ImgWidthInput->SetTextQuiet(Refused);
    Form->ImgWidthInputValidate(nullptr, Valid);
    EXPECT_FALSE(Valid) << Refused;
  }
  Form->ImgWidthInput->SetTextQuiet("800");
  Form->ImgWidthInputValidate(nullptr, Valid);
  ASSERT_TRUE(Valid);
  Form->ImgWidthInputInput(nullptr);
  EXPECT_EQ(Document->GetImageWidth(), 800);
  EXPECT_EQ(Document->GetImageHeight(), 600) << "the aspect kept";
  Settings->MaintainAspect = FormerAspect;
  Form->ImgResolutionUnitInput->SetItemIndex(1);
  Form->ImgResolutionInput->SetTextQuiet("118.11");
  Form->ImgResolutionInputValidate(nullptr, Valid);
  ASSERT_TRUE(Valid);
  Form->ImgResolutionInputInput(nullptr);
  Form->ImgUnitInputChange(nullptr);
  EXPECT_EQ(Form->ImgResolutionInput->GetText(), "118.11");
  Form->ImgResolutionUnitInput->SetItemIndex(0);

  // History: one row per step, the current one selected; a click on an
  // earlier row goes back to it.
  Form->PageControl->SetActivePageIndex(2);
  Form->DocumentChanged(nullptr);
  THistoryList& History = *Form->GetFractal()->GetHistory();
  ASSERT_GE(History.GetCount(), 2);
  EXPECT_EQ(Form->HistoryList->GetCount(), History.GetCount());
  EXPECT_EQ(Form->HistoryList->GetItemIndex(), History.GetCurrentIndex());
  EXPECT_TRUE(Form->HistoryClearItem->GetEnabled());
  EXPECT_FALSE(Form->HistoryRedoItem->GetEnabled());
  EXPECT_TRUE(Form->PreviewTimer->GetEnabled());
  Form->HistoryUndoItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_TRUE(Form->HistoryRedoItem->GetEnabled());
  Form->HistoryClearItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->HistoryList->GetCount(), 1);
  EXPECT_FALSE(Form->HistoryClearItem->GetEnabled());

  // Comments: the memo writes the document; the copyright goes over the
  // selection.
  Form->PageControl->SetActivePageIndex(3);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->ComCreditsList->GetCount(), Document->GetCreditCount());
  // The splitter stands under the credits, the comments fill the rest.
  EXPECT_EQ(Form->ComSplitter->GetTop(), Form->ComCreditsPanel->GetTop() + Form->ComCreditsPanel->GetHeight());
  EXPECT_EQ(Form->ComSplitter->GetHeight(), 4);
  EXPECT_GT(Form->ComCommentsPanel->GetHeight(), 50);
  Form->ComCommentsMemo->SetText("Made XX here");
  EXPECT_EQ(Document->GetComments(), "Made XX here");
  Form->ComCommentsMemo->SetSelStart(5);
  Form->ComCommentsMemo->SetSelLength(2);
  Form->ComCopyrightButtonClick(nullptr);
  const std::string Line = GetUIConfigManager()->GetFractalConfig()->GetCopyrightText();
  EXPECT_EQ(Document->GetComments(), "Made " + Line + " here");

  GetFractalManager()->SetActiveForm(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->ComCommentsMemo->GetText(), "");
  EXPECT_FALSE(Form->ComCopyrightButton->GetEnabled());
  Form->PageControl->SetActivePageIndex(0);
}

// Every step the document left kept the display's picture: its row shows
// that picture (the rows are high enough for it), the current row the live
// preview.
TEST_F(FractalToolGuiTest, EachHistoryRowShowsItsStepsOwnPicture) {
  TFractalForm* Window = ActivateFractal("Spiral");
  ASSERT_NE(Window, nullptr);
  Form->DocumentChanged(nullptr);
  Form->LayerDuplicateItemClick(nullptr);
  Form->LayerDuplicateItemClick(nullptr);
  THistoryList& History = *Form->GetFractal()->GetHistory();
  ASSERT_GE(History.GetCount(), 3);
  const int32_t Current = History.GetCurrentIndex();
  ASSERT_GT(Current, 0);
  // A picture of its own kept by the first step, taller than the test
  // display's preview.
  TBitmap* Kept = &History.GetItem(0).GetData()->GetDisplayBitmap();
  Kept->SetSize(40, 30);
  ASSERT_EQ(HistoryKeptPicture(History, 0), Kept);
  EXPECT_EQ(HistoryKeptPicture(History, Current), nullptr) << "the current step shows the live preview";

  Form->PageControl->SetActivePageIndex(2);
  Form->DocumentChanged(nullptr);
  EXPECT_GE(Form->HistoryList->GetItemHeight(), HistoryItemHeight(Kept->GetHeight()))
      << "the rows fit the pictures the steps kept";
  Form->PageControl->SetActivePageIndex(0);
  GetFractalManager()->SetActiveForm(nullptr);
  Form->DocumentChanged(nullptr);
}

TEST_F(FractalToolGuiTest, FollowsTheActiveDocumentsLayers) {
  TFractalForm* Window = ActivateFractal("Spiral");
  TFractal* Document = Window->GetFractal();
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->GetCaption(), "Fractal Properties - Spiral");
  ASSERT_EQ(Form->LayerList->GetCount(), 1);
  EXPECT_FALSE(Form->LayerRemoveButton->GetEnabled()) << "the only layer stays";
  EXPECT_FALSE(Form->LayerMoveDownItem->GetEnabled());

  Document->NewLayer("Layer 1");
  Document->NewLayer("Layer 7");
  Form->DocumentChanged(nullptr);
  ASSERT_EQ(Form->LayerList->GetCount(), 3);
  EXPECT_EQ(Form->LayerList->GetItems()[0], "Layer 7");
  EXPECT_TRUE(Form->LayerMoveDownItem->GetEnabled());
  EXPECT_FALSE(Form->LayerMoveUpItem->GetEnabled());

  Form->LayerDuplicateItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  ASSERT_EQ(Form->LayerList->GetCount(), 4);
  EXPECT_EQ(Document->GetActiveItem()->GetCaption(), "Layer 8");

  // Three layers selected and deleted at once: one step.
  Document->BeginUpdate();
  for (int32_t I = 0; I < 3; ++I) Document->GetItems().GetItem(I)->SetSelected(true);
  Document->EndUpdate();
  Form->DocumentChanged(nullptr);
  EXPECT_TRUE(Form->LayerRemoveItem->GetEnabled());
  Form->LayerRemoveItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_EQ(Form->LayerList->GetCount(), 1);

  // Shift+Alt+PgDn on mode 19 wraps a layer to 1; any Shift+Alt key is taken.
  TLayerItem* Active = Document->GetActiveItem();
  Document->BeginUpdate();
  Active->GetMergeMode()->SetValue(19);
  Document->EndUpdate();
  bool Handled = false;
  Form->FormShortCut(static_cast<uint16_t>(scShift | scAlt | VK_NEXT), Handled);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(Active->GetMergeMode()->GetValue(), 1);
  Handled = false;
  Form->FormShortCut(static_cast<uint16_t>(scShift | scAlt | 'Q'), Handled);
  EXPECT_TRUE(Handled);
  Form->FormShortCut(static_cast<uint16_t>(scShift | scAlt | '3'), Handled);
  EXPECT_EQ(Active->GetOpacity()->GetValue(), 30);
}

TEST_F(FractalToolGuiTest, CopiedLayersPasteAboveTheActiveOneAsOneStep) {
  TFractalForm* Window = ActivateFractal("Spiral");
  TFractal* Document = Window->GetFractal();
  Document->NewLayer("Ripple");
  Form->DocumentChanged(nullptr);
  ASSERT_EQ(Form->LayerList->GetCount(), 2);

  // Copy and paste: the copy lands above the active layer, as one step.
  Form->LayerCopyItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  EXPECT_TRUE(Form->LayerPasteItem->GetEnabled()) << "layers on the clipboard";
  THistoryList& History = *Form->GetFractal()->GetHistory();
  const int32_t Steps = History.GetCurrentIndex();
  Form->LayerPasteItemClick(nullptr);
  Form->DocumentChanged(nullptr);
  ASSERT_EQ(Form->LayerList->GetCount(), 3);
  EXPECT_EQ(Form->LayerList->GetItems()[0], "Ripple");
  EXPECT_EQ(Form->LayerList->GetItems()[1], "Ripple");
  EXPECT_EQ(History.GetCurrentIndex(), Steps + 1);
  EXPECT_EQ(History.GetItem(History.GetCurrentIndex()).GetCaption(), "Paste Layers");
}

// The list comes from the interface file: shown, its rows have their height
// and draw their captions, from the top row the document keeps.
TEST_F(FractalToolGuiTest, TheShownLayerListDrawsItsRowsFromTheKeptTopRow) {
  TFractalForm* Window = ActivateFractal("Spiral");
  TFractal* Document = Window->GetFractal();
  for (int32_t I = 0; I < 30; ++I) Document->NewLayer("Layer " + std::to_string(I + 2));
  Document->SetLayerListTopIndex(12);
  Form->DocumentChanged(nullptr);
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  TEditListBox* List = Form->LayerList;
  ASSERT_EQ(List->GetCount(), 31);
  ASSERT_TRUE(PumpUntil([&] { return List->GetTopIndex() == 12; })) << "top row " << List->GetTopIndex();
  const int32_t RowHeight = List->ItemRect(12).Height();
  ASSERT_GT(RowHeight, 10);
  EXPECT_EQ(List->ItemAtPos(TPoint{5, 2}, true), 12);
  EXPECT_EQ(List->ItemAtPos(TPoint{5, RowHeight + 2}, true), 13);
  GtkWidget* View = OVControl::cast(List->GetHandle())->view();
  int X0 = 0, Y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X0, &Y0));
  const int W = gtk_widget_get_allocated_width(View);
  // Text pixels in the first shown row's band.
  int Dark = 0;
  ASSERT_TRUE(PumpUntil([&] {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_LAYERLIST_SHOT");
    Dark = 0;
    for (int Y = Y0; Y < std::min(Y0 + RowHeight, Shot.H); ++Y)
      for (int X = X0; X < std::min(X0 + W, Shot.W); ++X) {
        const uint32_t P = Shot.Pixel(X, Y);
        if (((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF) < 240) ++Dark;
      }
    return Dark > 20;
  })) << Dark << " dark pixels in the top row";
  Form->Hide();
}

// --- the Fractal Mode tool window

namespace {

// The window's designed size (a floating tool window not shown has none).
void ModeToolGuiSize(TModeToolForm* Form) {
  Form->SetClientWidth(227);
  Form->SetClientHeight(176);
}

}  // namespace

TEST_F(ModeToolGuiTest, AsLoadedAndCreatedWithoutAFractalWindow) {
  EXPECT_EQ(Form->GetName(), "ModeToolForm");
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->NormalTab) << "creation replaces the loader's Info page";
  EXPECT_EQ(Form->InfoTab->GetPageIndex(), ModeInfoPage);
  // Pages as buttons: the tab view shows no tabs, and is no tab stop.
  EXPECT_EQ(Form->PageControl->GetStyle(), tsButtons);
  EXPECT_EQ(ObjectGetIntegerProp(Form->PageControl->GetHandle(), prTabType), OVTabTypeNoTabsNoBorder);
  EXPECT_FALSE(Form->PageControl->GetTabStop());
  for (TAdvSpeedButton* Button : {Form->NormalButton, Form->SelectZoomInButton, Form->SelectResizeButton})
    EXPECT_TRUE(Button->GetDown()) << Button->GetName();
  // The two groups of index 1 lie under different parents: each keeps its
  // own button down.
  EXPECT_EQ(Form->NormalButton->GetGroupIndex(), Form->SelectZoomInButton->GetGroupIndex());
  EXPECT_NE(Form->NormalButton->GetParent(), Form->SelectZoomInButton->GetParent());
  EXPECT_FALSE(Form->EyedropperButton->GetVisible());
  EXPECT_EQ(Form->EyedropperButton->GetTop(), Form->SelectButton->GetTop());
  EXPECT_EQ(Form->EyedropperButton->GetHint(), "Select Mode|");
  EXPECT_FALSE(Form->PreviewTimer->GetEnabled());
  EXPECT_EQ(Form->PreviewTimer->GetInterval(), 50u);
  EXPECT_FALSE(Form->InfoTimer->GetEnabled());
  EXPECT_EQ(Form->InfoTimer->GetInterval(), 500u);
  EXPECT_EQ(Form->InfoScrollTimer->GetInterval(), 1000u);
  EXPECT_EQ(Form->InfoLinkLabel->GetCaption(), "Press Ctrl+Shift+? for more information");
  EXPECT_EQ(Form->InfoImage->GetPicture().GetWidth(), 32);
  // The text wraps inside a fixed width and grows in height only.
  EXPECT_EQ(Form->InfoLabel->GetConstraints().GetMinWidth(), Form->InfoLabel->GetConstraints().GetMaxWidth());
  EXPECT_EQ(Form->InfoLabel->GetWidth(), Form->InfoLabel->GetConstraints().GetMinWidth());
  // No document: the mode buttons rest and the pages are hidden.
  EXPECT_EQ(Form->GetCaption(), "Fractal Mode");
  EXPECT_FALSE(Form->NormalButton->GetEnabled());
  EXPECT_FALSE(Form->SelectButton->GetEnabled());
  EXPECT_FALSE(Form->SwitchButton->GetEnabled());
  EXPECT_FALSE(Form->PageControl->GetVisible());

  // Resizing: the bevel, the pages and the help text's width follow; a
  // window narrower than the margins leaves the text no width.
  Form->SetClientWidth(300);
  Form->SetClientHeight(200);
  EXPECT_EQ(Form->Bevel->GetHeight(), 191);
  EXPECT_EQ(Form->PageControl->GetWidth(), 258);
  EXPECT_EQ(Form->PageControl->GetHeight(), 200 - Form->PageControl->GetTop());
  EXPECT_EQ(Form->InfoLabel->GetConstraints().GetMaxWidth(), 198);
  EXPECT_EQ(Form->InfoLabel->GetConstraints().GetMinWidth(), 198);
  Form->SetClientWidth(60);
  EXPECT_EQ(Form->InfoLabel->GetConstraints().GetMaxWidth(), 0);
  ModeToolGuiSize(Form);
  EXPECT_EQ(Form->InfoLabel->GetConstraints().GetMaxWidth(), 125);
}

TEST_F(ModeToolGuiTest, TheModesChooseThePagesAndLeavingAPageFreesItsPreview) {
  ModeToolGuiSize(Form);
  TFractalForm* Window = ActivateFractal("Spiral");
  EXPECT_EQ(Form->GetCaption(), "Fractal Mode - Spiral");
  EXPECT_TRUE(Form->PageControl->GetVisible());
  EXPECT_TRUE(Form->NormalButton->GetEnabled());
  EXPECT_EQ(Form->SwitchButton->GetEnabled(), Window->CanSwitch());
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->NormalTab);
  EXPECT_EQ(Form->ZoomValue->GetCaption(), "Shift + Left-drag");
  EXPECT_EQ(Form->PanValue->GetCaption(), "Ctrl + Left-drag");

  Window->SetMode(adjSelect);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->SelectTab);
  EXPECT_TRUE(Form->SelectButton->GetDown());
  EXPECT_FALSE(Form->NormalButton->GetDown());
  EXPECT_TRUE(Form->SelectZoomInButton->GetDown()) << "the other group of index 1 keeps its button";
  ASSERT_NE(Form->GetSelectUpdater(), nullptr);
  ASSERT_NE(Form->GetSelectBitmap(), nullptr);
  // Crop: the resize and stretch choices rest; the preview takes the box's
  // aspect and lies centred in the page.
  ToolGuiClick(Form->SelectCropButton);
  EXPECT_TRUE(Form->SelectCropButton->GetDown());
  EXPECT_FALSE(Form->SelectZoomInButton->GetDown());
  EXPECT_FALSE(Form->SelectResizeButton->GetEnabled());
  EXPECT_FALSE(Form->SelectStretchButton->GetEnabled());
  TModeSelectInput Input;
  Input.ImageWidth = Window->GetFractal()->GetImageWidth();
  Input.ImageHeight = Window->GetFractal()->GetImageHeight();
  Input.BoxAspect = GetSelectArea().GetBoxAspect();
  Input.Action = 2;
  EXPECT_EQ(Form->SelectDisplay->GetBoundsRect(),
            ModeSelectDisplayBounds(ModeSelectAspect(Input), Form->SelectTab->GetClientWidth(),
                                    Form->SelectTab->GetClientHeight()));
  ToolGuiClick(Form->SelectZoomInButton);
  EXPECT_TRUE(Form->SelectResizeButton->GetEnabled());

  Window->SetMode(adjNone);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->NormalTab);
  EXPECT_TRUE(Form->NormalButton->GetDown());
  EXPECT_EQ(Form->GetSelectUpdater(), nullptr);
  EXPECT_EQ(Form->GetSelectBitmap(), nullptr);

  // The window going: the buttons rest again.
  GetFractalManager()->SetActiveForm(nullptr);
  EXPECT_FALSE(Form->SelectButton->GetEnabled());
  EXPECT_EQ(Form->GetCaption(), "Fractal Mode");
}

// Records which menu item was clicked.
class TModeToolGuiClicks : public TObject {
public:
  void Click(TObject* Sender) { Clicked.push_back(Sender); }
  std::vector<TObject*> Clicked;
};

TEST_F(ModeToolGuiTest, ApplyClicksTheWindowsItemOfTheDownAction) {
  ModeToolGuiSize(Form);
  TFractalForm* Window = ActivateFractal("Spiral");
  Window->SetMode(adjSelect);
  ASSERT_EQ(Form->PageControl->GetActivePage(), Form->SelectTab);
  TModeToolGuiClicks Clicks;
  const struct {
    TAdvSpeedButton* Button;
    TMenuItem* Item;
  } Table[] = {{Form->SelectZoomOutButton, Window->SelectZoomOutItem},
               {Form->SelectCropButton, Window->SelectCropItem},
               {Form->SelectZoomInButton, Window->SelectZoomInItem}};
  for (const auto& Row : Table) {
    SCOPED_TRACE(Row.Button->GetName());
    ToolGuiClick(Row.Button);
    ASSERT_TRUE(Row.Button->GetDown());
    // The item's own command replaced by a recorder while Apply runs.
    const TNotifyEvent Former = Row.Item->OnClick;
    const bool WasEnabled = Row.Item->GetEnabled();
    Row.Item->OnClick = TNotifyEvent(&Clicks, &TModeToolGuiClicks::Click);
    Row.Item->SetEnabled(true);
    Clicks.Clicked.clear();
    Form->SelectApplyButtonClick(nullptr);
    Row.Item->OnClick = Former;
    Row.Item->SetEnabled(WasEnabled);
    EXPECT_EQ(Clicks.Clicked, (std::vector<TObject*>{Row.Item}));
  }
  Window->SetMode(adjNone);
}

TEST_F(ModeToolGuiTest, TheSwitchAndEyedropperPreviewsAreDocumentsOfTheirOwn) {
  ModeToolGuiSize(Form);
  const std::string File = Home->Folder + "/Switch.kxm";
  std::ofstream(File) << "Mandel {\ninit:\n  z = 0\nloop:\n  z = z * z + pixel\nbailout:\n  |z| < 4\n"
                         "switch:\n  type = \"Julia\"\n}\n"
                         "Julia {\ninit:\n  z = pixel\nloop:\n  z = z * z + @seed\nbailout:\n  |z| < 4\n"
                         "switch:\n  type = \"Mandel\"\n  seed = pixel\n"
                         "default:\n  param seed\n    default = (0, 0)\n  endparam\n}\n"
                         "Broken {\nswitch:\n  type = \"Nowhere\"\n}\n";
  TFractalForm* Window = ActivateFractal("Spiral");
  TFormula* Formula = Window->GetFractal()->GetActiveLayer()->GetFormula();
  Formula->OpenFormula(File, "Mandel");
  ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorText();
  Form->RefreshMode();
  ASSERT_TRUE(Form->SwitchButton->GetEnabled());

  // Switch mode: a preview document of the Mode tool's kind with the
  // switch formula, waiting for the mouse over the window.
  Window->SetMode(adjSwitch);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->PreviewTab);
  EXPECT_TRUE(Form->SwitchButton->GetDown());
  TFractal* Preview = Form->GetPreviewDoc();
  ASSERT_NE(Preview, nullptr);
  EXPECT_EQ(Preview->GetDocumentKind(), DocumentKindModePreview);
  EXPECT_EQ(Preview->GetCalculationPurpose(), cpLivePreview);
  EXPECT_EQ(Preview->GetActiveLayer()->GetFormula()->GetEntryName(), "Julia");
  EXPECT_EQ(Form->PreviewDisplay->GetHelpContext(), 1411);
  EXPECT_EQ(Form->PreviewDisplay->GetCaption(), "");
  EXPECT_EQ(Form->GetPreviewState(), 1) << "the mouse is not over the window";
  EXPECT_TRUE(Form->PreviewTimer->GetEnabled());
  Window->SetMode(adjNone);
  EXPECT_EQ(Form->GetPreviewDoc(), nullptr);
  EXPECT_FALSE(Form->PreviewTimer->GetEnabled());

  // A switch formula that fails: "Contains errors." until set up again.
  Formula->OpenFormula(File, "Broken");
  Form->RefreshMode();
  Window->SetMode(adjSwitch);
  EXPECT_EQ(Form->GetPreviewState(), 2);
  EXPECT_EQ(Form->PreviewDisplay->GetCaption(), "Contains errors.");
  Window->SetMode(adjNone);
  Formula->OpenFormula(File, "Mandel");
  Form->RefreshMode();

  // An eyedropper picking a number: the preview copies the active layer,
  // with the eyedropper button in the select button's place.
  TComplexValue Target;
  Target.SetText("0", "0");
  GetEyedropper()->EyedropComplex(TEyedropComplexEvent(), nullptr, &Target);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->PreviewTab);
  EXPECT_TRUE(Form->EyedropperButton->GetVisible());
  EXPECT_TRUE(Form->EyedropperButton->GetDown());
  Preview = Form->GetPreviewDoc();
  ASSERT_NE(Preview, nullptr);
  EXPECT_EQ(Preview->GetDocumentKind(), DocumentKindModePreview);
  EXPECT_EQ(Preview->GetActiveLayer()->GetFormula()->GetEntryName(), "Mandel");
  EXPECT_EQ(Form->PreviewDisplay->GetHelpContext(), 1413);
  EXPECT_EQ(Form->PreviewDisplay->GetCaption(), "");
  GetEyedropper()->Stop();
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->NormalTab);
  EXPECT_EQ(Form->GetPreviewDoc(), nullptr);
}

TEST_F(ModeToolGuiTest, RestingOnAControlShowsItsHelpUntilTheMouseRestsOnEmptySpace) {
  ModeToolGuiSize(Form);
  ActivateFractal("Spiral");
  GetHelpViewer()->GetPopupTopics().Add(1401, "Draws a selection box on the fractal window.");
  Form->InfoControl(Form->SelectButton);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->InfoTab);
  EXPECT_EQ(Form->InfoLabel->GetCaption(), "Draws a selection box on the fractal window.");
  EXPECT_FALSE(Form->InfoTimer->GetEnabled());
  EXPECT_FALSE(Form->InfoScrollTimer->GetEnabled()) << "a short text stays";
  // The labels of the Normal page describe the page: they change nothing.
  Form->InfoControl(Form->ZoomValue);
  EXPECT_EQ(Form->GetInfoText(), "Draws a selection box on the fractal window.");

  // A long text scrolls after a pause, then a pixel a step.
  std::string Long;
  for (int32_t I = 0; I < 40; ++I) Long += "A long help text. ";
  Form->SelectDisplay->SetHelpText(Long);
  Form->InfoControl(Form->SelectDisplay);
  Form->SelectDisplay->SetHelpText("");
  EXPECT_EQ(Form->InfoLabel->GetTop(), 2);
  ASSERT_TRUE(Form->InfoScrollTimer->GetEnabled());
  EXPECT_EQ(Form->InfoScrollTimer->GetInterval(), ModeInfoScrollPause);
  Form->InfoScrollTimerTimer(Form->InfoScrollTimer);
  EXPECT_EQ(Form->InfoLabel->GetTop(), 1);
  EXPECT_EQ(Form->InfoScrollTimer->GetInterval(), ModeInfoScrollStep);

  // Empty space: the page stays for the timer's half second, then the
  // Normal page comes back.
  Form->InfoControl(Form->Panel);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->InfoTab);
  EXPECT_TRUE(Form->InfoTimer->GetEnabled());
  Form->InfoTimerTimer(Form->InfoTimer);
  EXPECT_EQ(Form->PageControl->GetActivePage(), Form->NormalTab);
  EXPECT_FALSE(Form->InfoTimer->GetEnabled());
}

TEST_F(ModeToolGuiTest, TheSelectPageShowsThePreviewOfTheSelection) {
  ModeToolGuiSize(Form);
  TFractalForm* Window = ActivateFractal("Spiral");
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  Window->SetMode(adjSelect);
  TUpdateManager* Updater = Form->GetSelectUpdater();
  ASSERT_NE(Updater, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Updater->IsIdle(); }));
  TDirectBitmap* Bitmap = Form->GetSelectBitmap();
  ASSERT_GT(Bitmap->GetWidth(), 0);
  PaintAfter(Toplevel, [&] { gtk_widget_queue_draw(Toplevel); });
  const TWindowShot Shot(Toplevel);
  Shot.SaveIfAsked("KX_MODETOOL_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  GtkWidget* View = OVControl::cast(Form->SelectDisplay->GetHandle())->view();
  int32_t X = 0, Y = 0;
  gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X, &Y);
  const TRect Client = Form->SelectDisplay->GetClientRect();
  const TPoint Centre = Point((Client.Left + Client.Right) / 2, (Client.Top + Client.Bottom) / 2);
  // The document, which nothing calculates, merges to black here; the
  // page around the display is the theme's face.
  ASSERT_FALSE(RgbNear(Shot.Pixel(X + Centre.X, Y + Centre.Y), Shot.Pixel(X + 1, Y - 3), 16));
  const uint32_t Expected =
      Bitmap->GetPixel(Centre.X * Bitmap->GetWidth() / Client.Width(), Centre.Y * Bitmap->GetHeight() / Client.Height());
  EXPECT_TRUE(RgbNear(ShotColor(Shot.Pixel(X + Centre.X, Y + Centre.Y)), Expected & 0xFFFFFF, 3))
      << std::hex << Shot.Pixel(X + Centre.X, Y + Centre.Y) << " against " << Expected;
  Window->SetMode(adjNone);
  Form->Hide();
}
