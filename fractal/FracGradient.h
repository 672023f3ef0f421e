#pragma once
// The gradient of one layer: a colour node list and an opacity node list on a
// circular scale of 400 positions, turned into the colour table that the
// calculation reads. The gradient has its own update protocol: the node
// lists report changes, which are flushed once at the end of the outermost
// update, telling the owner how the change enters the undo history and when
// to redraw. Previews are cancellable runs of edits that make no undo steps.
// It reads and writes the "gradient" and "opacity" sections of parameter
// text.
//
// A gradient without owner stands alone on the shared substitute controller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "entries/CompPersistent.h"
#include "fractal/FracGradientInterpolator.h"
#include "fractal/FracGradientNodes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TGradientUpdateState : uint8_t { guIdle, guChanging, guControllerChange, guUpdating };

// Which list's channels of the colour table are stale.
enum TGradientUpdateTarget : uint8_t { gtColor, gtOpacity };
constexpr int32_t GradientUpdateTargetCount = gtOpacity + 1;
using TGradientUpdateTargets = TSet<TGradientUpdateTarget, GradientUpdateTargetCount>;

// What OnChange tells the owner.
enum TGradientUpdateAction : uint8_t { gaBeginPreview, gaRedraw, gaHistoryAdd, gaHistoryUpdate };

enum TGradientEndPreviewAction : uint8_t { epApply, epCancel };

enum TGradientLoadOption : uint8_t { glLoadParComments, glLoadingFromFile, glLoadingFromFractal };
constexpr int32_t GradientLoadOptionCount = glLoadingFromFractal + 1;
using TGradientLoadOptions = TSet<TGradientLoadOption, GradientLoadOptionCount>;

enum TGradientSaveOption : uint8_t {
  gsColor,
  gsOpacity,
  gsActive,
  gsCaption,
  gsCommentsSeparately,
  gsSavingToFile,
  gsSelected
};
constexpr int32_t GradientSaveOptionCount = gsSelected + 1;
using TGradientSaveOptions = TSet<TGradientSaveOption, GradientSaveOptionCount>;

KX_DECLARE_EXCEPTION(EGradientError, Exception);

class TGradient;
using TGradientEvent = TMethod<void(TGradient* Gradient)>;
using TGradientChangeEvent =
    TMethod<void(TGradient* Gradient, TGradientUpdateAction Action, const std::string& Caption)>;

class TGradient : public TAnimationPersistentContainer {
public:
  // A child container of Owner, or (null) a container on the shared
  // substitute controller. Starts with the default nodes, unmodified.
  explicit TGradient(TAnimationContainer* Owner);
  ~TGradient() override;

  TGradientColorItems* GetColorItems() const { return FColorItems.get(); }
  TGradientOpacityItems* GetOpacityItems() const { return FOpacityItems.get(); }
  // 52480 entries: opacity in bits 24-31, blue 16-23, green 8-15, red 0-7.
  uint32_t* GetColorTable() const { return FColorTable.get(); }
  const std::string& GetTitle() const { return FTitle; }
  const std::string& GetComments() const { return FComments; }
  TGradientAction GetLastAction() const { return FLastAction; }
  bool GetLinked() const { return FLinked; }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool GetTransparent() const { return FTransparent; }
  TGradientUpdateState GetUpdateState() const { return FUpdateState; }
  int32_t GetUpdateCount() const { return FUpdateCount; }

  void SetOnUpdated(const TGradientEvent& Event) { FOnUpdated = Event; }
  void SetOnDestroy(const TGradientEvent& Event) { FOnDestroy = Event; }
  void SetOnTransparencyChange(const TGradientEvent& Event) { FOnTransparencyChange = Event; }
  void SetOnChange(const TGradientChangeEvent& Event) { FOnChange = Event; }

  void BeginUpdate() { ++FUpdateCount; }
  // A non-empty caption becomes the undo caption; the outermost end flushes.
  void EndUpdate(const std::string& Caption);

  // How the node lists report changes (Items and Node may be null).
  void ItemsChanged(TGradientItems* Items, TGradientNode* Node, TGradientAction Action,
                    const std::string& Caption);
  // A display-only change of a list (or of none).
  void Invalidate(TGradientItems* Items);
  // Called inside an update when the animation controller ends one: the
  // pending change amends the last undo step.
  void MarkControllerChange();
  // The next adjustment adds an undo step instead of merging.
  void ResetLastAction() { FLastAction = gaGeneral; }

  void BeginPreview();
  void EndPreview(TGradientEndPreviewAction Action, const std::string& Caption);
  void RevertPreview();
  bool IsPreviewing() const { return FPreviewCount > 0; }

  void SetTitle(const std::string& Text);
  void SetComments(const std::string& Text);
  void SetLinked(bool Value);

  // The built-in nodes, then the configured default gradient entry when
  // the gradient settings name one.
  void SetDefault();
  // The opacity nodes as grey colour nodes, then no opacity nodes.
  void OpacityToColor();
  void CopyOpacityToColor();
  void UpdateTransparency();

  void ReadPar(TParReader& Reader, TGradientLoadOptions Options);
  // Title: Title when none is given.
  void WritePar(TParWriter& Writer, TGradientSaveOptions Options,
                const std::optional<std::string>& Title = std::nullopt);
  void LoadFromPar(TParReader& Reader) override { ReadPar(Reader, {}); }
  void SaveToPar(TParWriter& Writer) override {
    WritePar(Writer, {gsColor, gsOpacity, gsActive, gsSelected});
  }

  // Replaces the gradient by the palette of a MAP file (256 lines of red,
  // green and blue); EGradientError on failure. Opens no update of its own.
  // Defined with the gradient files.
  void LoadFromMapFile(const std::string& FileName);

  // A node list frees a node: a pending change no longer names it.
  void NodeRemoved(TGradientNode* Node);

private:
  void FlushChanges();
  void DoReadPar(TParReader& Reader, TGradientLoadOptions Options);
  void SetBuiltInDefault();
  void UpdateBuiltInTable();

  std::unique_ptr<TGradientColorItems> FColorItems;
  std::string FTitle;
  std::string FComments;
  TGradientAction FLastAction = gaGeneral;
  bool FLinked = false;
  bool FModified = false;
  TGradientEvent FOnUpdated;
  TGradientEvent FOnDestroy;
  TGradientEvent FOnTransparencyChange;
  TGradientChangeEvent FOnChange;
  std::unique_ptr<TGradientOpacityItems> FOpacityItems;
  int32_t FPreviewCount = 0;
  std::string FPreviewText;
  std::unique_ptr<uint32_t[]> FColorTable;
  bool FTransparent = false;
  TGradientAction FAction = gaGeneral;
  TGradientNode* FChangedColorNode = nullptr;
  TGradientNode* FChangedOpacityNode = nullptr;
  std::string FUndoCaption;
  TGradientUpdateState FUpdateState = guIdle;
  TGradientUpdateTargets FUpdateTargets;
  // The pending change leaves the nodes of the built-in default and nothing
  // else: the table is the one every such gradient has (see FlushChanges).
  bool FBuiltInPending = false;
  int32_t FUpdateCount = 0;
};

// Runs Body inside an update of Gradient ended with Caption, also when Body
// raises (an error of that EndUpdate then gives way to the first one).
template <class F>
void InGradientUpdate(TGradient& Gradient, const std::string& Caption, F&& Body) {
  Gradient.BeginUpdate();
  try {
    Body();
  } catch (...) {
    try {
      Gradient.EndUpdate(Caption);
    } catch (...) {
    }
    throw;
  }
  Gradient.EndUpdate(Caption);
}
