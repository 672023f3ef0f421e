#include "platform/vcl/FormsToolbar.h"

#include <map>
#include <set>

#include "platform/vcl/Forms.h"

namespace {

// The items each live form's window announced. Only the main thread touches
// it; an entry lives from the first announcement to the form's destructor.
std::map<const TCustomForm*, std::set<std::string>>& FormsToolbarItems() {
  static auto* Items = new std::map<const TCustomForm*, std::set<std::string>>();
  return *Items;
}

}  // namespace

bool FormHasToolbarItem(const TCustomForm* Form, const std::string& Identifier) {
  if (Form == nullptr) return false;
  const auto& Items = FormsToolbarItems();
  const auto Found = Items.find(Form);
  return Found != Items.end() && Found->second.count(Identifier) != 0;
}

void FormToolbarItemEvent(TCustomForm* Form, int64_t Kind, const std::string& Identifier, int64_t Index) {
  if (Form == nullptr || Identifier.empty()) return;
  if (Kind == 2) {
    FormsToolbarItems()[Form].insert(Identifier);
    return;
  }
  if (auto* Client = dynamic_cast<IToolbarItemClient*>(Form->FindComponent(Identifier)))
    Client->ToolbarItemAction(Kind, Index);
}

void FormToolbarItemsForget(const TCustomForm* Form) {
  auto& Items = FormsToolbarItems();
  Items.erase(Form);
}
