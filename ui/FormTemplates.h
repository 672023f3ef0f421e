#pragma once
// The templates chooser (module FormTemplates): a modal dialog listing the
// editor's code templates whose pattern begins with the word typed before
// the caret, the chosen template's text shown below the list. Its
// components come from its form definition (port/); the choosing rules are
// plain functions here, which the window applies to its list.
//
// After OK (button, Return or a double click) GetTemplateText is the chosen
// template's text. Cancelling leaves it as last shown; the caller ignores
// it then.

#include <cstdint>
#include <string>
#include <vector>

#include "general/Serializers.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvMemo;
class TAdvPanel;
class TEditorTemplate;
class TEditorTemplateList;
class TSplitter;

// --- the choosing rules ----------------------------------------------------------

// The templates of List whose pattern begins with Pattern, ASCII case
// ignored, in list order. An empty pattern matches every template.
std::vector<TEditorTemplate*> TemplatesBeginningWith(const TEditorTemplateList& List, const std::string& Pattern);
// The chooser's order of two rows: column 0 by pattern, any other column by
// description, ASCII case ignored; descending negates. Negative, 0 or
// positive.
int32_t CompareTemplateRows(const TEditorTemplate& A, const TEditorTemplate& B, int32_t Column, bool Ascending);
// The chooser's rows for Pattern in the given order (a stable sort, as the
// list view sorts).
std::vector<TEditorTemplate*> TemplateChooserRows(const TEditorTemplateList& List, const std::string& Pattern,
                                                  int32_t SortColumn, bool Ascending);
// A click on the header of Column: the sorted column flips its direction,
// another column becomes the sorted one, ascending.
void TemplateSortClick(int32_t Column, int32_t& SortColumn, bool& Ascending);
// The dialog's caption for Pattern.
std::string TemplatesCaption(const std::string& Pattern);

// --- the window ------------------------------------------------------------------

class TTemplatesForm : public TForm, public ISerialize {
public:
  explicit TTemplatesForm(TComponent* Owner);
  // Stores the placement and settings while the components still exist.
  ~TTemplatesForm() override;

  // Fills the list with the editor configuration's templates that begin
  // with Pattern, sorted, the first one selected and shown; a new pattern
  // also becomes the caption.
  void SetPattern(const std::string& Pattern);
  const std::string& GetPattern() const { return FPattern; }
  const std::string& GetTemplateText() const { return FTemplateText; }
  int32_t GetSortColumn() const { return FSortColumn; }
  bool GetSortAscending() const { return FSortAscending; }

  // "PatternWidth", "DescriptionWidth" (the columns) and "BottomHeight"
  // (the bottom panel) in the window's settings.
  void Serialize(TSettingSerializer* Serializer) override;

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void ListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void ListColumnClick(TObject* Sender, TListColumn* Column);
  void ListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int32_t Data, int32_t& Compare);
  void ListDblClick(TObject* Sender);

  // The components, in the order the definition makes them.
  TSplitter* Splitter = nullptr;
  TAdvPanel* TopPanel = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  // The class library's plain list view; each row's data is its template
  // (owned by the editor configuration, which does not change while the
  // dialog runs).
  TListView* List = nullptr;
  TAdvPanel* BottomPanel = nullptr;
  TAdvMemo* Memo = nullptr;

private:
  std::string FPattern;
  bool FSortAscending = false;
  int32_t FSortColumn = 0;
  std::string FTemplateText;
};
