#pragma once
// IPv4 addresses and the render server's list of accepted client addresses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/Serializers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// Bad address text: "'%s' is not a valid IP address.".
KX_DECLARE_EXCEPTION(ENetworkError, Exception);

// An IPv4 address in network order: byte 0 is the first number of the dotted
// text. A new address is 127.0.0.1.
class TNetworkAddress : public TObject {
public:
  void Assign(const TNetworkAddress& Source);
  // Index 0..3.
  uint8_t GetByte(int32_t Index) const;
  void SetByte(int32_t Index, uint8_t Value);

  // Dotted decimal.
  std::string GetText() const;
  // Takes every form inet_addr takes (shortened and hexadecimal ones too).
  // Raises ENetworkError, leaving the address unchanged, for text inet_addr
  // refuses, for "255.255.255.255" (which it cannot tell from a failure) and
  // for the empty text.
  void SetText(const std::string& Text);

private:
  uint8_t FBytes[4] = {127, 0, 0, 1};
};

// One accepted address (From equal to To) or a range of them.
class TNetworkAddressFilter : public TObject {
public:
  void Assign(const TNetworkAddressFilter& Source);
  // True when some byte of From is smaller than the same byte of To.
  bool IsRange() const;
  // "From - To" for a range, else From.
  std::string GetText() const;
  // Byte by byte, not as one number: every byte of Address lies between the
  // bytes of From and To at its position.
  bool Matches(const TNetworkAddress& Address) const;
  // "AddressFrom" and "AddressTo" as dotted text; a bad stored text raises
  // ENetworkError.
  void Serialize(TSettingSerializer* Serializer);

  TNetworkAddress& GetFrom() { return FFrom; }
  const TNetworkAddress& GetFrom() const { return FFrom; }
  TNetworkAddress& GetTo() { return FTo; }
  const TNetworkAddress& GetTo() const { return FTo; }

private:
  TNetworkAddress FFrom;
  TNetworkAddress FTo;
};

// The accepted client addresses, in the user's order; owns its filters.
class TNetworkAddressFilterList : public TObject {
public:
  TNetworkAddressFilterList() = default;
  TNetworkAddressFilterList(const TNetworkAddressFilterList&) = delete;
  TNetworkAddressFilterList& operator=(const TNetworkAddressFilterList&) = delete;

  // Appends a filter for 127.0.0.1 alone.
  TNetworkAddressFilter* Add();
  void Assign(const TNetworkAddressFilterList& Source);
  void Clear();
  // Raises EListError for an index out of range.
  void Delete(int32_t Index);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index out of range.
  TNetworkAddressFilter* GetItem(int32_t Index) const;
  // True when some filter matches; an empty list accepts nothing.
  bool Accepts(const TNetworkAddress& Address) const;

  // The list "Filter", one item per filter. A bad stored address raises
  // ENetworkError; the filters read before it stay, the bad one is dropped.
  void Serialize(TStructuredSerializer* Serializer);

private:
  void SerializeItem(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index,
                     int32_t& Count);

  std::vector<std::unique_ptr<TNetworkAddressFilter>> FItems;
};
