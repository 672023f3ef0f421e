#include "network/NetServerFilters.h"

namespace {

std::unique_ptr<TObject> CreateFilterList() { return std::make_unique<TNetworkAddressFilterList>(); }

void SerializeFilterList(TObject* Filters, TStructuredSerializer* Serializer) {
  static_cast<TNetworkAddressFilterList*>(Filters)->Serialize(Serializer);
}

}  // namespace

void RegisterServerFilterList() {
  TServerFilterListClass Class;
  Class.Create = &CreateFilterList;
  Class.Serialize = &SerializeFilterList;
  SetServerFilterListClass(Class);
}

TNetworkAddressFilterList* GetServerFilters(const TServerConfiguration& Server) {
  return dynamic_cast<TNetworkAddressFilterList*>(Server.GetFilters());
}
