#include "ui/UiFileHistory.h"

#include <algorithm>

#include "general/CommonUtilsFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/UiShellHooks.h"

int32_t TFileHistoryManager::AddItem(const std::string& FileName, const std::string& Title) {
  TFileHistoryItem Item;
  if (!FileName.empty()) {
    auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TFileHistoryItem& Each) {
      return SameText(Each.FileName, FileName) && SameText(Each.Title, Title);
    });
    if (It != FItems.end()) {
      Item = std::move(*It);
      FItems.erase(It);
    }
  }
  Item.FileName = FileName;
  Item.Title = Title;
  FItems.insert(FItems.begin(), std::move(Item));
  if (static_cast<int32_t>(FItems.size()) > MaxItems) FItems.resize(MaxItems);
  FPendingAttach = true;
  return 0;
}

void TFileHistoryManager::SetTitle(TCustomForm* Form, const std::string& Title) {
  const int32_t Index = IndexOfForm(Form);
  if (Index >= 0) FItems[static_cast<size_t>(Index)].Title = Title;
}

void TFileHistoryManager::RestoreFormState(TCustomForm* Form) {
  if (!FPendingAttach || FItems.empty() || FItems.front().Form != nullptr) return;
  TFileHistoryItem& Item = FItems.front();
  Item.Form = Form;
  if (Item.Rect.Right > Item.Rect.Left && Item.Rect.Bottom > Item.Rect.Top) {
    TRect Bounds = Item.Rect;
    if (Screen != nullptr) FitRectToWorkArea(Bounds, Screen->GetWorkAreas());
    Form->SetBoundsRect(Bounds);
  }
  if (auto* Owner = dynamic_cast<IFileHistoryFlagsOwner*>(Form); Owner != nullptr && Item.Flags != -1)
    Owner->SetFlags(Item.Flags);
}

void TFileHistoryManager::StoreFormState(TCustomForm* Form) {
  const int32_t Index = IndexOfForm(Form);
  if (Index < 0) return;
  if (Index == 0) FPendingAttach = false;
  TFileHistoryItem& Item = FItems[static_cast<size_t>(Index)];
  if (Item.FileName.empty()) {
    FItems.erase(FItems.begin() + Index);
    return;
  }
  Item.Rect = Form->GetBoundsRect();
  if (auto* Owner = dynamic_cast<IFileHistoryFlagsOwner*>(Form); Owner != nullptr) Item.Flags = Owner->GetFlags();
  Item.Form = nullptr;
}

void TFileHistoryManager::ChangeFile(TCustomForm* Form, const std::string& FileName, const std::string& Title) {
  StoreFormState(Form);
  AddItem(FileName, Title);
  FItems.front().Form = Form;
  FPendingAttach = false;
}

std::vector<TFileHistoryMenuLine> TFileHistoryManager::MenuLines(int32_t HistorySize) const {
  std::vector<TFileHistoryMenuLine> Lines;
  const size_t Limit = static_cast<size_t>(std::clamp(HistorySize, 0, MaxMenuLines));
  for (size_t I = 0; I < FItems.size() && Lines.size() < Limit; ++I) {
    const TFileHistoryItem& Item = FItems[I];
    if (Item.FileName.empty()) continue;
    TFileHistoryMenuLine Line;
    const std::string Shown = Item.Title.empty() ? ExtractFileTitle(Item.FileName) : Item.Title;
    Line.Caption = Format("&%d %s", {static_cast<int32_t>(Lines.size() + 1), Shown});
    Line.Hint = Item.Title.empty() ? Format("Opens '%s'.", {Item.FileName})
                                   : Format("Opens '%s' in '%s'.", {Item.Title, Item.FileName});
    Line.Tag = static_cast<int32_t>(I);
    Lines.push_back(std::move(Line));
  }
  if (Lines.empty()) Lines.push_back({"(Empty)", "", -1});
  return Lines;
}

int32_t TFileHistoryManager::IndexOfForm(const TCustomForm* Form) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Form == Form) return static_cast<int32_t>(I);
  return -1;
}

void TFileHistoryManager::SetItems(std::vector<TFileHistoryItem> Items) {
  FItems = std::move(Items);
  FPendingAttach = false;
}
