/*
 * Connects the address filter list to the configuration through plain function pointers, which
 * handle it only as a TObject.
 */
#include "network/NetServerFilters.h"

#include "network/NetDigest.h"

namespace {

std::unique_ptr<TObject> CreateFilterList() { return std::make_unique<TNetworkAddressFilterList>(); }

void SerializeFilterList(TObject* Filters, TStructuredSerializer* Serializer) {
  // The cast is unchecked: Filters must be an object that CreateFilterList made.
  static_cast<TNetworkAddressFilterList*>(Filters)->Serialize(Serializer);
}

std::string PasswordKey(const std::string& Password) { return TNetworkKeyState::FromPassword(Password).ToHex(); }

}  // namespace

void RegisterServerFilterList() {
  SetServerPasswordKeyMaker(&PasswordKey);
  TServerFilterListClass Class;
  Class.Create = &CreateFilterList;
  Class.Serialize = &SerializeFilterList;
  SetServerFilterListClass(Class);
}

TNetworkAddressFilterList* GetServerFilters(const TServerConfiguration& Server) {
  // dynamic_cast answers nullptr for a missing list and for one of another class alike.
  return dynamic_cast<TNetworkAddressFilterList*>(Server.GetFilters());
}
