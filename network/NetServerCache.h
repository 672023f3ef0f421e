#pragma once
// The render server's store of parameter texts. A client sends the same
// parameter text for every piece of a layer, so it first names the text by
// its CRC-32 and length and sends it only when the server does not hold it.
// One store serves every client of the server (a second client rendering the
// same layer needs no upload); it keeps the most recently used texts.
//
// The key is the CRC-32 the client declares together with the text's length.
// The server checks the CRC-32 of every text it receives before storing it
// (ReadParameterText in network/NetServerEngine.h), so a text is only ever
// found under its own checksum. What a checksum cannot rule out: an
// authenticated client that crafts a different text of the same length and
// the same CRC-32 replaces the stored one for everybody who names that key.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/CommonClasses.h"

// At most this many texts are kept...
constexpr int32_t NetworkServerCacheMaxEntries = 32;
// ... holding at most this many bytes together, except that the newest text
// is always kept, however long.
constexpr int32_t NetworkServerCacheMaxSize = 4194304;

class TNetworkServerCacheEntry : public TObject {
public:
  TNetworkServerCacheEntry(uint32_t Crc, std::string Text) : Crc(Crc), Text(std::move(Text)) {}

  uint32_t Crc;
  std::string Text;
};

class TNetworkServerCache : public TLockedObject {
public:
  TNetworkServerCache() = default;

  // Drops the least recently used texts while the cache is full or Text
  // would not fit beside them, then stores Text as the most recently used.
  void Add(uint32_t Crc, const std::string& Text);
  // The text stored under Crc that is exactly Length bytes long, which then
  // becomes the most recently used; empty when there is none.
  std::string Find(uint32_t Crc, int32_t Length);
  // Drops every text.
  void Clear();

  int32_t GetCount();
  // The bytes of all texts held.
  int64_t GetTotalSize();

private:
  // Most recently used first.
  std::vector<std::unique_ptr<TNetworkServerCacheEntry>> FEntries;
  int64_t FTotalSize = 0;
};

// The server's one cache, made on first use and freed at exit.
TNetworkServerCache* GetNetworkServerCache();
