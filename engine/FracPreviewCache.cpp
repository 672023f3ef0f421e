// The preview cache of one screen resolution and its file.
//
// File layout (little-endian): a 24-byte header (magic, Count, Width,
// Height), then groups of 1024 slots, each an index block of 1024 records of
// 8 bytes (hash, use number) followed by 1024 image records of
// R = Width x Height x 3 + 8 bytes (w, h, then h rows of w packed pixels).
// Slots 0 .. Count - 1 are in use. Every offset is 64-bit: a full cache of
// large previews passes 4 GB.
//
// The file's contents are not trusted: Count, the preview size and every
// image record's size are checked before anything is allocated or drawn.
// A file whose header or index does not hold up is emptied; a file cut
// short loses only the entries whose records it no longer holds, and a
// damaged image record costs only its own entry.

#include "engine/FracPreview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/FracUpdate.h"
#include "fractal/FracMain.h"
#include "general/GenInit.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr char PreviewCacheMagic[12] = {'K', 'X', 'P', 'R', 'V', 'C', 'A', 'C', 'H', 'E', '/', '2'};

void PutInt32(uint8_t* P, uint32_t Value) {
  P[0] = uint8_t(Value);
  P[1] = uint8_t(Value >> 8);
  P[2] = uint8_t(Value >> 16);
  P[3] = uint8_t(Value >> 24);
}

uint32_t GetUInt32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

int32_t GetInt32(const uint8_t* P) { return static_cast<int32_t>(GetUInt32(P)); }

// A file that does not hold up; caught where the Part empties the cache.
KX_DECLARE_EXCEPTION(EPreviewCacheDamaged, Exception);

struct TPreviewSettings {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t CacheSize = 0;
};

// False when there are no settings or the preview size cannot be had.
bool ReadPreviewSettings(int32_t Dpi, TPreviewSettings& Settings) {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return false;
  const TBrowserConfiguration& Browser = *Config->GetBrowser();
  try {
    Settings.Width = MulDiv(Browser.PreviewWidth, Dpi, 96);
    Settings.Height = MulDiv(Browser.PreviewHeight, Dpi, 96);
  } catch (const EIntError&) {
    return false;
  }
  Settings.CacheSize = Browser.PreviewCacheSize;
  return true;
}

}  // namespace

TPreviewManager::TPreviewManager(int32_t Dpi, bool DeferOpen) : FDpi(Dpi) {
  if (DeferOpen) GetInitializationManager()->Add(TNotifyEvent(this, &TPreviewManager::OpenDeferred));
}

TPreviewManager::~TPreviewManager() {
  if (FListening != nullptr)
    FListening->RemoveListener(TNotifyEvent(this, &TPreviewManager::ConfigurationChanged));
  ResetEntries();
  CloseFile();
}

void TPreviewManager::OpenDeferred(TObject*) { Open(); }

void TPreviewManager::Open() {
  RegisterPreviewFinalization();
  std::lock_guard Guard(FLock);
  TPreviewSettings Settings;
  const bool HaveSettings = ReadPreviewSettings(FDpi, Settings);
  FWidth = Settings.Width;
  FHeight = Settings.Height;
  FCacheSize = Settings.CacheSize;
  TConfigManager* Config = GetConfigManager();
  if (Config != nullptr && FListening == nullptr) {
    FListening = Config;
    Config->AddListener(TNotifyEvent(this, &TPreviewManager::ConfigurationChanged));
  }
  if (HaveSettings) Load();
}

int32_t TPreviewManager::GetWidth() const {
  std::lock_guard Guard(FLock);
  return FWidth;
}

int32_t TPreviewManager::GetHeight() const {
  std::lock_guard Guard(FLock);
  return FHeight;
}

int32_t TPreviewManager::GetCacheSize() const {
  std::lock_guard Guard(FLock);
  return FCacheSize;
}

int32_t TPreviewManager::GetCount() const {
  std::lock_guard Guard(FLock);
  return static_cast<int32_t>(FEntries.size());
}

