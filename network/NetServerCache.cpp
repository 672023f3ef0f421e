/*
 * Keeps the texts in a vector ordered by last use: storing and finding both put an entry at the
 * front, eviction takes from the back, and FTotalSize follows each change under the same lock.
 */
#include "network/NetServerCache.h"

#include <mutex>

#include "general/OrvaneSystem.h"

void TNetworkServerCache::Add(uint32_t Crc, const std::string& Text) {
  auto Entry = std::make_unique<TNetworkServerCacheEntry>(Crc, Text);
  const int64_t Length = static_cast<int64_t>(Entry->Text.size());
  std::lock_guard Guard(*this);
  // An empty list ends the loop too, so a text above the limit is stored alone. With 4,000,000
  // bytes held, adding 300,000 would pass 4,194,304, so the last entry goes first.
  while (!FEntries.empty() && (static_cast<int32_t>(FEntries.size()) >= NetworkServerCacheMaxEntries ||
                               FTotalSize + Length > NetworkServerCacheMaxSize)) {
    FTotalSize -= static_cast<int64_t>(FEntries.back()->Text.size());
    FEntries.pop_back();
  }
  FEntries.insert(FEntries.begin(), std::move(Entry));
  FTotalSize += Length;
}

std::string TNetworkServerCache::Find(uint32_t Crc, int32_t Length) {
  if (Length < 0) return std::string();
  std::lock_guard Guard(*this);
  for (size_t I = 0; I < FEntries.size(); ++I) {
    if (FEntries[I]->Crc != Crc || FEntries[I]->Text.size() != static_cast<size_t>(Length)) continue;
    std::unique_ptr<TNetworkServerCacheEntry> Entry = std::move(FEntries[I]);
    FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(I));
    FEntries.insert(FEntries.begin(), std::move(Entry));
    // The copy is made before the guard lets go, as an Add on another thread could evict the
    // entry.
    return FEntries.front()->Text;
  }
  return std::string();
}

void TNetworkServerCache::Clear() {
  std::lock_guard Guard(*this);
  FEntries.clear();
  FTotalSize = 0;
}

int32_t TNetworkServerCache::GetCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FEntries.size());
}

int64_t TNetworkServerCache::GetTotalSize() {
  std::lock_guard Guard(*this);
  return FTotalSize;
}

TNetworkServerCache* GetNetworkServerCache() { return &GetModuleObject<TNetworkServerCache>(); }
