/*
 * Supplies the small services a render job builds on: replaceable hooks for memory size, file
 * opening and sound, the block height derived from the memory, and the document and timer of a
 * job. Each hook is an atomic pointer whose setter returns the previous one, and null selects the
 * system call.
 */
#include "render/FracRender.h"

#include <algorithm>

#include "general/CommonUtilsFiles.h"
#include "general/OrvaneShellApi.h"

namespace {

std::atomic<TRenderMemorySource> MemorySource{nullptr};
std::atomic<TRenderShellOpener> ShellOpener{nullptr};
std::atomic<TRenderSoundPlayer> SoundPlayer{nullptr};

// The file-name and asynchronous flags of PlaySound.
constexpr DWORD SoundFileNameFlag = 0x00020000;
constexpr DWORD SoundAsyncFlag = 0x0001;
constexpr int32_t ShowNormal = 1;

}  // namespace

TRenderMemorySource SetRenderMemorySource(TRenderMemorySource Source) { return MemorySource.exchange(Source); }

uint64_t RenderPhysicalMemory() {
  // Loaded once into a local, because another thread may reset the hook between the test and the
  // call.
  const TRenderMemorySource Source = MemorySource.load();
  return Source != nullptr ? Source() : GetPhysicalMemorySize();
}

TRenderShellOpener SetRenderShellOpener(TRenderShellOpener Opener) { return ShellOpener.exchange(Opener); }

void RenderOpenFile(const std::string& FileName) {
  const TRenderShellOpener Opener = ShellOpener.load();
  if (Opener != nullptr)
    Opener(FileName);
  else
    ShellExecute(0, "open", FileName, "", "", ShowNormal);
}

TRenderSoundPlayer SetRenderSoundPlayer(TRenderSoundPlayer Player) { return SoundPlayer.exchange(Player); }

void RenderPlaySound(const std::string& FileName) {
  const TRenderSoundPlayer Player = SoundPlayer.load();
  if (Player != nullptr)
    Player(FileName);
  else
    PlaySound(FileName, 0, SoundFileNameFlag | SoundAsyncFlag);
}

int64_t RenderBlockMemory() {
  constexpr uint64_t Limit = 134217728;
  // 512 MiB of memory gives 64 MiB; from 1 GiB on the limit decides.
  return static_cast<int64_t>(std::min<uint64_t>(RenderPhysicalMemory() / 8, Limit));
}

int32_t ComputeRowsPerBlock(int64_t Memory, int32_t Layers, int32_t Width, int32_t Height) {
  // With 134217728 bytes, 3 layers and a width of 4000, 134217728 / 64 / 4000 gives 524 rows. A
  // width below 1 counts as 1 to avoid a division by zero.
  const int64_t PerRow = Memory / ((static_cast<int64_t>(Layers) + 1) * 16) / std::max(Width, 1);
  // The minimum first, the maximum last (the maximum wins when Height < 1).
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(PerRow, 1), Height));
}

// ------------------------------------------------------------ TRenderFractal

TRenderFractal::TRenderFractal() : TCustomFractal(cpRender) {
  SetConcurrency(ccMultiThreadedWithNetwork);
  SetDocumentKind(DocumentKindWindow);
}

// Finalize runs here while this class's overrides still apply; from a base destructor virtual
// calls would no longer reach them.
TRenderFractal::~TRenderFractal() { Finalize(); }

void TRenderFractal::SetImageSize(int32_t Width, int32_t Height) {
  // Both sides change together or not at all, so an invalid size keeps the previous pair.
  if (Width > 0 && Height > 0) {
    FStoredWidth = Width;
    FStoredHeight = Height;
  }
}

void TRenderFractal::CalculationFinished(TObject* Sender) {
  // The inherited work comes first, so the handler runs after it.
  TCustomFractal::CalculationFinished(Sender);
  if (OnCalculated) OnCalculated(Sender);
}

// -------------------------------------------------------------- TRenderTimer

void TRenderTimer::GetDoneAndTotal(int64_t& Done, int64_t& Total) {
  // Without the job's lock: job threads stop and start this timer while
  // they hold it.
  Done = FJob->GetDoneUnlocked();
  Total = FJob->GetTotal();
}