bool TPreviewManager::IsOpen() const {
  std::lock_guard Guard(FLock);
  return FFile >= 0;
}

std::string TPreviewManager::GetFileName() const {
  std::string Folder;
  if (TConfigManager* Config = GetConfigManager()) Folder = Config->GetFolder()->GetFolder(foSystem);
  // Without a system folder (a render server keeps none) there is no cache
  // file: never one in whatever the current folder happens to be.
  if (Folder.empty()) return "";
  return Folder + Format("Browser Preview Cache %d.dat", {FDpi});
}

uint32_t TPreviewManager::HashKey(const std::string& Key) { return UpdateCrc32(0, Key.data(), Key.size()); }

int64_t TPreviewManager::IndexOffset(int32_t Slot, int64_t RecordSize) {
  return HeaderSize + int64_t(Slot / GroupSlots) * (GroupSlots * RecordSize + IndexBlockSize) +
         int64_t(Slot % GroupSlots) * 8;
}

int64_t TPreviewManager::ImageOffset(int32_t Slot, int64_t RecordSize) {
  return HeaderSize + (int64_t(Slot / GroupSlots) + 1) * IndexBlockSize + int64_t(Slot) * RecordSize;
}

int64_t TPreviewManager::RecordSize() const {
  // Both at most 2^31 - 1: the record size of the largest sizes, times the
  // slots of a full cache (the settings hold at most a million), would pass
  // the range of file offsets.
  constexpr int64_t MostSlots = 1000000 + 2 * GroupSlots;
  const int64_t Pixels = int64_t(std::max(FWidth, 0)) * std::max(FHeight, 0);
  if (Pixels > (std::numeric_limits<int64_t>::max() / MostSlots - 8) / 3)
    throw EWriteError("Preview size too large");
  return Pixels * 3 + 8;
}

// ------------------------------------------------------------ file access

void TPreviewManager::CloseFile() {
  if (FFile >= 0) close(FFile);  // also gives up the lock
  FFile = -1;
}

int64_t TPreviewManager::ReadUpTo(int64_t Offset, void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = pread(FFile, P + Done, size_t(Count - Done), off_t(Offset + Done));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Stream read error");
    }
    if (N == 0) break;
    Done += N;
  }
  return Done;
}

void TPreviewManager::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  if (ReadUpTo(Offset, Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TPreviewManager::WriteAt(int64_t Offset, const void* Buffer, int64_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    const ssize_t N = pwrite(FFile, P + Done, size_t(Count - Done), off_t(Offset + Done));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error");
    }
    if (N == 0) throw EWriteError("Stream write error");
    Done += N;
  }
}

void TPreviewManager::WriteHeader() {
  uint8_t Header[HeaderSize];
  std::memcpy(Header, PreviewCacheMagic, sizeof(PreviewCacheMagic));
  PutInt32(Header + 12, uint32_t(FEntries.size()));
  PutInt32(Header + 16, uint32_t(FWidth));
  PutInt32(Header + 20, uint32_t(FHeight));
  WriteAt(0, Header, HeaderSize);
}

// ---------------------------------------------------------------- entries

void TPreviewManager::ResetEntries() {
  FEntries.clear();
  FBlocks.clear();
  FNewest = FOldest = nullptr;
  FUseCounter = 0;
}

TPreviewManager::TEntry* TPreviewManager::NewEntry() {
  const auto Slot = static_cast<int32_t>(FEntries.size());
  if (Slot % GroupSlots == 0) FBlocks.push_back(std::make_unique<TEntry[]>(GroupSlots));
  TEntry* Entry = &FBlocks[size_t(Slot / GroupSlots)][size_t(Slot % GroupSlots)];
  *Entry = TEntry();
  Entry->Slot = Slot;
  return Entry;
}

bool TPreviewManager::Find(uint32_t Hash, int32_t& Position) const {
  int32_t Lo = 0;
  int32_t Hi = static_cast<int32_t>(FEntries.size()) - 1;
  bool Found = false;
  while (Hi >= Lo) {
    const int32_t Mid = (Lo + Hi) / 2;
    if (FEntries[size_t(Mid)]->Hash < Hash) {
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
      if (FEntries[size_t(Mid)]->Hash == Hash) {
        Found = true;
        Lo = Mid;
      }
    }
  }
  Position = Lo;
  return Found;
}

