#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVPanelHook.h"
#include "controls/AdvCtrlsLists.h"
#include "general/GenSetup.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/port/BrowseGuiTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "tests/support/Cocoa/XTestSupport.h"

// Two modeless browsers side by side over one library: files dragged with
// the server's own pointer (XTest) from one browser's list onto a folder
// node of the other's tree are moved, and copied with Ctrl held; a delete
// from the list asks first. GTK grabs the pointer while a drag runs, so
// every step waits for a frame, as a user's moves spread over frames.

namespace {

namespace fs = std::filesystem;

_XDisplay* BrowseDragXDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The server's key code of the left Ctrl key.
unsigned BrowseDragControlKey() {
  GdkKeymapKey* Keys = nullptr;
  gint Count = 0;
  unsigned Code = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), GDK_KEY_Control_L,
                                        &Keys, &Count) &&
      Count > 0)
    Code = Keys[0].keycode;
  g_free(Keys);
  return Code;
}

class FormBrowseDragGuiTest : public BrowseWindowGuiTest {
protected:
  FormBrowseDragGuiTest() : BrowseWindowGuiTest("browsedrag") {}
  void SetUp() override {
    BrowseWindowGuiTest::SetUp();
    fs::create_directories(Library + "src");
    fs::create_directories(Library + "dst");
    for (const char* Name : {"a.kpr", "b.kpr", "c.kpr"})
      std::ofstream(Library + "src/" + Name, std::ios::binary) << Name << " {\r\n}\r\n";
  }
  void TearDown() override {
    // Nothing may stay pressed for the next test.
    if (const unsigned Ctrl = BrowseDragControlKey()) XTestFakeKeyEvent(BrowseDragXDisplay(), Ctrl, 0, 0);
    XTestFakeButtonEvent(BrowseDragXDisplay(), 1, 0, 0);
    PumpUntilIdle();
    for (TBrowseForm* Browser : {Source, Target})
      if (Browser != nullptr) Browser->Close();
    BrowseWindowGuiTest::TearDown();
  }

  TBrowseForm* Open(int32_t Left) {
    TBrowseForm* Browser = TBrowseForm::NewBrowseWindow();
    Browser->SetBounds(Left, 40, 560, 480);
    WaitForFramedWindow(Toplevel(*Browser));
    PumpUntilIdle();
    return Browser;
  }

  static GtkTreeView* View(const TCustomTableControl& Control) {
    return GTK_TREE_VIEW(OVControl::cast(Control.GetTableHandle())->view());
  }

