/*
 * Checks IPv4 addresses, filters made of two of them and lists of such filters, from parsing and
 * printing to matching, copying and storing. Address and Filter build the values from text. The
 * storing tests run the list's Serialize against TMemorySerializer, where each nested item holds
 * one filter under AddressFrom and AddressTo.
 */
#include "network/NetAddress.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TNetworkAddress Address(const std::string& Text) {
  TNetworkAddress A;
  A.SetText(Text);
  return A;
}

TNetworkAddressFilter Filter(const std::string& From, const std::string& To) {
  TNetworkAddressFilter F;
  F.GetFrom().SetText(From);
  F.GetTo().SetText(To);
  return F;
}

// Settings in memory: strings by name and lists of nested items. A writer
// fills it, a reader made from it answers what was written.
class TMemorySerializer : public TStructuredSerializer {
public:
  explicit TMemorySerializer(bool Writing) : FWriting(Writing) {}

  // A writer hands back Value and ignores Default. A reader ignores Value and answers Default for
  // a name it does not hold, which is how a missing address gets its fallback.
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override {
    if (FWriting) {
      Values[Name] = Value;
      return Value;
    }
    const auto It = Values.find(Name);
    return It != Values.end() ? It->second : Default;
  }

  // A writer first has the callback put the number of items in Count, then has it fill one new
  // nested writer per index. A reader sends slClear before the first slRead, so that old items can
  // go first. An exception from the callback ends the loop and leaves the later items unread.
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override {
    int32_t Count = 0;
    auto& Items = Lists[Name];
    if (FWriting) {
      Callback(slGetCount, nullptr, 0, Count);
      Items.clear();
      for (int32_t I = 0; I < Count; ++I) {
        Items.push_back(std::make_unique<TMemorySerializer>(true));
        Callback(slWrite, Items.back().get(), I, Count);
      }
    } else {
      Callback(slClear, nullptr, 0, Count);
      for (int32_t I = 0; I < static_cast<int32_t>(Items.size()); ++I) Callback(slRead, Items[I].get(), I, Count);
    }
  }

  // Each nested item has its own flag. One left writing would overwrite its stored text with the
  // reading object's value and return that.
  void SetWriting(bool Writing) {
    FWriting = Writing;
    for (auto& [Name, Items] : Lists)
      for (auto& Item : Items) Item->SetWriting(Writing);
  }

  std::map<std::string, std::string> Values;
  std::map<std::string, std::vector<std::unique_ptr<TMemorySerializer>>> Lists;

private:
  bool FWriting;
};

}  // namespace

TEST(NetworkAddress, NewAddressIsLoopbackInNetworkOrder) {
  TNetworkAddress A;
  EXPECT_EQ(A.GetText(), "127.0.0.1");
  A.SetText("1.2.3.4");
  const uint8_t Expected[4] = {1, 2, 3, 4};
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(A.GetByte(I), Expected[I]) << I;
  A.SetByte(3, 200);
  EXPECT_EQ(A.GetText(), "1.2.3.200");
  TNetworkAddress B;
  B.Assign(A);
  EXPECT_EQ(B.GetText(), "1.2.3.200");
}

