#pragma once
// Documents for tests: a document that records what its update protocol
// hands to the undo history instead of keeping one, and helpers that build
// small layer trees.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"

// Documents take Limits for as long as this lives; the previous ones come
// back after.
class TDocumentLimitsScope {
public:
  explicit TDocumentLimitsScope(const TDocumentLimits& Limits) : FPrevious(SetDocumentLimits(Limits)) {}
  ~TDocumentLimitsScope() { SetDocumentLimits(FPrevious); }
  TDocumentLimitsScope(const TDocumentLimitsScope&) = delete;
  TDocumentLimitsScope& operator=(const TDocumentLimitsScope&) = delete;

private:
  TDocumentLimits FPrevious;
};

// One call of SaveUndoState or StoreLayerUndoData.
struct TRecordedStep {
  TFractalHistoryMode Mode = fhNothing;
  std::string Caption;
  friend bool operator==(const TRecordedStep&, const TRecordedStep&) = default;
};

inline std::ostream& operator<<(std::ostream& Stream, const TRecordedStep& Step) {
  return Stream << "{" << static_cast<int>(Step.Mode) << ", \"" << Step.Caption << "\"}";
}

// Records the undo steps (SaveUndoState), the layer data kept for undo
// (StoreLayerUndoData) and every processed change (OnChange).
template <class TBase>
class TRecordingFractalOf : public TBase {
public:
  explicit TRecordingFractalOf(TCalculationPurpose Purpose = cpNormal) : TBase(Purpose) {}
  ~TRecordingFractalOf() override { this->Finalize(); }

  void SaveUndoState(TFractalHistoryMode Mode, const std::string& Caption) override {
    Steps.push_back({Mode, Caption});
  }
  void StoreLayerUndoData(TFractalHistoryMode Mode, TLayerItem* Item) override {
    LayerData.push_back({Mode, Item != nullptr ? Item->GetCaption() : std::string()});
  }
  bool IsRestoringUndo() override { return RestoringUndo; }

  // The recorded steps, emptied.
  std::vector<TRecordedStep> TakeSteps() {
    std::vector<TRecordedStep> Result;
    Result.swap(Steps);
    return Result;
  }

  std::vector<TRecordedStep> Steps;
  std::vector<TRecordedStep> LayerData;
  bool RestoringUndo = false;
};

using TRecordingFractal = TRecordingFractalOf<TCustomFractal>;
using TRecordingDisplayFractal = TRecordingFractalOf<TFractal>;

// The captions of the flat list, top first, groups as "name[", each item
// followed by "*" when selected and "!" when active: "A* B! C".
inline std::string DescribeItems(TCustomFractal& Fractal) {
  std::string Result;
  TLayerRefList& Items = Fractal.GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    TLayerItem* Item = Items.GetItem(I);
    if (!Result.empty()) Result += ' ';
    Result += Item->GetCaption();
    if (dynamic_cast<TLayerGroup*>(Item) != nullptr) Result += '[';
    if (Item->GetSelected()) Result += '*';
    if (Item == Fractal.GetActiveItem()) Result += '!';
  }
  return Result;
}

// Every item of the tree has the document's update count and its flat
// index is its place in the flat list.
inline void ExpectConsistentTree(TCustomFractal& Fractal) {
  TLayerRefList& Items = Fractal.GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    TLayerItem* Item = Items.GetItem(I);
    EXPECT_EQ(Item->GetUpdateCount(), Fractal.GetUpdateCount()) << "item " << I << " " << Item->GetCaption();
    EXPECT_EQ(Item->GetFlatIndex(), I) << Item->GetCaption();
  }
  if (Items.GetCount() > 0) {
    ASSERT_GE(Fractal.GetActiveIndex(), 0);
    ASSERT_LT(Fractal.GetActiveIndex(), Items.GetCount());
    EXPECT_EQ(Items.GetItem(Fractal.GetActiveIndex()), Fractal.GetActiveItem());
  }
}
