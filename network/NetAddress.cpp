/*
 * Keeps IPv4 addresses as four bytes, pairs them into From/To filters and holds a list of filters
 * that decides whether a client address is accepted. A check goes from the list to its filters and
 * down to single bytes, ending at the first filter that matches. For the settings, addresses
 * travel as dotted text, and the list serializer calls back into SerializeItem for each step.
 */
#include "network/NetAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cassert>
#include <cstring>

void TNetworkAddress::Assign(const TNetworkAddress& Source) { std::memcpy(FBytes, Source.FBytes, sizeof(FBytes)); }

uint8_t TNetworkAddress::GetByte(int32_t Index) const {
  assert(Index >= 0 && Index < 4 && "an IPv4 address has four bytes");
  return FBytes[Index];
}

void TNetworkAddress::SetByte(int32_t Index, uint8_t Value) {
  assert(Index >= 0 && Index < 4 && "an IPv4 address has four bytes");
  FBytes[Index] = Value;
}

std::string TNetworkAddress::GetText() const {
  in_addr Address;
  // s_addr is in network order just like FBytes, so the bytes are copied as they are, whatever the
  // host's byte order.
  std::memcpy(&Address.s_addr, FBytes, sizeof(FBytes));
  char Text[INET_ADDRSTRLEN];
  // inet_ntoa's text, without its shared buffer.
  inet_ntop(AF_INET, &Address, Text, sizeof(Text));
  return Text;
}

void TNetworkAddress::SetText(const std::string& Text) {
  // A zero byte inside would cut the text short for inet_addr.
  const in_addr_t Address = Text.find('\0') == std::string::npos ? inet_addr(Text.c_str()) : INADDR_NONE;
  if (Address == INADDR_NONE) throw ENetworkError(Format("'%s' is not a valid IP address.", {Text}));
  std::memcpy(FBytes, &Address, sizeof(FBytes));
}

void TNetworkAddressFilter::Assign(const TNetworkAddressFilter& Source) {
  FFrom.Assign(Source.FFrom);
  FTo.Assign(Source.FTo);
}

bool TNetworkAddressFilter::IsRange() const {
  for (int32_t I = 0; I < 4; ++I)
    if (FFrom.GetByte(I) < FTo.GetByte(I)) return true;
  return false;
}

std::string TNetworkAddressFilter::GetText() const {
  if (IsRange()) return Format("%s - %s", {FFrom.GetText(), FTo.GetText()});
  return FFrom.GetText();
}

bool TNetworkAddressFilter::Matches(const TNetworkAddress& Address) const {
  for (int32_t I = 0; I < 4; ++I) {
    const uint8_t B = Address.GetByte(I);
    if (B < FFrom.GetByte(I) || B > FTo.GetByte(I)) return false;
  }
  return true;
}

void TNetworkAddressFilter::Serialize(TSettingSerializer* Serializer) {
  const std::string From = FFrom.GetText();
  FFrom.SetText(Serializer->SerializeString("AddressFrom", From, From));
  const std::string To = FTo.GetText();
  // FFrom already holds its new value if this text is refused, so a caller that needs all or
  // nothing must read into a spare filter.
  FTo.SetText(Serializer->SerializeString("AddressTo", To, To));
}

TNetworkAddressFilter* TNetworkAddressFilterList::Add() {
  FItems.push_back(std::make_unique<TNetworkAddressFilter>());
  // Each filter has its own heap block, so this pointer survives growth of the vector and dies
  // with Delete or Clear.
  return FItems.back().get();
}

void TNetworkAddressFilterList::Assign(const TNetworkAddressFilterList& Source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&Source == this) return;
  Clear();
  for (const auto& Item : Source.FItems) Add()->Assign(*Item);
}

void TNetworkAddressFilterList::Clear() { FItems.clear(); }

void TNetworkAddressFilterList::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  FItems.erase(FItems.begin() + Index);
}

TNetworkAddressFilter* TNetworkAddressFilterList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[Index].get();
}

bool TNetworkAddressFilterList::Accepts(const TNetworkAddress& Address) const {
  for (const auto& Item : FItems)
    if (Item->Matches(Address)) return true;
  return false;
}

void TNetworkAddressFilterList::Serialize(TStructuredSerializer* Serializer) {
  Serializer->SerializeList("Filter", TSerializeListCallback(this, &TNetworkAddressFilterList::SerializeItem));
}

void TNetworkAddressFilterList::SerializeItem(TSerializeListAction Action, TStructuredSerializer* Serializer,
                                              int32_t Index, int32_t& Count) {
  // Index counts only for slWrite; read items are appended in the order they arrive.
  switch (Action) {
    case slClear:
      Clear();
      break;
    case slRead: {
      // Appended only once both addresses were read, so a bad stored item
      // never leaves a filter behind.
      auto Item = std::make_unique<TNetworkAddressFilter>();
      Item->Serialize(Serializer);
      FItems.push_back(std::move(Item));
      break;
    }
    case slGetCount:
      Count = GetCount();
      break;
    case slWrite:
      GetItem(Index)->Serialize(Serializer);
      break;
  }
}
