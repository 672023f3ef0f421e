#include "fractal/FracGradient.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <vector>

#include "general/GenSetup.h"

TGradient::TGradient(TAnimationContainer* Owner)
    : TAnimationPersistentContainer(Owner != nullptr ? Owner->GetController()
                                                     : GetDummyAnimationController()) {
  SetParent(Owner);
  // Zero-filled: a node created before the first computation reads black and
  // transparent rather than whatever the allocation held.
  FColorTable = std::make_unique<uint32_t[]>(GradientTableSize);
  FColorItems = std::make_unique<TGradientColorItems>(this);
  FOpacityItems = std::make_unique<TGradientOpacityItems>(this);
  SetDefault();
  FColorItems->SetActive(true);
  FModified = false;
}

TGradient::~TGradient() {
  if (FOnDestroy) FOnDestroy(this);
  FChangedColorNode = nullptr;
  FChangedOpacityNode = nullptr;
  FOpacityItems.reset();
  FColorItems.reset();
  FColorTable.reset();
}

void TGradient::EndUpdate(const std::string& Caption) {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  if (!Caption.empty()) FUndoCaption = Caption;
  if (--FUpdateCount == 0) FlushChanges();
}

void TGradient::ItemsChanged(TGradientItems* Items, TGradientNode* Node, TGradientAction Action,
                             const std::string& Caption) {
  if (FUpdateState == guUpdating) {
    if (Action != FAction) FAction = gaGeneral;
    if (Items != nullptr && Items == FColorItems.get() && Node != FChangedColorNode)
      FChangedColorNode = nullptr;
    if (Items != nullptr && Items == FOpacityItems.get() && Node != FChangedOpacityNode)
      FChangedOpacityNode = nullptr;
  } else if (FUpdateState == guControllerChange) {
    // A change after the controller's: both are recomputed, so a list's
    // node narrows the recomputation only when it is the same node.
    FUpdateState = guUpdating;
    FAction = Action;
    if (Items != nullptr && Items == FColorItems.get() && Node != FChangedColorNode)
      FChangedColorNode = nullptr;
    if (Items != nullptr && Items == FOpacityItems.get() && Node != FChangedOpacityNode)
      FChangedOpacityNode = nullptr;
  } else {
    FUpdateState = guUpdating;
    FAction = Action;
    if (Items != nullptr && Items == FColorItems.get()) FChangedColorNode = Node;
    if (Items != nullptr && Items == FOpacityItems.get()) FChangedOpacityNode = Node;
  }
  FUndoCaption = Caption;
  Invalidate(Items);
}

void TGradient::Invalidate(TGradientItems* Items) {
  FBuiltInPending = false;
  if (FUpdateState == guIdle) FUpdateState = guChanging;
  if (Items != nullptr && Items == FColorItems.get()) FUpdateTargets.Include(gtColor);
  if (Items != nullptr && Items == FOpacityItems.get()) FUpdateTargets.Include(gtOpacity);
  if (FUpdateCount == 0) FlushChanges();
}

void TGradient::NodeRemoved(TGradientNode* Node) {
  if (Node == FChangedColorNode) FChangedColorNode = nullptr;
  if (Node == FChangedOpacityNode) FChangedOpacityNode = nullptr;
}

void TGradient::MarkControllerChange() {
  if (FUpdateState == guUpdating) FUpdateState = guControllerChange;
}

void TGradient::FlushChanges() {
  if (FUpdateState == guIdle) return;
  // The pending change is taken and cleared first: whatever the owner does
  // when it is told starts from a clean state, also when it fails.
  const TGradientUpdateState State = FUpdateState;
  const TGradientUpdateTargets Targets = FUpdateTargets;
  TGradientNode* ColorNode = FChangedColorNode;
  TGradientNode* OpacityNode = FChangedOpacityNode;
  const bool BuiltIn = FBuiltInPending;
  FBuiltInPending = false;
  FUpdateState = guIdle;
  FUpdateTargets = TGradientUpdateTargets();
  FChangedColorNode = nullptr;
  FChangedOpacityNode = nullptr;

  if (State != guChanging) {
    if (FOnChange && FPreviewCount == 0) {
      const bool Amend =
          State == guControllerChange || (FAction != gaGeneral && FAction == FLastAction);
      FOnChange(this, Amend ? gaHistoryUpdate : gaHistoryAdd, FUndoCaption);
    }
    if (BuiltIn && Targets.Contains(gtColor) && Targets.Contains(gtOpacity)) {
      UpdateBuiltInTable();
    } else {
      if (Targets.Contains(gtColor)) FColorItems->UpdateTable(ColorNode);
      if (Targets.Contains(gtOpacity)) FOpacityItems->UpdateTable(OpacityNode);
    }
    if (FOnChange && !Targets.Empty()) FOnChange(this, gaRedraw, "");
    if (Targets.Contains(gtOpacity)) UpdateTransparency();
    FLastAction = FAction;
    FModified = true;
  }
  if (FOnUpdated) FOnUpdated(this);
}