void TPreviewManager::Unlink(TEntry* Entry) {
  if (Entry->Newer != nullptr)
    Entry->Newer->Older = Entry->Older;
  else if (FNewest == Entry)
    FNewest = Entry->Older;
  if (Entry->Older != nullptr)
    Entry->Older->Newer = Entry->Newer;
  else if (FOldest == Entry)
    FOldest = Entry->Newer;
  Entry->Newer = Entry->Older = nullptr;
}

void TPreviewManager::LinkNewest(TEntry* Entry) {
  Entry->Older = FNewest;
  Entry->Newer = nullptr;
  if (FNewest != nullptr) FNewest->Newer = Entry;
  FNewest = Entry;
  if (FOldest == nullptr) FOldest = Entry;
}

void TPreviewManager::LinkOldest(TEntry* Entry) {
  Entry->Newer = FOldest;
  Entry->Older = nullptr;
  if (FOldest != nullptr) FOldest->Older = Entry;
  FOldest = Entry;
  if (FNewest == nullptr) FNewest = Entry;
}

void TPreviewManager::Touch(TEntry* Entry) {
  Unlink(Entry);
  LinkNewest(Entry);
  Entry->Use = FUseCounter;
  uint8_t Record[8];
  PutInt32(Record, Entry->Hash);
  PutInt32(Record + 4, FUseCounter);
  ++FUseCounter;
  WriteAt(IndexOffset(Entry->Slot, RecordSize()), Record, sizeof(Record));
}

// ------------------------------------------------------------------- load

void TPreviewManager::Load() {
  ResetEntries();
  CloseFile();
  const std::string FileName = GetFileName();
  if (FileName.empty()) return;
  // Opened when it exists, created when it does not; never truncated here,
  // so a copy of the program that holds the file keeps its contents.
  const int File = open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (File < 0) return;
  if (flock(File, LOCK_EX | LOCK_NB) != 0) {
    close(File);
    return;
  }
  FFile = File;
  try {
    LoadEntries();
  } catch (const Exception&) {
    try {
      ClearLocked();
    } catch (const Exception&) {
    }
  }
}

