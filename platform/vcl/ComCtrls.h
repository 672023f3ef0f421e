#pragma once
// The class library's common controls.
//
// TPageControl / TTabSheet: pages on the framework's tab view; each sheet is
// a page view of its own, joined to the tab view while the sheet belongs to
// the page control. A user's page change asks OnChanging first (a refusal
// keeps the page) and reports OnChange after; the program's ActivePage
// changes raise neither.
// TStatusBar: an owner-drawn bar of panels laid out from their widths (the
// last one takes the rest), or one simple panel; owner-drawn panels are
// painted by OnDrawPanel.
// TUpDown: the framework's stepper, keeping an associated control's text in
// step with its position. TTrackBar: a slider. TProgressBar: a progress bar.
//
// Everything belongs to the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

class TPageControl;

// --- pages

class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* Owner = nullptr);
  // Leaves its page control first.
  ~TTabSheet() override;

  TPageControl* GetPageControl() const { return FPageControl; }
  // Leaves the former page control and becomes the last page of Value (its
  // parent too); nullptr leaves without joining another.
  void SetPageControl(TPageControl* Value);
  // The position among the page control's pages; -1 without one. Setting
  // moves the page (clamped to the pages).
  int32_t GetPageIndex() const;
  void SetPageIndex(int32_t Value);
  // The tab's label.
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Stored for the page control's images.
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value) { FImageIndex = Value; }
  // Stored: every page shows its tab.
  bool GetTabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value) { FTabVisible = Value; }
  // Only the active page is shown: every page has the same bounds, and the
  // pages the tab view hides take no clicks.
  bool IsShownByParent() const override;

protected:
  // A plain view that the tab view takes as the page.
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void AttachHandle(OVHandle Handle) override;
  // The tab view places its pages: their visibility is the tab view's.
  void UpdateView() override;
  void VisibleChanged() override;
  // The page's view tells its size; its place is the page control's display
  // rectangle.
  void HandleEvent(TEventData& Event) override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  std::string FCaption;
  int32_t FImageIndex = -1;
  bool FTabVisible = true;
  // The sheet's view is a page of the page control's tab view.
  bool FJoined = false;
};

enum TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
enum TTabPosition : uint8_t { tpTop, tpBottom, tpLeft, tpRight };

using TTabChangingEvent = TMethod<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* Owner = nullptr);
  // The pages go as children do; they leave this control first.
  ~TPageControl() override;

  int32_t GetPageCount() const { return static_cast<int32_t>(FPages.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. count - 1.
  TTabSheet* GetPage(int32_t Index) const;
  TTabSheet* GetActivePage() const { return FActivePage; }
  // Shows Page (one of this control's, or nullptr for none) without
  // OnChanging or OnChange.
  void SetActivePage(TTabSheet* Page);
  int32_t GetActivePageIndex() const;
  // An index outside the pages selects none.
  void SetActivePageIndex(int32_t Value);
  // The next (or previous) page after Current, wrapping around; the first
  // (last) for a Current that is not a page; nullptr without pages.
  TTabSheet* FindNextPage(TTabSheet* Current, bool GoForward, bool CheckTabVisible) const;
  // A user's step to the next page: OnChanging may refuse, OnChange follows.
  void SelectNextPage(bool GoForward);

  TTabStyle GetStyle() const { return FStyle; }
  // The platform's tab views have no button tabs: button styles show the
  // pages without tabs and without a border, the program switching them.
  void SetStyle(TTabStyle Value);
  bool GetRaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool Value) { FRaggedRight = Value; }
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { FMultiLine = Value; }
  TTabPosition GetTabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);

  // The width that shows every tab in one row, in the theme's sizes: 0
  // without a view, without tabs or with the tabs down a side.
  int32_t GetTabStripWidth() const;
  // The pages' area in client coordinates: the tab view's page rectangle
  // once it has been laid out, else the client area less a tab row.
  TRect GetDisplayRect() const;
  // Sheets fill the display rectangle; other children align as usual.
  void AlignControls(TControl* Control, TRect& Rect) override;

  TTabChangingEvent OnChanging;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void AttachHandle(OVHandle Handle) override;
  void HandleEvent(TEventData& Event) override;
  // Whether the user may leave the active page (OnChanging).
  virtual bool CanChange();
  // The user changed the page (OnChange).
  virtual void Change();

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void MovePage(TTabSheet* Page, int32_t Index);
  // Makes Page's view a page of the tab view (both views exist) at the place
  // its position among the joined pages gives.
  void JoinPageView(TTabSheet* Page);
  // The position of Page among the pages whose views are joined; -1 when
  // its view is not.
  int32_t TabIndexOfPage(const TTabSheet* Page) const;
  TTabSheet* PageOfTabIndex(int32_t Index) const;
  // The tab view shows FActivePage (no events reach the handlers).
  void ShowActivePage();
  // The tab view's type from the style and the tab position.
  void UpdateTabType();
  // The tab view's page labels.
  std::vector<std::string> GetTabTitles() const;

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  TTabStyle FStyle = tsTabs;
  TTabPosition FTabPosition = tpTop;
  bool FRaggedRight = false;
  bool FMultiLine = false;
  // Above 0 while the program changes the tab view's pages.
  int32_t FProgramChange = 0;
};

