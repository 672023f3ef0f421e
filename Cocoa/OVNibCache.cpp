/*
 * Serves scanned interface files from memory, keyed by path. A look-up stamps the file first, then
 * compares that stamp with the kept one under the lock; on a miss the file is read and parsed
 * unlocked and stored under the lock again. The parser's start and end callbacks share one scan
 * state, which collects the top-level ids. The use-order list and the map hold the same paths, so
 * they change together while the lock is held.
 */
#include "Cocoa/OVNibCache.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace {

struct TNibScan {
  int Depth = 0;
  // A count rather than a flag, so that leaving a nested property does not end the outer one.
  int InProperty = 0;
  int Anonymous = 0;
  std::vector<std::string> TopLevel;
};

const char* NibAttribute(const gchar** Names, const gchar** Values, const char* Name) {
  for (int I = 0; Names[I] != nullptr; ++I)
    if (std::strcmp(Names[I], Name) == 0) return Values[I];
  return nullptr;
}

void NibScanStart(GMarkupParseContext*, const gchar* Element, const gchar** Names, const gchar** Values,
                  gpointer Data, GError** Error) {
  auto* Scan = static_cast<TNibScan*>(Data);
  if (std::strcmp(Element, "object") == 0) {
    // This refuses an object at any depth below an open property, not just a direct child. Setting
    // the error makes GLib stop parsing, so the skipped depth increment does no harm.
    if (Scan->InProperty > 0) {
      g_set_error_literal(Error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "an object inside a property");
      return;
    }
    const char* Id = NibAttribute(Names, Values, "id");
    // Nested objects without an id use up numbers too: a nameless top-level object with one
    // nameless child takes 1 and 2, so the next nameless top-level object is "___object_3___".
    const std::string Name = Id != nullptr ? std::string(Id) : "___object_" + std::to_string(++Scan->Anonymous) + "___";
    if (Scan->Depth == 1) Scan->TopLevel.push_back(Name);
  } else if (std::strcmp(Element, "property") == 0) {
    ++Scan->InProperty;
  }
  // Raised after the test above, so an element sees the count of its open ancestors: the root sees
  // 0 and its direct children see 1.
  ++Scan->Depth;
}

void NibScanEnd(GMarkupParseContext*, const gchar* Element, gpointer Data, GError**) {
  auto* Scan = static_cast<TNibScan*>(Data);
  --Scan->Depth;
  if (std::strcmp(Element, "property") == 0) --Scan->InProperty;
}

// What identifies a file's content without reading it.
struct TNibStamp {
  off_t Size = 0;
  timespec Modified{};
  ino_t Inode = 0;
  // The inode catches a file replaced by another of equal size and modification time.
  bool operator==(const TNibStamp& O) const {
    return Size == O.Size && Modified.tv_sec == O.Modified.tv_sec && Modified.tv_nsec == O.Modified.tv_nsec &&
           Inode == O.Inode;
  }
};

bool NibStampOf(const std::string& Path, TNibStamp& Stamp) {
  struct stat Info {};
  if (stat(Path.c_str(), &Info) != 0) return false;
  Stamp.Size = Info.st_size;
  Stamp.Modified = Info.st_mtim;
  Stamp.Inode = Info.st_ino;
  return true;
}

struct TNibEntry {
  TNibStamp Stamp;
  std::shared_ptr<const OVNibFile> File;
  std::list<std::string>::iterator Use;  // its place in the use order
};

// Paths by last use, the most recent first; entries by path.
struct TNibCache {
  std::mutex Lock;
  std::list<std::string> Order;
  std::unordered_map<std::string, TNibEntry> Entries;

  void Drop(std::unordered_map<std::string, TNibEntry>::iterator It) {
    // The list node goes first, because the iterator to it is stored in the map entry erased next.
    Order.erase(It->second.Use);
    Entries.erase(It);
  }
};

TNibCache& NibCache() {
  static TNibCache Cache;
  return Cache;
}

}  // namespace

std::shared_ptr<const OVNibFile> OVNibScanText(std::string Text) {
  TNibScan Scan;
  const GMarkupParser Parser = {NibScanStart, NibScanEnd, nullptr, nullptr, nullptr};
  GMarkupParseContext* Context = g_markup_parse_context_new(&Parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &Scan, nullptr);
  // The closing call is needed to catch truncated text: "<interface>" alone passes the first call
  // and fails the second, as an element is still open.
  const bool Good = g_markup_parse_context_parse(Context, Text.data(), static_cast<gssize>(Text.size()), nullptr) &&
                    g_markup_parse_context_end_parse(Context, nullptr);
  g_markup_parse_context_free(Context);
  if (!Good) return nullptr;
  auto File = std::make_shared<OVNibFile>();
  File->Text = std::move(Text);
  File->TopLevel = std::move(Scan.TopLevel);
  return File;
}

std::shared_ptr<const OVNibFile> OVNibCachedFile(const std::string& Path) {
  TNibCache& Cache = NibCache();
  TNibStamp Stamp;
  const bool Exists = NibStampOf(Path, Stamp);
  {
    std::lock_guard Guard(Cache.Lock);
    const auto It = Cache.Entries.find(Path);
    if (It != Cache.Entries.end()) {
      if (Exists && It->second.Stamp == Stamp) {
        // Splicing relinks the node without copying it, so the iterator stored in the entry stays
        // valid.
        Cache.Order.splice(Cache.Order.begin(), Cache.Order, It->second.Use);
        return It->second.File;
      }
      // Dropped before the new read, so if that read or scan fails no outdated entry remains.
      Cache.Drop(It);
    }
  }
  if (!Exists) return nullptr;
  // Read and scanned outside the lock: another thread's load of another
  // file does not wait for this one.
  gchar* Text = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Path.c_str(), &Text, &Length, nullptr)) return nullptr;
  std::string Content(Text, Length);
  g_free(Text);
  std::shared_ptr<const OVNibFile> File = OVNibScanText(std::move(Content));
  if (File == nullptr) return nullptr;
  // The stamp taken before the read: a change during the read makes the
  // next look-up read the file again rather than keep a mixed state.
  std::lock_guard Guard(Cache.Lock);
  // Another thread may have stored this path while the lock was free; without the drop its old
  // node would stay in the order list beside the new one. Eviction then runs before the insertion:
  // with 64 entries one goes, and the new one makes 64 again.
  if (const auto It = Cache.Entries.find(Path); It != Cache.Entries.end()) Cache.Drop(It);
  while (Cache.Entries.size() >= OVNibCacheCapacity) Cache.Drop(Cache.Entries.find(Cache.Order.back()));
  // The path goes in front first, so that begin() is its own node when the entry records it.
  Cache.Order.push_front(Path);
  Cache.Entries.emplace(Path, TNibEntry{Stamp, File, Cache.Order.begin()});
  return File;
}

void OVNibCacheClear() {
  TNibCache& Cache = NibCache();
  std::lock_guard Guard(Cache.Lock);
  Cache.Entries.clear();
  Cache.Order.clear();
}