void TPreviewManager::LoadEntries() {
  uint8_t Header[HeaderSize];
  ReadAt(0, Header, HeaderSize);
  // The magic up to a first zero byte.
  const size_t MagicLength = strnlen(reinterpret_cast<const char*>(Header), sizeof(PreviewCacheMagic));
  if (MagicLength != sizeof(PreviewCacheMagic) || std::memcmp(Header, PreviewCacheMagic, MagicLength) != 0)
    throw EPreviewCacheDamaged("Foreign preview cache");
  int32_t Count = GetInt32(Header + 12);
  if (GetInt32(Header + 16) != FWidth || GetInt32(Header + 20) != FHeight)
    throw EPreviewCacheDamaged("Other preview size");
  // Count decides how much is allocated: it must fit the cache.
  if (Count < 0 || Count > FCacheSize) throw EPreviewCacheDamaged("Invalid preview count");
  const int64_t Size = RecordSize();
  // A file cut short (a crash while storing, a full disk) keeps the
  // entries whose records it still holds.
  const int32_t Stored = Count;
  Count = CompleteSlots(Count, Size);
  if (Count == 0 && Stored > 0) throw EPreviewCacheDamaged("No preview record");

  std::vector<TEntry*> BySlot;
  BySlot.reserve(size_t(Count));
  std::vector<uint8_t> Block(IndexBlockSize);
  for (int32_t Start = 0; Start < Count; Start += GroupSlots) {
    ReadAt(IndexOffset(Start, Size), Block.data(), IndexBlockSize);
    const int32_t InBlock = std::min(GroupSlots, Count - Start);
    for (int32_t I = 0; I < InBlock; ++I) {
      TEntry* Entry = NewEntry();
      Entry->Hash = GetUInt32(&Block[size_t(I) * 8]);
      Entry->Use = GetUInt32(&Block[size_t(I) * 8 + 4]);
      BySlot.push_back(Entry);
      FEntries.push_back(Entry);
    }
  }

  // The use order of the last run, renumbered from 0.
  std::vector<TEntry*> ByUse = BySlot;
  std::stable_sort(ByUse.begin(), ByUse.end(), [](const TEntry* A, const TEntry* B) { return A->Use < B->Use; });
  for (size_t I = 0; I < ByUse.size(); ++I) {
    ByUse[I]->Use = uint32_t(I);
    LinkNewest(ByUse[I]);
  }
  FUseCounter = uint32_t(Count);

  for (int32_t Start = 0; Start < Count; Start += GroupSlots) {
    std::fill(Block.begin(), Block.end(), uint8_t(0));
    const int32_t InBlock = std::min(GroupSlots, Count - Start);
    for (int32_t I = 0; I < InBlock; ++I) {
      const TEntry* Entry = BySlot[size_t(Start + I)];
      PutInt32(&Block[size_t(I) * 8], Entry->Hash);
      PutInt32(&Block[size_t(I) * 8 + 4], Entry->Use);
    }
    WriteAt(IndexOffset(Start, Size), Block.data(), IndexBlockSize);
  }

  std::sort(FEntries.begin(), FEntries.end(), [](const TEntry* A, const TEntry* B) { return A->Hash < B->Hash; });
  // Find and the replacement of the oldest entry assume unique hashes.
  for (size_t I = 1; I < FEntries.size(); ++I)
    if (FEntries[I - 1]->Hash == FEntries[I]->Hash) throw EPreviewCacheDamaged("Duplicate preview hash");
  if (Count != Stored) WriteHeader();
}