TEST(NetworkAddress, TextFormsOfInetAddr) {
  const struct {
    const char* Text;
    const char* Dotted;
  } Cases[] = {
      {"192.168.1.5", "192.168.1.5"}, {"0.0.0.0", "0.0.0.0"},     {"255.255.255.254", "255.255.255.254"},
      {"10.1", "10.0.0.1"},           {"127.1", "127.0.0.1"},     {"0x7f.0.0.1", "127.0.0.1"},
      {"010.0.0.1", "8.0.0.1"},       {"3232235777", "192.168.1.1"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Address(C.Text).GetText(), C.Dotted) << C.Text;
}

TEST(NetworkAddress, BadTextRaisesAndKeepsTheAddress) {
  const std::string Bad[] = {"",         "255.255.255.255", "256.1.1.1", "abc",
                             "1.2.3.4.5", "1..2.3",         "-1.2.3.4",  std::string("1.2.3.4\0x", 9)};
  for (const auto& Text : Bad) {
    TNetworkAddress A;
    // A known address is set first, so that a failing SetText that had already changed some bytes
    // would show.
    A.SetText("10.20.30.40");
    try {
      A.SetText(Text);
      ADD_FAILURE() << "accepted '" << Text << "'";
    } catch (const ENetworkError& E) {
      EXPECT_EQ(E.GetMessage(), "'" + Text + "' is not a valid IP address.");
    }
    EXPECT_EQ(A.GetText(), "10.20.30.40") << Text;
  }
}

TEST(NetworkAddressFilter, TextOfSingleAddressAndRange) {
  EXPECT_FALSE(Filter("192.168.1.1", "192.168.1.1").IsRange());
  EXPECT_EQ(Filter("192.168.1.1", "192.168.1.1").GetText(), "192.168.1.1");
  EXPECT_TRUE(Filter("192.168.1.1", "192.168.1.254").IsRange());
  EXPECT_EQ(Filter("192.168.1.1", "192.168.1.254").GetText(), "192.168.1.1 - 192.168.1.254");
  // Some byte of From below To's makes a range, even if another lies above.
  EXPECT_TRUE(Filter("10.0.9.0", "10.0.1.5").IsRange());
  // Both 9s of From lie above To's 1 and 5 and the other bytes are equal, so no byte is below.
  EXPECT_FALSE(Filter("10.0.9.9", "10.0.1.5").IsRange());
}

TEST(NetworkAddressFilter, MatchesByteByByte) {
  const TNetworkAddressFilter Range = Filter("192.168.1.10", "192.168.2.20");
  const TNetworkAddressFilter Reversed = Filter("10.0.0.9", "10.0.0.1");
  const TNetworkAddressFilter Single = Filter("10.0.0.7", "10.0.0.7");
  const struct {
    const TNetworkAddressFilter* F;
    const char* Text;
    bool Matches;
  } Cases[] = {
      {&Range, "192.168.1.15", true},   {&Range, "192.168.2.15", true},    {&Range, "192.168.1.10", true},
      {&Range, "192.168.2.20", true},   {&Range, "192.168.1.200", false},  {&Range, "192.168.3.15", false},
      {&Range, "192.168.1.9", false},   {&Reversed, "10.0.0.5", false},    {&Reversed, "10.0.0.9", false},
      {&Single, "10.0.0.7", true},      {&Single, "10.0.0.8", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.F->Matches(Address(C.Text)), C.Matches) << C.F->GetText() << " " << C.Text;
}

TEST(NetworkAddressFilterList, AcceptsInListOrderAndNothingWhenEmpty) {
  TNetworkAddressFilterList List;
  EXPECT_FALSE(List.Accepts(Address("127.0.0.1")));
  EXPECT_FALSE(List.Accepts(Address("0.0.0.0")));

  // A new filter has the loopback address at both ends, so it accepts that address before anything
  // is set.
  TNetworkAddressFilter* First = List.Add();
  EXPECT_EQ(First->GetText(), "127.0.0.1");
  EXPECT_TRUE(List.Accepts(Address("127.0.0.1")));
  List.Add()->Assign(Filter("10.0.0.1", "10.0.0.50"));
  EXPECT_TRUE(List.Accepts(Address("10.0.0.20")));
  EXPECT_FALSE(List.Accepts(Address("10.0.0.51")));

  List.Delete(0);
  EXPECT_EQ(List.GetCount(), 1);
  EXPECT_FALSE(List.Accepts(Address("127.0.0.1")));
  EXPECT_THROW(List.Delete(1), EListError);
  EXPECT_THROW(List.GetItem(-1), EListError);
}

TEST(NetworkAddressFilterList, AssignCopiesEveryFilter) {
  TNetworkAddressFilterList Source;
  Source.Add()->Assign(Filter("1.1.1.1", "1.1.1.9"));
  Source.Add()->Assign(Filter("2.2.2.2", "2.2.2.2"));
  TNetworkAddressFilterList Copy;
  // This filter must be gone after Assign, which replaces the contents rather than adding to them.
  Copy.Add();
  Copy.Assign(Source);
  ASSERT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy.GetItem(0)->GetText(), "1.1.1.1 - 1.1.1.9");
  EXPECT_EQ(Copy.GetItem(1)->GetText(), "2.2.2.2");
  // Changing the source afterwards shows that the copy holds filters of its own.
  Source.GetItem(0)->GetFrom().SetText("9.9.9.9");
  EXPECT_EQ(Copy.GetItem(0)->GetFrom().GetText(), "1.1.1.1");
  // Assigning a list to itself must not clear the filters it is about to copy.
  Copy.Assign(Copy);
  EXPECT_EQ(Copy.GetCount(), 2);
}

TEST(NetworkAddressFilterList, SerializeWritesAndReadsTheFilterList) {
  TNetworkAddressFilterList List;
  List.Add()->Assign(Filter("192.168.1.1", "192.168.1.254"));
  List.Add()->Assign(Filter("10.0.0.3", "10.0.0.3"));
  TMemorySerializer Store(true);
  List.Serialize(&Store);
  ASSERT_EQ(Store.Lists["Filter"].size(), 2u);
  EXPECT_EQ(Store.Lists["Filter"][0]->Values["AddressFrom"], "192.168.1.1");
  EXPECT_EQ(Store.Lists["Filter"][0]->Values["AddressTo"], "192.168.1.254");
  EXPECT_EQ(Store.Lists["Filter"][1]->Values["AddressTo"], "10.0.0.3");

  Store.SetWriting(false);
  TNetworkAddressFilterList Read;
  // An old filter, to be dropped on slClear before the stored ones are read.
  Read.Add();
  Read.Serialize(&Store);
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.GetItem(0)->GetText(), "192.168.1.1 - 192.168.1.254");
  EXPECT_EQ(Read.GetItem(1)->GetText(), "10.0.0.3");
}

TEST(NetworkAddressFilterList, MissingItemsReadTheirDefault) {
  TMemorySerializer Store(false);
  Store.Lists["Filter"].push_back(std::make_unique<TMemorySerializer>(false));
  Store.Lists["Filter"][0]->Values["AddressTo"] = "127.0.0.9";
  TNetworkAddressFilterList List;
  List.Serialize(&Store);
  ASSERT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.GetItem(0)->GetText(), "127.0.0.1 - 127.0.0.9");
}

TEST(NetworkAddressFilterList, BadStoredAddressRaisesAndLeavesNoFilterBehind) {
  TMemorySerializer Store(false);
  for (const char* To : {"10.0.0.2", "10.0.0.x"}) {
    Store.Lists["Filter"].push_back(std::make_unique<TMemorySerializer>(false));
    Store.Lists["Filter"].back()->Values["AddressFrom"] = "10.0.0.1";
    Store.Lists["Filter"].back()->Values["AddressTo"] = To;
  }
  TNetworkAddressFilterList List;
  try {
    List.Serialize(&Store);
    ADD_FAILURE() << "bad address accepted";
  } catch (const ENetworkError& E) {
    EXPECT_EQ(E.GetMessage(), "'10.0.0.x' is not a valid IP address.");
  }
  // The first filter was read whole and stays; the one whose address raised is not kept half read.
  ASSERT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.GetItem(0)->GetText(), "10.0.0.1 - 10.0.0.2");
}
