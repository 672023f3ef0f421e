/*
 * Offers the templates that fit a typed word and keeps the selected one's text for the caller.
 * SetPattern fills the list and gives each row a pointer to its template; ListCompare takes its
 * sort keys through that pointer, and ListChange takes the text for the memo and FTemplateText.
 * The sort column and direction are shared state: header clicks change them, and ListCompare reads
 * them during each sort. The filtering and ordering rules need no window.
 */
#include "ui/FormTemplates.h"

#include <algorithm>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiSetup.h"

// --- the choosing rules ----------------------------------------------------------

std::vector<TEditorTemplate*> TemplatesBeginningWith(const TEditorTemplateList& List, const std::string& Pattern) {
  std::vector<TEditorTemplate*> Result;
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    TEditorTemplate* Template = List.GetItem(I);
    // "fo" finds "for" and "Format", but not "f", which is shorter than the typed text. The result
    // holds the list's own pointers, not copies.
    if (Template->Pattern.size() >= Pattern.size() &&
        SameText(std::string_view(Template->Pattern).substr(0, Pattern.size()), Pattern))
      Result.push_back(Template);
  }
  return Result;
}

int32_t CompareTemplateRows(const TEditorTemplate& A, const TEditorTemplate& B, int32_t Column, bool Ascending) {
  const int32_t Result = Column == 0 ? CompareText(A.Pattern, B.Pattern) : CompareText(A.Description, B.Description);
  return Ascending ? Result : -Result;
}

std::vector<TEditorTemplate*> TemplateChooserRows(const TEditorTemplateList& List, const std::string& Pattern,
                                                  int32_t SortColumn, bool Ascending) {
  std::vector<TEditorTemplate*> Rows = TemplatesBeginningWith(List, Pattern);
  // Testing for below zero makes equal rows compare false both ways, as std::stable_sort requires.
  // Equal rows keep their list order in descending sorts too, because negating 0 changes nothing.
  std::stable_sort(Rows.begin(), Rows.end(), [&](const TEditorTemplate* A, const TEditorTemplate* B) {
    return CompareTemplateRows(*A, *B, SortColumn, Ascending) < 0;
  });
  return Rows;
}

// Starting from column 0 ascending, a click on 0 gives 0 descending, then a click on 1 gives 1
// ascending, and a click on 0 gives 0 ascending again: the earlier direction is not remembered.
void TemplateSortClick(int32_t Column, int32_t& SortColumn, bool& Ascending) {
  if (Column == SortColumn) {
    Ascending = !Ascending;
  } else {
    SortColumn = Column;
    Ascending = true;
  }
}

std::string TemplatesCaption(const std::string& Pattern) { return Format("Templates Matching '%s'", {Pattern}); }

// --- the window ------------------------------------------------------------------

TTemplatesForm::TTemplatesForm(TComponent* Owner) : TForm(Owner) {}

TTemplatesForm::~TTemplatesForm() { BeforeDestruction(); }

void TTemplatesForm::SetPattern(const std::string& Pattern) {
  // An unchanged pattern skips only the caption; the rows are rebuilt on each call.
  if (Pattern != FPattern) {
    FPattern = Pattern;
    SetCaption(TemplatesCaption(Pattern));
  }
  if (List == nullptr) return;
  TUIConfigManager* Manager = GetUIConfigManager();
  TListItems& Items = List->GetItems();
  Items.BeginUpdate();
  try {
    Items.Clear();
    if (Manager != nullptr)
      for (TEditorTemplate* Template : TemplatesBeginningWith(*Manager->GetEditorConfig()->GetTemplates(), FPattern)) {
        TListItem* Item = Items.Add();
        Item->SetCaption(Template->Pattern);
        Item->GetSubItems().Add(Template->Description);
        Item->SetData(Template);
      }
  } catch (...) {
    Items.EndUpdate();
    throw;
  }
  Items.EndUpdate();
  // Sorting waits until the rows have their data, since ListCompare dereferences it without a null
  // test. Row 0 is the first in sort order only after this.
  List->AlphaSort();
  if (Items.GetCount() > 0) {
    TListItem* First = Items.GetItem(0);
    List->SetSelected(First);
    First->MakeVisible(false);
    // The list reports only the user's selection changes.
    ListChange(List, First, ctState);
  }
}

void TTemplatesForm::Serialize(TSettingSerializer* S) {
  if (List != nullptr && List->GetColumns().GetCount() >= 2) {
    TListColumn* PatternColumn = List->GetColumns()[0];
    TListColumn* DescriptionColumn = List->GetColumns()[1];
    // The current width goes in as the value, and a negative result is raised to 0.
    PatternColumn->SetWidth(std::max(0, S->SerializeIntegerValue("PatternWidth", PatternColumn->GetWidth())));
    DescriptionColumn->SetWidth(
        std::max(0, S->SerializeIntegerValue("DescriptionWidth", DescriptionColumn->GetWidth())));
  }
  if (BottomPanel != nullptr)
    BottomPanel->SetHeight(std::max(0, S->SerializeIntegerValue("BottomHeight", BottomPanel->GetHeight())));
}

void TTemplatesForm::FormCreate(TObject*) {
  // Restored first, so that FormResize lays the controls out from the restored panel height.
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  FormResize(this);
  // The member starts out false, so SetPattern sorts ascending only if this handler has run before
  // it.
  FSortAscending = true;
}

void TTemplatesForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void TTemplatesForm::FormResize(TObject*) {
  // A resize can arrive before the panels exist; there is nothing to lay out then.
  if (TopPanel == nullptr || BottomPanel == nullptr) return;
  // Where scaling leaves the distances unchanged, a panel 400 wide puts the buttons at 297 and
  // makes the list 274 wide.
  const int32_t ButtonLeft = TopPanel->GetWidth() - ScaleDpiValue(103, this);
  OkButton->SetLeft(ButtonLeft);
  CancelButton->SetLeft(ButtonLeft);
  List->SetWidth(TopPanel->GetWidth() - ScaleDpiValue(126, this));
  List->SetHeight(TopPanel->GetHeight() - ScaleDpiValue(14, this));
  Memo->SetWidth(List->GetWidth());
  Memo->SetHeight(BottomPanel->GetHeight() - ScaleDpiValue(14, this));
}

void TTemplatesForm::ListChange(TObject*, TListItem* Item, TItemChange) {
  TListItem* Selected = List->GetSelected();
  // Changes to a row that is not the selected one, such as the row losing the selection, leave the
  // text alone.
  if (Selected == nullptr || Selected != Item) return;
  FTemplateText = static_cast<const TEditorTemplate*>(Selected->GetData())->Template;
  Memo->GetLines().SetText(FTemplateText);
}

void TTemplatesForm::ListColumnClick(TObject*, TListColumn* Column) {
  // The sort state must change before AlphaSort, whose comparisons read it.
  TemplateSortClick(Column->GetIndex(), FSortColumn, FSortAscending);
  List->AlphaSort();
}

// A negative Compare puts Item1 first. Both rows must carry a template as data.
void TTemplatesForm::ListCompare(TObject*, TListItem* Item1, TListItem* Item2, int32_t, int32_t& Compare) {
  Compare = CompareTemplateRows(*static_cast<const TEditorTemplate*>(Item1->GetData()),
                                *static_cast<const TEditorTemplate*>(Item2->GetData()), FSortColumn, FSortAscending);
}

// Closes as OK does; the text was already taken when the row became selected.
void TTemplatesForm::ListDblClick(TObject*) { SetModalResult(mrOk); }
