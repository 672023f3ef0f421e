#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/EditListBox.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "render/FracRenderManager.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/ToolRender.h"

// The Render tool window loaded from its shipped interface file and
// definition (floating, not shown) over an empty queue of its own: what
// loading and creation leave, and a document window's dock bar refusing it.

namespace {

class ToolRenderDefinitionGuiTest : public PortWindowGuiTest {
protected:
  ToolRenderDefinitionGuiTest() : PortWindowGuiTest("toolrender.definition") {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartPort([] {
      StartAdvCtrls();
      StartAdvButtons();
    });
  }
  static void TearDownTestSuite() {
    EndPort([] {
      EndAdvButtons();
      EndAdvCtrls();
    });
  }
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    Queue = std::make_unique<TRenderManager>();
    TRenderToolForm::SetManagerForTesting(Queue.get());
    Tools = std::make_unique<TToolManager>(nullptr);
    Form = dynamic_cast<TRenderToolForm*>(Tools->RegisterTool<TRenderToolForm>()->GetForm());
  }
  void TearDown() override {
    Tools.reset();
    PumpUntilIdle();
    TRenderToolForm::SetManagerForTesting(nullptr);
    Queue.reset();
    PortWindowGuiTest::TearDown();
  }
  std::unique_ptr<TRenderManager> Queue;
  std::unique_ptr<TToolManager> Tools;
  TRenderToolForm* Form = nullptr;
};

std::vector<std::string> ToolRenderCaptions(TMenuItem* Parent) {
  std::vector<std::string> Captions;
  for (int32_t I = 0; I < Parent->GetCount(); ++I) Captions.push_back(Parent->GetItem(I)->GetCaption());
  return Captions;
}

}  // namespace

TEST_F(ToolRenderDefinitionGuiTest, AsLoadedOverAnEmptyQueue) {
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->GetName(), "RenderToolForm");
  EXPECT_FALSE(Form->Timer->GetEnabled());
  EXPECT_EQ(Form->Timer->GetInterval(), 400u);
  EXPECT_EQ(Form->List->GetButtonCount(), 2);
  EXPECT_EQ(Form->List->GetGutter(), 45);
  EXPECT_EQ(Form->List->GetStyle(), lbOwnerDrawFixed);
  EXPECT_EQ(Form->List->GetPopupMenu(), Form->ListMenu);
  EXPECT_EQ(Form->AddButton->GetMenu(), Form->AddMenu);

  // Several files at once for the two open dialogs that add jobs, one for a
  // restore; the backup asks before it overwrites.
  EXPECT_TRUE(Form->OpenParameterFileDialog->GetOptions().Contains(ofAllowMultiSelect));
  EXPECT_TRUE(Form->OpenFractalDialog->GetOptions().Contains(ofAllowMultiSelect));
  EXPECT_FALSE(Form->OpenBackupDialog->GetOptions().Contains(ofAllowMultiSelect));
  EXPECT_TRUE(Form->SaveBackupDialog->GetOptions().Contains(ofOverwritePrompt));

  // Created over an empty queue: Pause in its place, disabled; Start at the
  // same place, hidden; nothing to delete, no labels to read.
  EXPECT_EQ(Form->StartButton->GetLeft(), Form->PauseButton->GetLeft());
  EXPECT_EQ(Form->StartButton->GetTop(), Form->PauseButton->GetTop());
  EXPECT_TRUE(Form->PauseButton->GetVisible());
  EXPECT_FALSE(Form->PauseButton->GetEnabled());
  EXPECT_FALSE(Form->StartButton->GetVisible());
  EXPECT_FALSE(Form->DeleteButton->GetEnabled());
  EXPECT_FALSE(Form->StatusLabel->GetEnabled());

  // The menus' items, and the Add button's plain click as the default item.
  EXPECT_EQ(ToolRenderCaptions(Form->ListMenu->GetItems()),
            (std::vector<std::string>{"&Pause", "&Start", "-", "&Add", "&Delete", "Move &Up", "Move D&own", "-",
                                      "&Backup Job..."}));
  EXPECT_EQ(ToolRenderCaptions(Form->AddItem),
            (std::vector<std::string>{"Parameter &Set...", "&Fractal...", "-", "&Parameter File...", "-",
                                      "&Restore Job..."}));
  EXPECT_EQ(ToolRenderCaptions(Form->AddMenu->GetItems()),
            (std::vector<std::string>{"Add Parameter &Set...", "Add &Fractal...", "-", "Add &Parameter File...", "-",
                                      "&Restore Job..."}));
  EXPECT_TRUE(Form->AddParametersItem->GetDefault());
  EXPECT_EQ(Form->AddMenu->GetAlignment(), paRight);
}

TEST_F(ToolRenderDefinitionGuiTest, ADocumentWindowsDockBarRefusesIt) {
  ASSERT_NE(Form, nullptr);
  TIdleCalculateEngines Engines;
  std::unique_ptr<TFractalForm> Document(CreateForm<TFractalForm>(nullptr));
  ASSERT_NE(Document->FractalDockBar, nullptr);
  EXPECT_FALSE(Document->FractalDockBar->DoCanDock(Form));
  Document.reset();
  PumpUntilIdle();
}
