// The control set on a display: message boxes answered through the alert
// hook, and what the controls hand to their views.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVPanelHook.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvDlgs.h"
#include "general/OrvaneWinApi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

namespace {

class AdvCtrlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The program's start-up: the bundle's resources, the application, then
    // the control set.
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartAdvCtrls();
  }
  static void TearDownTestSuite() { EndAdvCtrls(); }

  void TearDown() override {
    PumpUntilIdle();
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
    OVPanelHookClear();
  }
};

// What an alert shows: its buttons in order, its texts, and whether they
// were drawn apart from each other.
struct TAdvCtrlsAlertSeen {
  std::vector<std::string> Buttons;
  std::string Text;
  std::string Details;
  bool Drawn = false;
};

void AdvCtrlsCollect(GtkWidget* Widget, std::vector<GtkWidget*>& All) {
  All.push_back(Widget);
  if (GTK_IS_CONTAINER(Widget)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Widget));
    for (GList* L = Children; L != nullptr; L = L->next) AdvCtrlsCollect(GTK_WIDGET(L->data), All);
    g_list_free(Children);
  }
}

// The alert's screenshot check: every text label is drawn (pixels other than
// the background inside its frame), inside the dialog, and no two overlap.
bool AdvCtrlsCheckAlertPicture(GtkDialog* Dialog) {
  GtkWidget* Top = GTK_WIDGET(Dialog);
  const int W = gtk_widget_get_allocated_width(Top), H = gtk_widget_get_allocated_height(Top);
  if (W <= 0 || H <= 0) return false;
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  cairo_t* Cr = cairo_create(Surface);
  gtk_widget_draw(Top, Cr);
  cairo_destroy(Cr);
  cairo_surface_flush(Surface);
  if (const char* Keep = g_getenv("KX_ADVCTRLS_ALERT_SHOT")) cairo_surface_write_to_png(Surface, Keep);
  const auto* Data = cairo_image_surface_get_data(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  auto Pixel = [&](int X, int Y) { return reinterpret_cast<const uint32_t*>(Data + Y * Stride)[X] & 0xFFFFFF; };
  std::vector<GtkWidget*> All;
  AdvCtrlsCollect(Top, All);
  std::vector<GdkRectangle> Frames;
  bool Good = true;
  for (GtkWidget* Widget : All) {
    if (!GTK_IS_LABEL(Widget) || !gtk_widget_get_mapped(Widget)) continue;
    const char* Text = gtk_label_get_text(GTK_LABEL(Widget));
    if (Text == nullptr || *Text == 0) continue;
    GdkRectangle R{};
    gtk_widget_translate_coordinates(Widget, Top, 0, 0, &R.x, &R.y);
    R.width = gtk_widget_get_allocated_width(Widget);
    R.height = gtk_widget_get_allocated_height(Widget);
    EXPECT_TRUE(R.x >= 0 && R.y >= 0 && R.x + R.width <= W && R.y + R.height <= H) << Text;
    // A button's label sits inside its button, whose frame counts.
    for (const GdkRectangle& Other : Frames) {
      EXPECT_FALSE(gdk_rectangle_intersect(&R, &Other, nullptr)) << Text;
      Good = Good && !gdk_rectangle_intersect(&R, &Other, nullptr);
    }
    Frames.push_back(R);
    const uint32_t Background = Pixel(std::min(R.x, W - 1), std::min(R.y, H - 1));
    int Drawn = 0;
    for (int Y = std::max(R.y, 0); Y < std::min(R.y + R.height, H); ++Y)
      for (int X = std::max(R.x, 0); X < std::min(R.x + R.width, W); ++X) Drawn += Pixel(X, Y) != Background;
    EXPECT_GT(Drawn, 10) << Text;
    Good = Good && Drawn > 10;
  }
  cairo_surface_destroy(Surface);
  return Good && Frames.size() >= 3;
}

OVPanelAnswer AdvCtrlsAlertAnswer(int32_t Position, TAdvCtrlsAlertSeen& Seen) {
  OVPanelAnswer Answer;
  Answer.Kind = pkAlert;
  Answer.Button = Position;
  Answer.Inspect = [&Seen](GtkDialog* Dialog) {
    Seen.Buttons.clear();
    for (int32_t P = 0; GtkWidget* Button = gtk_dialog_get_widget_for_response(Dialog, 1000 + P); ++P)
      Seen.Buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(Button)));
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) {
      gchar* Primary = nullptr;
      gchar* Secondary = nullptr;
      g_object_get(Dialog, "text", &Primary, "secondary-text", &Secondary, nullptr);
      Seen.Text = Primary != nullptr ? Primary : "";
      Seen.Details = Secondary != nullptr ? Secondary : "";
      g_free(Primary);
      g_free(Secondary);
    }
    Seen.Drawn = AdvCtrlsCheckAlertPicture(Dialog);
  };
  return Answer;
}

