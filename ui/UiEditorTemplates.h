#pragma once
// The formula editor's code templates: a short pattern typed before the
// caret expands into a snippet of formula text. In a template text "|" marks
// where the caret goes, "||" is a literal bar and CR starts a new indented
// line. The editor section of the configuration owns the list and stores it
// as the settings list "Template".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/Serializers.h"

class TMenuItem;

// One template; its settings are the three texts.
class TEditorTemplate : public TObject {
public:
  TEditorTemplate(std::string Pattern, std::string Description, std::string Template);
  // Reads itself.
  explicit TEditorTemplate(TSettingSerializer* Reader);
  void Serialize(TSettingSerializer* Serializer);

  std::string Description;
  std::string Pattern;
  std::string Template;
};

// An owned, ordered list of templates.
class TEditorTemplateList : public TObject {
public:
  void Add(const std::string& Pattern, const std::string& Description, const std::string& Template);
  // Raises EListError for an index outside 0..Count-1.
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TEditorTemplate* GetItem(int32_t Index) const;
  // Clears, then copies every template of Other in order.
  void Assign(const TEditorTemplateList& Other);
  // By pattern without regard to ASCII case; equal patterns keep their order.
  void Sort();
  // The text of the first template whose pattern equals Pattern without
  // regard to ASCII case; empty when there is none.
  std::string FindTemplate(const std::string& Pattern) const;
  // Clears and adds the 24 default templates.
  void SetDefaults();
  // The list "Template" (items "Template", or "Template_000", "Template_001"
  // ...), each item the three texts of one template. A read replaces the
  // list by the stored items (none when the list is missing).
  void Serialize(TStructuredSerializer* Serializer);

private:
  void ListCallback(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index, int32_t& Count);

  std::vector<std::unique_ptr<TEditorTemplate>> FItems;
};

// A new, disabled menu item captioned "(Empty)", without an owner: the menu
// it is added to frees it. The recent-file menus show it when they have no
// entries.
TMenuItem* MakeEmptyMenuItem();
