#pragma once
// Dock bars and tool panels: every document window has one TAdvDockBar,
// which shows one TToolPanel per registered tool (controls/AdvTools.h) in
// config order; a panel holds its tool's docked window while the tool is
// docked. This unit holds what the tool manager calls of a dock bar:
// attaching and detaching (SetManager, which registers with the manager
// through AddDockBar / RemoveDockBar), updating the panels' docked windows
// (UpdatePanels) and the panel move of TToolConfig::SetIndex. The layout,
// painting and mouse handling of the bar and its panels build on these.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "controls/AdvTools.h"

class TToolPanel;

class TAdvDockBar : public TCustomToolDockBar {
public:
  // No manager, no panels, 240 pixels wide (DockWidth 240).
  explicit TAdvDockBar(TComponent* Owner);
  // Detaches from the manager (SetManager with nullptr).
  ~TAdvDockBar() override;

  TToolManager* GetManager() const { return FManager; }
  // Nothing when unchanged. Leaves the former manager and frees the panels;
  // with a new manager joins it, makes one panel per config in config order
  // and, unless loading, updates the panels.
  void SetManager(TToolManager* Value) override;
  // Each panel makes or frees its docked window (UpdateForm).
  void UpdatePanels() override;
  // A list move of the panel at CurIndex to NewIndex (of Panels; the order
  // of RecentPanels is the user's and stays). Indices outside the panels
  // move nothing.
  void MovePanel(int32_t CurIndex, int32_t NewIndex) override;

  // EListError "List index out of bounds (%d)" outside the panels.
  TToolPanel* GetPanel(int32_t Index) const;
  int32_t GetPanelCount() const { return static_cast<int32_t>(FPanels.size()); }
  // -1 when Panel is not one of this bar's.
  int32_t IndexOfPanel(const TToolPanel* Panel) const;
  // The panel of exactly ToolClass; Exception "Tool class not found" when
  // none has it.
  TToolPanel* PanelByClass(const TToolFormClass* ToolClass) const;
  // Least recently opened first.
  const std::vector<TToolPanel*>& GetRecentPanels() const { return FRecentPanels; }
  int32_t GetDockWidth() const { return FDockWidth; }

private:
  friend class TToolPanel;
  void FreePanels();
  TToolManager* FManager = nullptr;
  // The panels are owned by the bar (as components) and freed by FreePanels.
  std::vector<TToolPanel*> FPanels;
  std::vector<TToolPanel*> FRecentPanels;
  int32_t FDockWidth = 240;
};

class TToolPanel : public TCustomToolPanel {
public:
  // A child of DockBar, 22 pixels high, at the end of its Panels and
  // RecentPanels.
  TToolPanel(TAdvDockBar* DockBar, TToolConfig* Config);
  // Leaves the bar's lists.
  ~TToolPanel() override;

  TAdvDockBar* GetDockBar() const { return FDockBar; }
  // Frees the docked window when the tool is not docked; makes one through
  // the tool class's virtual constructor when it is docked and the panel
  // has none. The panel is visible exactly while the tool is docked.
  virtual void UpdateForm();

private:
  TAdvDockBar* FDockBar;
};