TEST_F(AdvCtrlsGuiTest, AMessageBoxShowsHeadlineDetailsAndCaptionedButtonsAndAnswersEachButtonsResult) {
  const TMsgDlgButtons Buttons{mbYes, mbNo, mbCancel};
  const std::vector<std::string> Captions{"Save", "Don't Save"};
  const std::vector<TMessageDlgButton> Model = MessageDlgButtonList(Buttons, Captions);
  ASSERT_EQ(Model.size(), 3u);
  for (int32_t Position = 0; Position < 3; ++Position) {
    SCOPED_TRACE(Position);
    TAdvCtrlsAlertSeen Seen;
    OVPanelHookQueue(AdvCtrlsAlertAnswer(Position, Seen));
    const int32_t Result = AdvMessageDlgCaptions("Save changes to \"Fractal1\"?\r\rYour changes are lost\rotherwise.",
                                                 mtConfirmation, Buttons, Captions);
    EXPECT_EQ(Result, Model[size_t(Position)].ModalResult);
    EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    EXPECT_EQ(Seen.Text, "Save changes to \"Fractal1\"?");
    EXPECT_EQ(Seen.Details, "Your changes are lost otherwise.");
    EXPECT_TRUE(Seen.Drawn);
  }
  EXPECT_EQ(Model[0].ModalResult, 6);
  EXPECT_EQ(Model[1].ModalResult, 2);
  EXPECT_EQ(Model[2].ModalResult, 7);
}

TEST_F(AdvCtrlsGuiTest, HelpAnswersZeroAndTheHelpContextChangesNothing) {
  TAdvCtrlsAlertSeen Seen;
  OVPanelHookQueue(AdvCtrlsAlertAnswer(1, Seen));
  EXPECT_EQ(AdvMessageDlg("The file could not be read. It is damaged.", mtError, TMsgDlgButtons{mbOK, mbHelp}, 77),
            0);
  EXPECT_EQ(Seen.Buttons, (std::vector<std::string>{"OK", "Help"}));
  EXPECT_EQ(Seen.Text, "The file could not be read.");
  EXPECT_EQ(Seen.Details, "It is damaged.");
  OVPanelHookQueue(AdvCtrlsAlertAnswer(0, Seen));
  EXPECT_EQ(AdvMessageDlg("No details here", mtInformation, TMsgDlgButtons{mbOK}, 0), 1);
  EXPECT_EQ(Seen.Text, "No details here");
  EXPECT_EQ(Seen.Details, "");
}

TEST_F(AdvCtrlsGuiTest, TheLabelsViewTakesTheClipStyleUnlessItWraps) {
  TForm* Form = CreateForm<TForm>(nullptr);
  auto* Label = new TAdvLabel(Form);
  Label->SetParent(Form);
  Label->SetCaption("A caption that does not fit into the label");
  Label->SetBounds(8, 8, 60, 17);
  Label->HandleNeeded();
  ASSERT_TRUE(Label->HandleAllocated());
  auto Mode = [&] { return ObjectGetIntegerProp(Label->GetHandle(), prControlLineBreak); };
  EXPECT_EQ(Mode(), 2);
  Label->SetClipStyle(csEndEllipsis);
  EXPECT_EQ(Mode(), 4);
  Label->SetClipStyle(csPathEllipsis);
  EXPECT_EQ(Mode(), 5);
  Label->SetWordWrap(true);
  EXPECT_EQ(Mode(), 0);
  Label->SetClipStyle(csEndEllipsis);
  EXPECT_EQ(Mode(), 0) << "word wrap wins";
  delete Form;
  PumpUntilIdle();
}

}  // namespace
