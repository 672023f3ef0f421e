#pragma once
// What a server engine calculates with: the slots, gradient, image,
// statistics and timer of one piece, read from a client's parameter text,
// and the in-memory files of the formulas that text carries. Used only by
// the engine (network/NetServerEngine.cpp) and its tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracTimer.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFormula.h"
#include "platform/rtl/Types.h"

class TCompute;
class TFloatConfiguration;
class TGradient;
class TInsideColoring;
class TMapping;
class TOutsideColoring;
class TStream;
class TVirtualAccount;

// The speed of a server calculation: pixels done per second of its time.
class TServerTimer : public TCalculationTimer {
public:
  explicit TServerTimer(TLayerStatistics& Statistics) : FStatistics(Statistics) {}

protected:
  void GetDoneAndTotal(int64_t& Done, int64_t& Total) override;

private:
  TLayerStatistics& FStatistics;
};

// Reads a client's parameters with the client's formula files in one
// account of in-memory files. Every file name resolves into the account, so
// nothing on the server's disks is ever named; an entry or image that the
// account does not hold is refused.
class TServerParReader : public TParReader {
public:
  void SetAccount(TVirtualAccount* Account) { FAccount = Account; }

  void ResolveFileName(std::string& FileName) override;
  // Never: records the refusal.
  bool FindEmbeddedEntry(std::string& FileName, std::string& EntryName, const TFileType* FileType,
                         const std::string& ClassName) override;
  bool CanSearchFiles() override { return false; }
  void ReportCompileError(const std::string& FileName, const std::string& EntryName) override;

  // A file or image was asked for that the account does not hold.
  bool GetRefused() const { return FRefused; }
  // A slot did not compile.
  bool GetCompileError() const { return FCompileError; }

private:
  TVirtualAccount* FAccount = nullptr;
  bool FRefused = false;
  bool FCompileError = false;
};

class TServerDocument : public TObject {
public:
  TServerDocument();
  // The slots go before the account whose files they hold.
  ~TServerDocument() override;
  TServerDocument(const TServerDocument&) = delete;
  TServerDocument& operator=(const TServerDocument&) = delete;

  // Copies the text's embedded entries ("file::entry", "file::class::entry")
  // into a new account, then reads the first entry: the section "network",
  // then mapping, formula, colorings and gradient. Checks the sizes.
  void Load(const std::string& Text);
  // Prepares the slots, sizes and clears the image and makes the compute of
  // the piece. Rect must lie in the image (the cell grid in the
  // anti-aliasing pass).
  std::unique_ptr<TCompute> PreparePiece(const TRect& Rect);
  // The "CALC" payload into Compute; checked whole before anything changes.
  void LoadCalculateData(TCompute& Compute, const uint8_t* Data, size_t Size);
  // The "STAT" payload of Compute.
  void SaveResults(TCompute& Compute, TStream& Stream);
  // The piece refines (anti-aliasing pass) or continues (resumable) the
  // client's data.
  bool NeedsCalculateData() const { return FAntiAliasing.GetAntiAliasPass() || FResumable; }

  TAnimationController& GetController() { return FController; }
  TMapping& GetMapping() { return *FMapping; }
  TFormula& GetFormula() { return *FFormula; }
  TServerTimer& GetTimer() { return FTimer; }
  TLayerImage& GetImage() { return *FImage; }
  TLayerStatistics& GetStatistics() { return FStatistics; }
  TAntiAliasingSettings& GetAntiAliasing() { return FAntiAliasing; }
  FracFormula::TMethod GetMethod() const { return FMethod; }
  bool GetResumable() const { return FResumable; }
  bool GetOpaque() const { return FOpaque; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  TLayerImageFormat GetFormat() const { return FFormat; }

private:
  void CopyEmbeddedEntries(TEntryCollection& Entries);
  void ReadNetworkSection(TParReader& Reader);
  void CheckSizes();
  // Every slot compiled.
  bool Compiled() const;
  void ColoringRelink(TObject* Sender);
  // The piece with the anti-aliasing pass's extra column and row.
  TRect WidenedRect(const TRect& Rect) const;

  TAnimationController FController;
  TAnimationContainer FContainer{&FController};
  std::unique_ptr<TFloatConfiguration> FFloatConfiguration;
  TAntiAliasingSettings FAntiAliasing;
  TUpdateRectList FUpdateRects;
  TLayerStatistics FStatistics;
  TServerTimer FTimer{FStatistics};
  // Taken from the spare images of earlier pieces when there is one.
  std::unique_ptr<TLayerImage> FImage;
  std::unique_ptr<TMapping> FMapping;
  std::unique_ptr<TInsideColoring> FInsideColoring;
  std::unique_ptr<TOutsideColoring> FOutsideColoring;
  std::unique_ptr<TFormula> FFormula;
  std::unique_ptr<TGradient> FGradient;
  TVirtualAccount* FAccount = nullptr;

  FracFormula::TMethod FMethod = FracFormula::fmGuessing;
  TLayerImageFormat FFormat = lfIndex;
  bool FResumable = false;
  bool FOpaque = false;
  int32_t FVirtualWidth = 0;
  int32_t FVirtualHeight = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TRect FRect{0, 0, 0, 0};
};
