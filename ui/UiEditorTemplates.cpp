/*
 * Builds, edits and searches the list of snippet templates and carries it through the settings.
 * SetDefaults copies a constant table into the list, while Serialize hands ListCallback to the
 * serializer, which clears, reads, counts and writes the items through it. Delete and writing
 * reach items through GetItem and so share its range check. The list owns its items, so a pointer
 * from GetItem dies with Clear, Delete, Assign, SetDefaults or a read.
 */
#include "ui/UiEditorTemplates.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Menus.h"

namespace {

// Holds bare pointers to string literals; Add copies them into std::string, so edits to the list
// never reach the table.
struct TDefaultTemplate {
  const char* Pattern;
  const char* Description;
  const char* Template;
};

// In the order the list shows them before the user sorts it.
constexpr TDefaultTemplate DefaultTemplates[] = {
    {"if", "if statement", "if |\r  \rendif"},
    {"ife", "if/else statement", "if |\r  \relse\r  \rendif"},
    {"ie", "elseif clause", "elseif |\r  "},
    {"lw", "while loop", "while |\r  \rendwhile"},
    {"lr", "repeat/until loop", "repeat\r  \runtil |"},
    {"sg", "global section", "global:\r  |"},
    {"si", "init section", "init:\r  |"},
    {"sl", "loop section", "loop:\r  |"},
    {"sb", "bailout section", "bailout:\r  |"},
    {"sf", "final section", "final:\r  |"},
    {"st", "transform section", "transform:\r  |"},
    {"sd", "default section", "default:\r  |"},
    {"sdt", "default section with title", "default:\r  title = \"|\""},
    {"ss", "switch section", "switch:\r  |"},
    {"db", "bool declaration", "bool |"},
    {"dba", "bool array declaration", "bool |[]"},
    {"di", "int declaration", "int |"},
    {"dia", "int array declaration", "int |[]"},
    {"df", "float declaration", "float |"},
    {"dfa", "float array declaration", "float |[]"},
    {"dc", "complex declaration", "complex |"},
    {"dca", "complex array declaration", "complex |[]"},
    {"p", "param/endparam block", "param |\r  caption = \"\"\rendparam"},
    {"f", "func/endfunc block", "func |\r  caption = \"\"\rendfunc"},
};
// Changing the number of rows without changing this number stops the build; the header states the
// same count.
static_assert(std::size(DefaultTemplates) == 24, "the default templates");

}  // namespace

TEditorTemplate::TEditorTemplate(std::string Pattern, std::string Description, std::string Template)
    : Description(std::move(Description)), Pattern(std::move(Pattern)), Template(std::move(Template)) {}

TEditorTemplate::TEditorTemplate(TSettingSerializer* Reader) { Serialize(Reader); }

// Works in both directions: each text goes in as the current value and is replaced by what the
// serializer returns, so the reading constructor and slWrite share the same three keys.
void TEditorTemplate::Serialize(TSettingSerializer* S) {
  Description = S->SerializeString("Description", Description, "");
  Pattern = S->SerializeString("Pattern", Pattern, "");
  Template = S->SerializeString("Template", Template, "");
}

void TEditorTemplateList::Add(const std::string& Pattern, const std::string& Description,
                              const std::string& Template) {
  FItems.push_back(std::make_unique<TEditorTemplate>(Pattern, Description, Template));
}

void TEditorTemplateList::Delete(int32_t Index) {
  // Called for its range check alone; erase with an index outside the list would be undefined.
  GetItem(Index);
  FItems.erase(FItems.begin() + Index);
}

TEditorTemplate* TEditorTemplateList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

void TEditorTemplateList::Assign(const TEditorTemplateList& Other) {
  // Without this test Clear would empty the list before it could be copied from itself.
  if (&Other == this) return;
  Clear();
  for (const auto& T : Other.FItems) Add(T->Pattern, T->Description, T->Template);
}

void TEditorTemplateList::Sort() {
  // Stability also keeps lookups unchanged: with "if" ahead of "IF", FindTemplate returns the
  // former's text before and after sorting.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& A, const auto& B) { return CompareText(A->Pattern, B->Pattern) < 0; });
}

std::string TEditorTemplateList::FindTemplate(const std::string& Pattern) const {
  // The scan needs no sorted list. A template whose own text is empty gives the same answer as no
  // match.
  for (const auto& T : FItems)
    if (SameText(T->Pattern, Pattern)) return T->Template;
  return std::string();
}

void TEditorTemplateList::SetDefaults() {
  Clear();
  for (const TDefaultTemplate& T : DefaultTemplates) Add(T.Pattern, T.Description, T.Template);
}

void TEditorTemplateList::ListCallback(TSerializeListAction Action, TStructuredSerializer* Serializer,
                                       int32_t Index, int32_t& Count) {
  switch (Action) {
    case slClear:
      Clear();
      break;
    case slRead:
      // Appends and ignores Index, so the items keep the order in which they are read.
      FItems.push_back(std::make_unique<TEditorTemplate>(Serializer));
      break;
    case slGetCount:
      Count = GetCount();
      break;
    case slWrite:
      GetItem(Index)->Serialize(Serializer);
      break;
  }
}

void TEditorTemplateList::Serialize(TStructuredSerializer* Serializer) {
  Serializer->SerializeList("Template", TSerializeListCallback(this, &TEditorTemplateList::ListCallback));
}

TMenuItem* MakeEmptyMenuItem() {
  auto* Item = new TMenuItem(nullptr);
  Item->SetCaption("(Empty)");
  Item->SetEnabled(false);
  return Item;
}
