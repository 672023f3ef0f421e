#pragma once
// The fuzz targets: each feeds one input to a reader of untrusted data the
// way the program meets it (a file, a parameter text, a network stream) and
// expects a clear error or a result, never a crash, a hang or a huge
// allocation. The libFuzzer entry (helpers/FuzzMain.cpp, built with
// -DKX_FUZZ=ON) and the corpus replay test (FuzzReplayTest.cpp, in every
// normal build) call the same functions. A target catches only the
// program's exceptions (Exception and its descendants); anything else
// escapes and counts as a finding.
//
// Each target's corpus lives in tests/data/fuzz/<name>/.

#include <cstddef>
#include <cstdint>
#include <string>

using TFuzzFunction = void (*)(const uint8_t* Data, size_t Size);

void FuzzFractalFile(const uint8_t* Data, size_t Size);
void FuzzParameterText(const uint8_t* Data, size_t Size);
void FuzzRenderBackup(const uint8_t* Data, size_t Size);
void FuzzRenderData(const uint8_t* Data, size_t Size);
void FuzzPreviewCache(const uint8_t* Data, size_t Size);
void FuzzGradient(const uint8_t* Data, size_t Size);
void FuzzMapPalette(const uint8_t* Data, size_t Size);
void FuzzImageBMP(const uint8_t* Data, size_t Size);
void FuzzImagePNG(const uint8_t* Data, size_t Size);
void FuzzImageJPEG(const uint8_t* Data, size_t Size);
void FuzzServerMessages(const uint8_t* Data, size_t Size);
void FuzzClientMessages(const uint8_t* Data, size_t Size);
void FuzzZip(const uint8_t* Data, size_t Size);

struct TFuzzTarget {
  // The corpus folder's name and the name scripts/fuzz takes.
  const char* Name;
  TFuzzFunction Run;
};

inline constexpr TFuzzTarget FuzzTargets[] = {
    {"fractal_file", &FuzzFractalFile},     {"parameter_text", &FuzzParameterText},
    {"render_backup", &FuzzRenderBackup},   {"render_data", &FuzzRenderData},
    {"preview_cache", &FuzzPreviewCache},   {"gradient", &FuzzGradient},
    {"map_palette", &FuzzMapPalette},       {"image_bmp", &FuzzImageBMP},
    {"image_png", &FuzzImagePNG},           {"image_jpeg", &FuzzImageJPEG},
    {"server_messages", &FuzzServerMessages}, {"client_messages", &FuzzClientMessages},
    {"zip", &FuzzZip},
};

// The target of that name; nullptr when there is none.
inline const TFuzzTarget* FindFuzzTarget(const std::string& Name) {
  for (const TFuzzTarget& Target : FuzzTargets)
    if (Name == Target.Name) return &Target;
  return nullptr;
}