// --- status bar

class TStatusBar;
class TStatusPanels;

enum TStatusPanelStyle : uint8_t { psText, psOwnerDraw };
enum TStatusPanelBevel : uint8_t { pbNone, pbLowered, pbRaised };

class TStatusPanel : public TPersistent {
public:
  explicit TStatusPanel(TStatusPanels* Collection) : FCollection(Collection) {}
  TStatusPanels* GetCollection() const { return FCollection; }
  // The position in the collection.
  int32_t GetIndex() const;

  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  // Points; negative counts as 0.
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value);
  TStatusPanelStyle GetStyle() const { return FStyle; }
  void SetStyle(TStatusPanelStyle Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TStatusPanelBevel GetBevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);

private:
  void Changed();
  TStatusPanels* FCollection;
  std::string FText;
  int32_t FWidth = 50;
  TStatusPanelStyle FStyle = psText;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
};

// The panels of a status bar, which owns them. Changes made between
// BeginUpdate and the last EndUpdate reach the bar once.
class TStatusPanels : public TPersistent {
public:
  explicit TStatusPanels(TStatusBar* StatusBar) : FStatusBar(StatusBar) {}
  TStatusBar* GetStatusBar() const { return FStatusBar; }

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. count - 1.
  TStatusPanel* GetItem(int32_t Index) const;
  TStatusPanel* operator[](int32_t Index) const { return GetItem(Index); }
  TStatusPanel* Add();
  // Index is clamped to 0 .. count.
  TStatusPanel* Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }

private:
  friend class TStatusPanel;
  void Changed();
  TStatusBar* FStatusBar;
  std::vector<std::unique_ptr<TStatusPanel>> FItems;
  int32_t FUpdateCount = 0;
  bool FChangedDuringUpdate = false;
};

using TDrawPanelEvent = TMethod<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TCustomControl {
public:
  // Aligned to the bottom, 19 points high.
  explicit TStatusBar(TComponent* Owner = nullptr);

  TStatusPanels& GetPanels() { return FPanels; }
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::string& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value) { FSizeGrip = Value; }

  // The rectangle of panel Index in client coordinates: the panels follow
  // each other from the left, each as wide as its width less a one-point
  // separator, the last one reaching the right edge; all below the bar's
  // top line. Empty for an index that is no panel, and for every panel
  // while the simple panel shows (its rectangle is GetSimpleRect).
  TRect GetPanelRect(int32_t Index) const;
  TRect GetSimpleRect() const;
  // Widens panel Index to show its whole text in the bar's font between
  // the text's margins and its separator, where a text panel narrower than
  // that would cut its text with an ellipsis; never narrows it. Nothing
  // for the last panel (it reaches the bar's right edge), an owner-drawn
  // one or an index that is no panel.
  void FitPanelToText(int32_t Index);
  // The panels changed (the collection's last EndUpdate, or a change
  // outside one): the bar repaints. Descendants that place things on
  // panels follow here.
  virtual void UpdatePanels();

  TDrawPanelEvent OnDrawPanel;

protected:
  void Paint() override;
  // Paints an owner-drawn panel (OnDrawPanel); the canvas is clipped to Rect.
  virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);

private:
  void PaintPanelText(const std::string& Text, TAlignment Alignment, const TRect& Rect);
  TStatusPanels FPanels;
  bool FSimplePanel = false;
  std::string FSimpleText;
  bool FSizeGrip = true;
};

// --- up-down, track bar, progress bar

enum TUDAlignButton : uint8_t { udLeft, udRight };
enum TUDOrientation : uint8_t { udHorizontal, udVertical };
enum TUDBtnType : uint8_t { btNext, btPrev };

using TUDClickEvent = TMethod<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = TMethod<void(TObject* Sender, bool& AllowChange)>;

// Position stays within Min .. Max; a click steps it by Increment from the
// associate's number when the associate shows one (the user may have typed
// it), else from Position. The associate shows every new position. A freed
// associate is forgotten.
class TUpDown : public TWinControl {
public:
  explicit TUpDown(TComponent* Owner = nullptr);
  ~TUpDown() override;