void TGradient::BeginPreview() {
  if (FPreviewCount == 0) {
    FPreviewText = SaveToText("Default");
    if (FOnChange) FOnChange(this, gaBeginPreview, "");
  }
  ++FPreviewCount;
}

void TGradient::EndPreview(TGradientEndPreviewAction Action, const std::string& Caption) {
  assert(FPreviewCount > 0 && "EndPreview without BeginPreview");
  if (FPreviewCount <= 0) return;
  if (FPreviewCount == 1 && Action == epCancel) {
    // Read back while the preview is still open: the restore makes no undo
    // step. The preview ends also when the text cannot be read.
    try {
      LoadFromText(FPreviewText);
    } catch (...) {
      --FPreviewCount;
      throw;
    }
  }
  --FPreviewCount;
  if (FPreviewCount == 0 && Action == epApply) ItemsChanged(FColorItems.get(), nullptr, gaGeneral, Caption);
}

void TGradient::RevertPreview() {
  if (FPreviewCount > 0) LoadFromText(FPreviewText);
}

void TGradient::SetTitle(const std::string& Text) {
  if (Text == FTitle) return;
  FTitle = Text;
  Invalidate(nullptr);
}

void TGradient::SetComments(const std::string& Text) {
  if (Text == FComments) return;
  FComments = Text;
  ItemsChanged(nullptr, nullptr, gaComments, "Comments");
}

void TGradient::SetLinked(bool Value) {
  if (Value == FLinked) return;
  FLinked = Value;
  FOpacityItems->SetLink(Value ? FColorItems.get() : nullptr);
}

void TGradient::SetBuiltInDefault() {
  FColorItems->SetDefault();
  FOpacityItems->SetDefault();
  // After the lists' own changes: a later change within the same update
  // clears it again. Linked lists share their nodes, so their defaults
  // differ from the unlinked ones the shared table holds.
  FBuiltInPending = !FLinked;
}

void TGradient::UpdateBuiltInTable() {
  // Every layer starts with this gradient; its table (the gradient part,
  // not the owner's entries behind it) is computed once per process and
  // copied from then on.
  static std::mutex Lock;
  static std::vector<uint32_t> Table;
  std::lock_guard Guard(Lock);
  if (Table.empty()) {
    FColorItems->UpdateTable(nullptr);
    FOpacityItems->UpdateTable(nullptr);
    Table.assign(FColorTable.get(), FColorTable.get() + GradientEntryCount);
  } else {
    std::copy(Table.begin(), Table.end(), FColorTable.get());
  }
}

void TGradient::SetDefault() {
  IAnimationController* Controller = GetController();
  Controller->SuspendRecording();
  try {
    InGradientUpdate(*this, "", [&] {
      SetBuiltInDefault();
      const TConfigManager* Manager = GetConfigManager();
      const TGradientConfiguration* Config = Manager != nullptr ? Manager->GetGradient() : nullptr;
      if (Config == nullptr || Config->DefaultFile.empty() || Config->DefaultEntry.empty()) return;
      const std::string OldTitle = FTitle;
      const std::string OldComments = FComments;
      try {
        auto Reader = TParReader::CreateFromFile(Config->DefaultFile, Config->DefaultEntry);
        ReadPar(*Reader, {glLoadParComments});
      } catch (const Exception&) {
        // A default gradient that cannot be read leaves the built-in one, not
        // whatever part of it was read.
        FTitle = OldTitle;
        FComments = OldComments;
        SetBuiltInDefault();
      }
    });
  } catch (...) {
    Controller->ResumeRecording();
    throw;
  }
  Controller->ResumeRecording();
}

void TGradient::CopyOpacityToColor() {
  SetLinked(false);
  InGradientUpdate(*this, "", [&] {
    FColorItems->Clear();
    for (int32_t I = 0; I < FOpacityItems->GetCount(); ++I) {
      TGradientOpacityNode* Source = FOpacityItems->GetNode(I);
      const uint32_t Level = static_cast<uint32_t>(Source->GetOpacity()) & 0xFF;
      const int32_t Index = FColorItems->InsertNode(Source->GetPositionValue()->GetValue());
      FColorItems->GetNode(Index)->SetColor(Level * 0x010101u);
    }
  });
}

void TGradient::OpacityToColor() {
  InGradientUpdate(*this, "", [&] {
    CopyOpacityToColor();
    FOpacityItems->Clear();
  });
}

void TGradient::UpdateTransparency() {
  bool Value = false;
  for (int32_t I = 0; I < FOpacityItems->GetCount(); ++I)
    if (FOpacityItems->GetNode(I)->GetOpacity() <= 254) {
      Value = true;
      break;
    }
  if (Value == FTransparent) return;
  FTransparent = Value;
  if (FOnTransparencyChange) FOnTransparencyChange(this);
}
