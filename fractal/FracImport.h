#pragma once
// Import of Fractint parameter entries: a flat list of items without section
// labels, rebuilt as one layer whose formula, colorings and view
// transformations come from the formula collection's files "Fractint.kxm",
// "Fractint.kcl" and "Fractint.kxf". The palette becomes gradient nodes (or a
// MAP file of the gradient folder is read); corners, center-mag, view
// windows, inversion and the colouring modes become mapping values,
// transformations and coloring parameters. Unknown keys are ignored.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "entries/CompPersistent.h"
#include "fractal/FracGradient.h"
#include "fractal/FracLayerItems.h"
#include "general/GenValues.h"
#include "platform/rtl/SysUtils.h"

class TCustomFractal;
class TLayer;

// A malformed value of an import item (no message); the import reports it as
// the reader's invalid-value error.
KX_DECLARE_EXCEPTION(EImportError, Exception);

constexpr int32_t ImportValueCount = 32;

// Up to 32 texts separated by "/", each trimmed. A slot keeps its text until
// a later Split fills it again, also beyond Count.
class TStringValues : public TObject {
public:
  void Split(const std::string& Text);
  int32_t GetCount() const { return FCount; }
  const std::string& GetItem(int32_t I) const { return FItems[I]; }

private:
  int32_t FCount = 0;
  std::array<std::string, ImportValueCount> FItems;
};

// The same pieces as numbers: a piece that is no decimal number leaves the
// earlier text of its value (initially "0").
class TFloatValues : public TObject {
public:
  TFloatValues();
  void Parse(const std::string& Text);
  int32_t GetCount() const { return FCount; }
  TFloatValue& GetItem(int32_t I) const { return *FItems[I]; }

private:
  TStringValues FTexts;
  int32_t FCount = 0;
  std::array<std::unique_ptr<TFloatValue>, ImportValueCount> FItems;
};

// The palette of a "colors" value: three characters of the 64-digit alphabet
// per colour, "<n>" skipping n entries that are interpolated when the next
// colour arrives. EImportError on any fault.
TGradientPalette DecodeFractintPalette(const std::string& Text);

// Installs the import as the document's importer of foreign parameter
// entries. Runs at start-up; whoever needs the import calls it too, so that
// the linker keeps this module.
void RegisterFractintImporter();

class TFractintImporter : public TObject {
public:
  explicit TFractintImporter(TCustomFractal* Fractal);
  ~TFractintImporter() override;

  // Only then do view windows change the document's image size.
  bool GetUseImageSize() const { return FUseImageSize; }
  void SetUseImageSize(bool Value) { FUseImageSize = Value; }
  // Kept for the document reader; the import reports no progress.
  void SetProgress(TLoadProgressCallback Progress, void* Data) {
    FProgress = Progress;
    FProgressData = Data;
  }

  // Reads the rest of the entry, starting with FirstKey (whose value is
  // still current in Reader), and rebuilds the document as one layer
  // "Background". A malformed value (an unknown function name among them) is
  // the reader's invalid-value error. The layer replaces the document's
  // items and takes a view window's image size only once it is complete: on
  // a failure the document's tree and size stay as they were.
  void Import(TParReader& Reader, const std::string& FirstKey);

  // The import into a layer the caller made: everything but replacing the
  // document's layers; on a failure the layer keeps what was built. With
  // UseImageSize a view window's image size goes to the handler, else to the
  // document. Corners read while the layer has no image size are converted
  // at the default image size of the fractal settings.
  void ImportLayer(TLayer& Layer, TParReader& Reader, const std::string& FirstKey);
  void SetImageSizeHandler(std::function<void(int32_t Width, int32_t Height)> Handler) {
    FSetImageSize = std::move(Handler);
  }

private:
  TCustomFractal* FFractal;
  bool FUseImageSize = false;
  TLoadProgressCallback FProgress = nullptr;
  void* FProgressData = nullptr;
  std::function<void(int32_t, int32_t)> FSetImageSize;
};
