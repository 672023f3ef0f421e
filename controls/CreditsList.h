#pragma once
// The credits of a fractal (module CreditsList): a read-only two-column
// table, "Author" on the left and "Date" on the right, one row per credits
// entry under a header row, scrolling vertically. Its owner fills it inside
// a BeginUpdate / EndUpdate bracket, which costs one scroll-range update and
// one repaint when it closes.
//
// Invariant: both columns always hold exactly Count texts.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrlsPanels.h"
#include "platform/rtl/StringList.h"

class TCreditsList : public TAdvScrollControl {
public:
  // Empty, tracking vertical bar, window colour.
  explicit TCreditsList(TComponent* Owner = nullptr);
  ~TCreditsList() override;

  void BeginUpdate();
  // Closing the outermost bracket runs a pending Changed; an extra call
  // leaves the lock at 0.
  void EndUpdate();

  int32_t GetCount() const { return FCount; }
  // Cuts rows from the end or adds empty ones; equal: nothing. A negative
  // count is taken as 0.
  void SetCount(int32_t Value);
  // EStringListError for an index outside 0 .. Count - 1. An equal text
  // changes nothing.
  std::string GetAuthor(int32_t Index) const;
  void SetAuthor(int32_t Index, const std::string& Text);
  std::string GetDate(int32_t Index) const;
  void SetDate(int32_t Index, const std::string& Text);

  // Inside a bracket only marks a change as pending; otherwise the vertical
  // range becomes (Count + 1) x row height and the list repaints.
  void Changed();

  // The width of the date column on Canvas (its font set): at least 50
  // more than the header "Date", at least 8 more than every date, at most
  // the client width.
  int32_t DateColumnWidth(TCanvas& Canvas);
  // Draws the list onto Canvas with the content scrolled up by ScrollPos
  // pixels (the paint runs it on the control's canvas; tests on a bitmap's).
  void PaintTo(TCanvas& Canvas, int32_t ScrollPos);

  static constexpr int32_t RowHeight = 17;

protected:
  void Paint() override;
  // Every size change repaints the whole list (the columns depend on the
  // width).
  void Resize() override;

private:
  std::unique_ptr<TStringList> FAuthors;
  std::unique_ptr<TStringList> FDates;
  int32_t FCount = 0;
  int32_t FUpdateLock = 0;
  bool FChangePending = false;
};

// Registers TCreditsList (once per registry).
void RegisterCreditsListClasses();