  // The middle of the left part (30 points in) of the row at Path on the
  // screen.
  static GdkPoint PathOnScreen(const TCustomTableControl& Control, GtkTreePath* Path) {
    GtkTreeView* Tree = View(Control);
    GdkRectangle Area{};
    gtk_tree_view_get_cell_area(Tree, Path, gtk_tree_view_get_column(Tree, 0), &Area);
    gtk_tree_path_free(Path);
    EXPECT_GT(Area.height, 0) << "the row is shown";
    gint WX = 0, WY = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(Tree, Area.x + 30, Area.y + Area.height / 2, &WX, &WY);
    GtkWidget* Top = gtk_widget_get_toplevel(GTK_WIDGET(Tree));
    gint TX = 0, TY = 0;
    EXPECT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(Tree), Top, WX, WY, &TX, &TY));
    gint OX = 0, OY = 0;
    gdk_window_get_origin(gtk_widget_get_window(Top), &OX, &OY);
    return GdkPoint{OX + TX, OY + TY};
  }
  static GdkPoint RowOnScreen(const TCustomTableControl& Control, int Row) {
    return PathOnScreen(Control, gtk_tree_path_new_from_indices(Row, -1));
  }
  // The outline's rows follow the nodes: the path is the node's index at
  // each level.
  static GdkPoint NodeOnScreen(TBrowseForm& Browser, TTreeNode* Node) {
    GtkTreePath* Path = gtk_tree_path_new();
    for (TTreeNode* N = Node; N != nullptr; N = N->GetParent()) gtk_tree_path_prepend_index(Path, N->GetIndex());
    return PathOnScreen(*Browser.Tree, Path);
  }

  // GDK holds back the last motion of its queue until a frame flushes it,
  // and input that comes while a frame runs waits for the next one.
  void WaitForFrames() {
    PumpUntilIdle();
    std::vector<std::pair<GdkFrameClock*, gulong>> Waits;
    int Painted = 0;
    for (TBrowseForm* Browser : {Source, Target}) {
      GdkWindow* Window = gtk_widget_get_window(Toplevel(*Browser));
      GdkFrameClock* Clock = gdk_window_get_frame_clock(Window);
      ASSERT_NE(Clock, nullptr);
      Waits.emplace_back(Clock, g_signal_connect(Clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer Data) {
                                                   ++*static_cast<int*>(Data);
                                                 }),
                                                 &Painted));
      gdk_frame_clock_request_phase(
          Clock, GdkFrameClockPhase(GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS | GDK_FRAME_CLOCK_PHASE_AFTER_PAINT));
    }
    EXPECT_TRUE(PumpUntil([&] { return Painted >= 2; }));
    for (auto& [Clock, Id] : Waits) g_signal_handler_disconnect(Clock, Id);
    PumpUntilIdle();
  }
  void MovePointer(GdkPoint P) {
    XTestFakeMotionEvent(BrowseDragXDisplay(), -1, P.x, P.y, 0);
    WaitForFrames();
  }
  void Press(bool Down) {
    XTestFakeButtonEvent(BrowseDragXDisplay(), 1, Down ? 1 : 0, 0);
    WaitForFrames();
  }
  void Ctrl(bool Down) {
    XTestFakeKeyEvent(BrowseDragXDisplay(), BrowseDragControlKey(), Down ? 1 : 0, 0);
    WaitForFrames();
  }

  // What the drag showed while the pointer was over the target node.
  struct TDragSeen {
    TCursor Cursor = crDefault;
    bool Marked = false;
  };
  // Press at From, 24 small moves to To (Ctrl pressed after the eighth when
  // Copy), a few more over To, release; waits until GTK let the pointer go.
  TDragSeen Drag(GdkPoint From, GdkPoint To, TTreeNode* Over, bool Copy) {
    TDragSeen Seen;
    MovePointer(From);
    {
      // The press must reach the source list's rows.
      GdkSeat* Seat = gdk_display_get_default_seat(gdk_display_get_default());
      gint WX = 0, WY = 0;
      EXPECT_EQ(gdk_device_get_window_at_position(gdk_seat_get_pointer(Seat), &WX, &WY),
                gtk_tree_view_get_bin_window(View(*Source->List)))
          << "the pointer at " << From.x << ", " << From.y << " is not over the list";
    }
    Press(true);
    for (int Step = 1; Step <= 24; ++Step) {
      if (Copy && Step == 9) Ctrl(true);
      MovePointer(GdkPoint{From.x + (To.x - From.x) * Step / 24, From.y + (To.y - From.y) * Step / 24});
    }
    for (int Step = 0; Step < 3; ++Step) MovePointer(GdkPoint{To.x + Step % 2, To.y});
    Seen.Cursor = GetDragStatus().Cursor;
    Seen.Marked = Target->Tree->GetDropTarget() == Over;
    Press(false);
    if (Copy) Ctrl(false);
    GdkSeat* Seat = gdk_display_get_default_seat(gdk_display_get_default());
    EXPECT_TRUE(PumpUntil([&] {
      return gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_pointer(Seat)) == FALSE;
    }));
    PumpUntilIdle();
    return Seen;
  }

  // Selects the list rows of Captions in the source browser.
  void SelectRows(const std::vector<std::string>& Captions) {
    Source->List->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return Source->List->Focused(); }));
    Source->List->ClearSelection();
    TVirtualListItems& Model = *Source->GetListModel();
    for (int32_t I = 0; I < Model.GetCount(); ++I)
      for (const std::string& Caption : Captions)
        if (Model[I]->Caption == Caption) Source->List->GetItems()[I]->SetSelected(true);
    // Laid out and drawn before rows are found on the screen: a window
    // shown or refreshed a moment ago may not have placed its list yet (it
    // stood at the window's left edge, where the folder tree is).
    WaitForFrames();
  }

  TTreeNode* TargetNode(const std::string& Text) {
    TTreeNode* Top = Target->Tree->GetItems().GetFirstNode();
    for (TTreeNode* Node = Top != nullptr ? Top->GetFirstChild() : nullptr; Node != nullptr;
         Node = Node->GetNextSibling())
      if (Node->GetText() == Text) return Node;
    return nullptr;
  }

  TBrowseForm* Source = nullptr;
  TBrowseForm* Target = nullptr;
};