  TWinControl* GetAssociate() const { return FAssociate; }
  // The associate shows the position at once.
  void SetAssociate(TWinControl* Value);
  int32_t GetMin() const { return FMin; }
  void SetMin(int32_t Value);
  int32_t GetMax() const { return FMax; }
  void SetMax(int32_t Value);
  int32_t GetPosition() const { return FPosition; }
  // Clamped to Min .. Max; raises no event.
  void SetPosition(int32_t Value);
  int32_t GetIncrement() const { return FIncrement; }
  void SetIncrement(int32_t Value);
  // The associate's number is grouped by thousands ("1,000").
  bool GetThousands() const { return FThousands; }
  void SetThousands(bool Value);
  // Stored; the stepper is vertical and never wraps.
  bool GetWrap() const { return FWrap; }
  void SetWrap(bool Value) { FWrap = Value; }
  TUDAlignButton GetAlignButton() const { return FAlignButton; }
  void SetAlignButton(TUDAlignButton Value) { FAlignButton = Value; }
  TUDOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation Value) { FOrientation = Value; }
  bool GetArrowKeys() const { return FArrowKeys; }
  void SetArrowKeys(bool Value) { FArrowKeys = Value; }

  // A user's click on an arrow, as the stepper reports one (tests and keys):
  // OnChanging may refuse; else the position steps, the associate follows
  // and OnClick runs.
  void StepBy(TUDBtnType Button);

  // The text the associate shows for Value.
  std::string FormatPosition(int32_t Value) const;
  // The associate's number (thousands separators allowed) clamped to
  // Min .. Max; false when its text is no number or there is none.
  bool ReadAssociate(int32_t& Value) const;

  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  // The stepper's click: the step it took tells the direction.
  void ActionEvent() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  virtual bool CanChange();

public:
  // Takes the range, increment and value of the bound stepper.
  void BindToView() override;

private:
  void WriteStepper();
  void UpdateAssociate();
  TWinControl* FAssociate = nullptr;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  int32_t FIncrement = 1;
  bool FThousands = true;
  bool FWrap = false;
  bool FArrowKeys = true;
  TUDAlignButton FAlignButton = udRight;
  TUDOrientation FOrientation = udVertical;
};

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };

// Position stays within Min .. Max; every change of it, the program's and
// the user's, runs OnChange.
class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* Owner = nullptr);

  int32_t GetMin() const { return FMin; }
  // Ignored above Max.
  void SetMin(int32_t Value);
  int32_t GetMax() const { return FMax; }
  // Ignored below Min.
  void SetMax(int32_t Value);
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t Value);
  int32_t GetFrequency() const { return FFrequency; }
  void SetFrequency(int32_t Value);
  // The steps of the keys (KeyDown): a negative size turns the direction.
  int32_t GetLineSize() const { return FLineSize; }
  void SetLineSize(int32_t Value) { FLineSize = Value; }
  int32_t GetPageSize() const { return FPageSize; }
  void SetPageSize(int32_t Value) { FPageSize = Value; }
  TTrackBarOrientation GetOrientation() const { return FOrientation; }
  // Takes effect when the view is made (a slider's orientation is fixed).
  void SetOrientation(TTrackBarOrientation Value) { FOrientation = Value; }
  TTickMark GetTickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  TTickStyle GetTickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);
  // The number of tick marks the slider shows: with automatic ticks one at
  // Min and every Frequency after it up to Max; none otherwise.
  int32_t GetTickCount() const;
  // The thumb's length across the track. Stored only: the toolkit's slider
  // takes its thumb's size from the theme and has no length of its own.
  int32_t GetThumbLength() const { return FThumbLength; }
  void SetThumbLength(int32_t Value) { FThumbLength = Value; }

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  // The user moved the thumb.
  void ActionEvent() override;
  // Runs OnChange.
  virtual void Changed();
  // OnKeyDown first (it may change or take the key), then the keys move
  // the thumb as the class library's track bar does, the toolkit's own key
  // handling replaced: Left and Up by -LineSize, Right and Down by
  // +LineSize, Page Up by -PageSize, Page Down by +PageSize, Home to Min,
  // End to Max (each clamped); a handled key is taken (0).
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

public:
  // Takes the range and value of the bound slider.
  void BindToView() override;

private:
  void WriteRange();
  int32_t FMin = 0;
  int32_t FMax = 10;
  int32_t FPosition = 0;
  int32_t FFrequency = 1;
  int32_t FLineSize = 1;
  int32_t FPageSize = 2;
  TTrackBarOrientation FOrientation = trHorizontal;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  int32_t FThumbLength = 20;
};

enum TProgressBarOrientation : uint8_t { pbHorizontal, pbVertical };

// Position stays within Min .. Max.
class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TComponent* Owner = nullptr);

  int32_t GetMin() const { return FMin; }
  void SetMin(int32_t Value);
  int32_t GetMax() const { return FMax; }
  void SetMax(int32_t Value);
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t Value);
  int32_t GetStep() const { return FStep; }
  void SetStep(int32_t Value) { FStep = Value; }
  // Position + Step (or + Delta), clamped.
  void StepIt() { StepBy(FStep); }
  void StepBy(int32_t Delta);
  bool GetSmooth() const { return FSmooth; }
  void SetSmooth(bool Value) { FSmooth = Value; }
  TProgressBarOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value) { FOrientation = Value; }

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void UpdateView() override;
  // Min, Max or Position was set (a control that draws the bar's state
  // itself repaints); nothing here.
  virtual void ValuesChanged() {}

public:
  // Takes the range and value of the bound progress bar.
  void BindToView() override;

private:
  void WriteValues();
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
  int32_t FStep = 10;
  bool FSmooth = false;
  TProgressBarOrientation FOrientation = pbHorizontal;
};

// Registers the common controls' classes (the class library's start).
void RegisterComCtrlsClasses();

// The list and tree views.
#include "platform/vcl/ComCtrlsLists.h"
