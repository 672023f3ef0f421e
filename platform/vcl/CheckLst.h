#pragma once
// The class library's check list box: a list box whose items carry a check
// box, drawn by the list box itself in its table's cells.

#include <cstdint>
#include <vector>

#include "platform/vcl/StdCtrlsListBox.h"

// Asked before the user's toggle of a check box takes effect: clearing
// AllowClick keeps the check as it was.
using TClickingCheckEvent = TMethod<void(TObject* Sender, bool& AllowClick)>;

class TCheckListBox : public TListBox {
public:
  explicit TCheckListBox(TComponent* Owner = nullptr);

  // EListError "List index out of bounds (%d)" outside the items.
  bool GetChecked(int32_t Index) const;
  void SetChecked(int32_t Index, bool Value);
  bool GetItemEnabled(int32_t Index) const;
  void SetItemEnabled(int32_t Index, bool Value);
  // The user's toggle of item Index (a click on its box, or Space on the
  // selected item): ClickingCheck may refuse it; otherwise the check flips
  // and ClickCheck follows. False when it was refused or not possible.
  bool ToggleCheck(int32_t Index);

  // The check box's square, at the left of each row.
  static constexpr int32_t CheckWidth = 18;

  TClickingCheckEvent OnClickingCheck;
  TNotifyEvent OnClickCheck;

  void ItemsInserted(int32_t Index) override;
  void ItemsDeleted(int32_t Index) override;
  void ItemsMoved(int32_t From, int32_t To) override;
  void ItemsCleared() override;

protected:
  // Raises OnClickingCheck; descendants may refuse in other ways too.
  virtual void ClickingCheck(int32_t Index, bool& AllowClick);
  virtual void ClickCheck();
  bool IsOwnerDrawn() const override { return true; }
  bool DrawCell(int32_t Row, const TRect& Rect, TOwnerDrawState State) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
  struct TCheckState {
    bool Checked = false;
    bool Enabled = true;
  };
  const TCheckState& StateAt(int32_t Index) const;
  std::vector<TCheckState> FStates;
};
