#pragma once
// Shared pieces of the entry tests: a collection double that hands out
// bodies from memory, and a scope that sets the editor's tab size.

#include <memory>
#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompEntriesStream.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

// Sets the configured tab size for the life of the scope; installs a
// configuration (with its store in a temporary home) when there is none.
class TTabSizeScope {
public:
  explicit TTabSizeScope(int32_t TabSize) {
    if (GetConfigManager() == nullptr) {
      FHome = std::make_unique<TTempConfigHome>();
      SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.entries.2/"));
    }
    FSaved = GetConfigManager()->GetEditor()->TabSize;
    GetConfigManager()->GetEditor()->TabSize = TabSize;
  }
  ~TTabSizeScope() {
    GetConfigManager()->GetEditor()->TabSize = FSaved;
    if (FHome) SetConfigManager(nullptr);
  }
  TTabSizeScope(const TTabSizeScope&) = delete;
  TTabSizeScope& operator=(const TTabSizeScope&) = delete;

private:
  std::unique_ptr<TTempConfigHome> FHome;
  int32_t FSaved = 0;
};

// Entries whose bodies live in memory; counts the loads it is asked for.
class TFakeCollection : public IEntryLoader {
public:
  TEntryData& Add(const std::string& Name, const std::string& Body, int32_t BodyLine = 0,
                  int32_t BodyColumn = 0, const std::string& BaseClassName = "") {
    const int32_t Index = static_cast<int32_t>(FEntries.size());
    FEntries.push_back(std::make_unique<TEntryData>(this, Index, Name, BaseClassName, ekEntry, 0, 0,
                                                    static_cast<int32_t>(Body.size()), BodyLine, BodyColumn));
    FBodies.push_back(Body);
    return *FEntries.back();
  }
  void SetBody(int32_t Index, const std::string& Body) { FBodies[static_cast<size_t>(Index)] = Body; }

  void LoadEntryText(TEntryData& Entry) override {
    if (Entry.IsLoaded()) return;
    ++LoadCount;
    Entry.SetData(FBodies[static_cast<size_t>(Entry.GetIndex())], false);
  }
  void LoadEntryStream(TEntryStream& Stream, int32_t Index) override {
    TEntryData& Entry = *FEntries[static_cast<size_t>(Index)];
    LoadEntryText(Entry);
    Stream.SetText(Entry.GetName(), Entry.GetBaseClassName(), Entry.GetText(), Entry.GetTextLength(),
                   Entry.GetBodyLine(), Entry.GetBodyColumn());
  }

  int32_t LoadCount = 0;

private:
  std::vector<std::unique_ptr<TEntryData>> FEntries;
  std::vector<std::string> FBodies;
};