TEST_F(FormBrowseDragGuiTest, FilesDraggedOntoAnotherBrowsersFolderAreMovedOrWithCtrlCopied) {
  ASSERT_NE(BrowseDragControlKey(), 0u);
  Source = Open(20);
  Target = Open(660);
  Source->SetViewStyle(bvReport);
  Source->Navigate(Library + "src/");
  ASSERT_TRUE(PumpUntil([&] { return Source->GetListStyle() == lsFolder && Source->GetListModel()->GetCount() == 3; }));
  TTreeNode* Destination = TargetNode("dst");
  ASSERT_NE(Destination, nullptr);

  // Two rows onto the other browser's folder node: moved.
  SelectRows({"a.kpr", "b.kpr"});
  TDragSeen Seen = Drag(RowOnScreen(*Source->List, 0), NodeOnScreen(*Target, Destination), Destination, false);
  EXPECT_EQ(Seen.Cursor, -12) << "a move over a browser";
  EXPECT_TRUE(Seen.Marked) << "the folder node was the drop target";
  EXPECT_EQ(Target->Tree->GetDropTarget(), nullptr) << "the mark goes with the drag";
  for (const char* Name : {"a.kpr", "b.kpr"}) {
    EXPECT_TRUE(fs::exists(Library + "dst/" + Name)) << Name;
    EXPECT_FALSE(fs::exists(Library + "src/" + Name)) << Name;
  }
  ASSERT_TRUE(PumpUntil([&] { return Source->GetListModel()->GetCount() == 1; })) << "the browsers were refreshed";

  // The last row with Ctrl held: copied.
  Destination = TargetNode("dst");
  ASSERT_NE(Destination, nullptr);
  SelectRows({"c.kpr"});
  Seen = Drag(RowOnScreen(*Source->List, 0), NodeOnScreen(*Target, Destination), Destination, true);
  EXPECT_EQ(Seen.Cursor, -23) << "a copy with Ctrl";
  EXPECT_TRUE(fs::exists(Library + "dst/c.kpr"));
  EXPECT_TRUE(fs::exists(Library + "src/c.kpr"));

  // Cut: every browser marks what was cut, the other one's tree node too.
  TTreeNode* Folder = TargetNode("src");
  ASSERT_NE(Folder, nullptr);
  Folder->Expand(false);
  PumpUntilIdle();
  TTreeNode* Cut = nullptr;
  for (TTreeNode* Node = Folder->GetFirstChild(); Node != nullptr; Node = Node->GetNextSibling())
    if (Node->GetText() == "c.kpr") Cut = Node;
  ASSERT_NE(Cut, nullptr);
  EXPECT_FALSE(Cut->GetCut());
  SelectRows({"c.kpr"});
  Source->CutItemClick(nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Cut->GetCut(); })) << "the other browser's node";
  EXPECT_FALSE(Folder->GetCut());
  EXPECT_TRUE(Source->List->GetItems()[0]->GetCut()) << "the source's row";

  // Deleting the row asks first; Yes deletes it.
  const std::vector<TMessageDlgButton> Buttons = MessageDlgButtonList(TMsgDlgButtons{mbYes, mbNo}, {});
  OVPanelAnswer Yes;
  Yes.Kind = pkAlert;
  Yes.Button = -1;
  for (size_t I = 0; I < Buttons.size(); ++I)
    if (Buttons[I].ModalResult == mrYes) Yes.Button = static_cast<int32_t>(I);
  ASSERT_GE(Yes.Button, 0);
  std::string Question;
  Yes.Inspect = [&](GtkDialog* Dialog) {
    gchar* Primary = nullptr;
    gchar* Secondary = nullptr;
    if (GTK_IS_MESSAGE_DIALOG(Dialog)) g_object_get(Dialog, "text", &Primary, "secondary-text", &Secondary, nullptr);
    Question = std::string(Primary != nullptr ? Primary : "") + "|" + (Secondary != nullptr ? Secondary : "");
    g_free(Primary);
    g_free(Secondary);
  };
  OVPanelHookQueue(std::move(Yes));
  Source->DeleteSelection(nullptr);
  EXPECT_EQ(Question.rfind("Are you sure you want to permanently delete", 0), 0u) << Question;
  EXPECT_NE(Question.find("'c.kpr'"), std::string::npos) << Question;
  EXPECT_FALSE(fs::exists(Library + "src/c.kpr"));
  EXPECT_TRUE(fs::exists(Library + "dst/c.kpr"));
}

}  // namespace