int32_t TPreviewManager::CompleteSlots(int32_t Count, int64_t Size) {
  struct stat Status;
  if (fstat(FFile, &Status) != 0) throw EReadError("Stream read error");
  const int64_t Length = Status.st_size;
  // Records lie in slot order: the slots whose whole record slot the file
  // holds come first (found by bisection).
  int32_t Lo = 0, Hi = Count;
  while (Lo < Hi) {
    const int32_t Mid = Lo + (Hi - Lo) / 2;
    if (ImageOffset(Mid, Size) + Size <= Length)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  // The next one may end early, after the rows of a smaller image: it is
  // complete when the file holds those rows.
  if (Lo < Count) {
    const int64_t Offset = ImageOffset(Lo, Size);
    uint8_t Record[8];
    if (Offset + 8 <= Length && ReadUpTo(Offset, Record, 8) == 8) {
      const int32_t W = GetInt32(Record), H = GetInt32(Record + 4);
      if (W > 0 && H > 0 && W <= FWidth && H <= FHeight && Offset + 8 + int64_t(W) * H * 3 <= Length) ++Lo;
    }
  }
  return Lo;
}

// ------------------------------------------------------------------ clear

void TPreviewManager::Clear() {
  std::lock_guard Guard(FLock);
  ClearLocked();
}

void TPreviewManager::ClearLocked() {
  if (FFile < 0) return;
  if (ftruncate(FFile, 0) != 0) throw EWriteError("Stream write error");
  ResetEntries();
  WriteHeader();
}

void TPreviewManager::ConfigurationChanged(TObject*) {
  std::lock_guard Guard(FLock);
  TPreviewSettings Settings;
  if (!ReadPreviewSettings(FDpi, Settings)) return;
  FCacheSize = Settings.CacheSize;
  if (int32_t(FEntries.size()) > FCacheSize || Settings.Width != FWidth || Settings.Height != FHeight) {
    FWidth = Settings.Width;
    FHeight = Settings.Height;
    ClearLocked();
  }
}

// ------------------------------------------------------------ load, store

std::unique_ptr<TDirectBitmap> TPreviewManager::LoadPreview(const std::string& Key) {
  std::lock_guard Guard(FLock);
  if (FFile < 0) return nullptr;
  int32_t Position;
  if (!Find(HashKey(Key), Position)) return nullptr;
  TEntry* Entry = FEntries[size_t(Position)];

  // One read of the whole record; the last slot's record may end early.
  const int64_t Size = RecordSize();
  // One spare byte: each pixel is widened from a 4-byte load.
  FRecord.resize(size_t(Size) + 1);
  const int64_t Got = ReadUpTo(ImageOffset(Entry->Slot, Size), FRecord.data(), Size);
  const int32_t W = Got >= 8 ? GetInt32(&FRecord[0]) : 0;
  const int32_t H = Got >= 8 ? GetInt32(&FRecord[4]) : 0;
  if (W <= 0 || H <= 0 || W > FWidth || H > FHeight || Got < 8 + int64_t(W) * H * 3) {
    // A miss that costs only this entry: it is the next to be replaced,
    // unless the preview calculated again is stored over it first.
    Unlink(Entry);
    LinkOldest(Entry);
    return nullptr;
  }

  auto Bitmap = std::make_unique<TDirectBitmap>();
  Bitmap->SetSize(W, H);
  std::vector<TAlphaColor> Row(size_t(W), 0);
  const uint8_t* Source = &FRecord[8];
  for (int32_t Y = 0; Y < H; ++Y) {
    for (int32_t X = 0; X < W; ++X, Source += 3) {
      TAlphaColor Pixel;
      std::memcpy(&Pixel, Source, 4);
      Row[size_t(X)] = Pixel | 0xFF000000u;
    }
    Bitmap->WritePixels(0, Y, W, Row.data());
  }
  Touch(Entry);
  return Bitmap;
}

void TPreviewManager::StorePreview(const std::string& Key, TFractal& Document) {
  TUpdateManager* Display = Document.GetUpdateManager();
  if (Display == nullptr) return;
  const int32_t Width = Document.GetImageWidth();
  // The merge writes a row of the display's width.
  std::vector<uint8_t> Merged;
  StorePreviewRows(Key, Width, Document.GetImageHeight(), [&](int32_t Y, uint8_t* Row) {
    Merged.assign(size_t(std::max(Display->GetWidth(), Width)) * 3, 0);
    Display->MergeScanLine(Y, Merged.data(), mbBlocks);
    std::memcpy(Row, Merged.data(), size_t(Width) * 3);
  });
}

void TPreviewManager::StorePreviewRows(const std::string& Key, int32_t Width, int32_t Height,
                                       const TRowSource& Rows) {
  std::lock_guard Guard(FLock);
  // An empty image would read back as a damaged record.
  if (FFile < 0 || FCacheSize <= 0 || Width > FWidth || Height > FHeight || Width <= 0 || Height <= 0) return;
  const uint32_t Hash = HashKey(Key);
  int32_t Position;
  TEntry* Entry;
  if (Find(Hash, Position)) {
    Entry = FEntries[size_t(Position)];
  } else if (int32_t(FEntries.size()) < FCacheSize) {
    Entry = NewEntry();
    LinkOldest(Entry);
    Entry->Hash = Hash;
    FEntries.insert(FEntries.begin() + Position, Entry);
    WriteHeader();
  } else {
    Entry = FOldest;
    int32_t Old;
    Find(Entry->Hash, Old);
    if (Old < Position) --Position;
    FEntries.erase(FEntries.begin() + Old);
    FEntries.insert(FEntries.begin() + Position, Entry);
    Entry->Hash = Hash;
  }
  Touch(Entry);

  const int64_t RowBytes = int64_t(Width) * 3;
  FRecord.resize(size_t(8 + RowBytes * Height));
  PutInt32(&FRecord[0], uint32_t(Width));
  PutInt32(&FRecord[4], uint32_t(Height));
  for (int32_t Y = 0; Y < Height; ++Y) Rows(Y, &FRecord[size_t(8 + Y * RowBytes)]);
  WriteAt(ImageOffset(Entry->Slot, RecordSize()), FRecord.data(), int64_t(FRecord.size()));
}
