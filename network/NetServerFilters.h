#pragma once
// The render server's section of the configuration owns a list of accepted
// client addresses; the configuration lives in the library below this one
// and learns here how to make and serialize the list.

#include "general/GenSetup.h"
#include "network/NetAddress.h"

// Server sections created from now on own a TNetworkAddressFilterList and
// serialize it as their list "Filter"; typed passwords become the key state
// of the challenge response (TNetworkKeyState, network/NetDigest.h). Call once at start, before the
// configuration manager is made.
void RegisterServerFilterList();

// The server section's filter list; nullptr when the section was created before
// RegisterServerFilterList.
TNetworkAddressFilterList* GetServerFilters(const TServerConfiguration& Server);
