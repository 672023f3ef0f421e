#include <gtest/gtest.h>

#include <string>

#include "ui/FormServerAddFilter.h"

// What the address filter dialog's OK makes of its two inputs.

TEST(FormServerAddFilterTest, TheInputsGiveAFilterOrNameTheBadOne) {
  struct TCase {
    bool Single;
    const char* From;
    const char* To;
    // The filter's text, or the message of the error.
    const char* Result;
    TServerAddressInput Bad;
  };
  const TCase Cases[] = {
      {true, "10.0.0.5", "", "10.0.0.5", aiFromAddress},
      // The To field does not count for one address, whatever it holds.
      {true, "10.0.0.5", "x", "10.0.0.5", aiFromAddress},
      // Short forms as inet_addr reads them.
      {true, "10.1", "", "10.0.0.1", aiFromAddress},
      {false, "10.0.0.1", "10.0.0.9", "10.0.0.1 - 10.0.0.9", aiFromAddress},
      {false, "10.0.0.1", "x", "'x' is not a valid IP address.", aiToAddress},
      {false, "10.0.0.1", "", "'' is not a valid IP address.", aiToAddress},
      {false, "x", "10.0.0.9", "'x' is not a valid IP address.", aiFromAddress},
      {true, "300.1.1.1", "", "'300.1.1.1' is not a valid IP address.", aiFromAddress},
      {true, "::1", "", "'::1' is not a valid IP address.", aiFromAddress},
      {true, "255.255.255.255", "", "'255.255.255.255' is not a valid IP address.", aiFromAddress},
      {true, "", "", "'' is not a valid IP address.", aiFromAddress},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << (Case.Single ? "single " : "range ") << Case.From << " " << Case.To);
    TNetworkAddressFilter Filter;
    TServerAddressInput Bad = aiToAddress;
    std::string Result;
    try {
      ReadServerAddressFilter(Case.Single, Case.From, Case.To, Filter, Bad);
      Result = Filter.GetText();
    } catch (const ENetworkError& E) {
      Result = E.GetMessage();
      EXPECT_EQ(Bad, Case.Bad);
    }
    EXPECT_EQ(Result, Case.Result);
  }
}
