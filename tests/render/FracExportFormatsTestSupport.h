#pragma once
// A provider of small images for the writer tests, expected-byte builders,
// and the independent readers (ImageMagick, libtiff) that check the files.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "render/FracExport.h"
#include "render/FracExportFormats.h"

namespace ExportFormatsTest {

using TBytes = std::vector<uint8_t>;

// One RGBA pixel.
struct TPixel {
  uint8_t R, G, B, A;
};

// A picture of Width x Height RGBA pixels, rows from the top.
struct TTestPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TPixel> Pixels;

  const TPixel& At(int32_t X, int32_t Y) const { return Pixels[static_cast<size_t>(Y) * Width + X]; }
};

// A picture with a pattern of runs, single bytes and varied alpha, so that
// PackBits writes both kinds of packet and every channel differs.
inline TTestPicture PatternPicture(int32_t Width, int32_t Height) {
  TTestPicture P{Width, Height, {}};
  for (int32_t Y = 0; Y < Height; ++Y) {
    for (int32_t X = 0; X < Width; ++X) {
      bool Flat = (X / 7 + Y) % 3 == 0;
      P.Pixels.push_back(Flat ? TPixel{200, 30, 90, 255}
                              : TPixel{uint8_t(X * 13 + Y), uint8_t(X * 7 + Y * 31), uint8_t(255 - X * 3), uint8_t(40 + (X * Y) % 200)});
    }
  }
  return P;
}

// Merged rows from Image; layer rows from Layers (index 0 = top), whose
// items carry the layers' properties.
class TPictureProvider : public IExportImageProvider {
public:
  struct TLayerRows {
    TLayerItem* Item;
    TTestPicture Picture;
  };
  TTestPicture Image;
  std::vector<TLayerRows> Layers;
  int32_t RowsRead = 0;

  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    ++RowsRead;
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Image.Width; ++X) {
      const TPixel& P = Image.At(X, Row);
      *Out++ = P.R;
      *Out++ = P.G;
      *Out++ = P.B;
      if (WithAlpha) *Out++ = P.A;
    }
  }
  TLayerItem* GetLayer(int32_t Index) override { return Layers[static_cast<size_t>(Index)].Item; }
  void GetLayerRow(int32_t Index, int32_t Row, void* Buffer) override {
    ++RowsRead;
    const TTestPicture& Picture = Layers[static_cast<size_t>(Index)].Picture;
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Picture.Width; ++X) {
      const TPixel& P = Picture.At(X, Row);
      *Out++ = P.R;
      *Out++ = P.G;
      *Out++ = P.B;
      *Out++ = P.A;
    }
  }
  void BeginImage(const std::string*) override {}
};

struct TExportFields {
  bool SaveTransparency = false;
  bool SaveLayers = false;
  std::string Author;
  std::string Comment;
  double Resolution = 300;
  TDateTime CreationDate = 0;
};

// Writes the provider's image with writer class T into Stream, or into a
// memory stream whose bytes are answered.
template <class T>
TBytes ExportBytes(TPictureProvider& Provider, const TExportFields& Fields, TStream* Stream = nullptr) {
  TMemoryStream Memory;
  T Image(&Provider, "", Stream != nullptr ? Stream : &Memory);
  Image.SetWidth(Provider.Image.Width);
  Image.SetHeight(Provider.Image.Height);
  Image.SetLayerCount(static_cast<int32_t>(Provider.Layers.size()));
  Image.SetResolution(Fields.Resolution);
  Image.SetAuthor(Fields.Author);
  Image.SetComment(Fields.Comment);
  Image.SetCreationDate(Fields.CreationDate);
  Image.GetSettings().SaveTransparency = Fields.SaveTransparency;
  Image.GetSettings().SaveLayers = Fields.SaveLayers;
  Image.Run();
  return Memory.GetBytes();
}

// Expected bytes, field by field.
class TExpected {
public:
  TExpected& Le16(uint32_t V) { return U8(V).U8(V >> 8); }
  TExpected& Le32(uint32_t V) { return Le16(V).Le16(V >> 16); }
  TExpected& Be16(uint32_t V) { return U8(V >> 8).U8(V); }
  TExpected& Be32(uint32_t V) { return Be16(V >> 16).Be16(V); }
  TExpected& U8(uint32_t V) {
    FBytes.push_back(static_cast<uint8_t>(V));
    return *this;
  }
  TExpected& Text(const std::string& S) {
    FBytes.insert(FBytes.end(), S.begin(), S.end());
    return *this;
  }
  TExpected& Bytes(std::initializer_list<uint8_t> B) {
    FBytes.insert(FBytes.end(), B);
    return *this;
  }
  TExpected& Zeros(size_t N) {
    FBytes.insert(FBytes.end(), N, 0);
    return *this;
  }
  // A TIFF entry: tag, type, count, value.
  TExpected& Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
    return Le16(Tag).Le16(Type).Le32(Count).Le32(Value);
  }
  size_t Size() const { return FBytes.size(); }
  const TBytes& Get() const { return FBytes; }

private:
  TBytes FBytes;
};

// A file in the temporary folder, removed with the object.
class TTempFile {
public:
  TTempFile(const TBytes& Contents, const std::string& Extension) {
    static std::atomic<int> Serial{0};
    FName = (std::filesystem::temp_directory_path() /
             ("kxexport" + std::to_string(getpid()) + "_" + std::to_string(Serial++) + Extension))
                .string();
    std::ofstream(FName, std::ios::binary).write(reinterpret_cast<const char*>(Contents.data()),
                                                 static_cast<std::streamsize>(Contents.size()));
  }
  ~TTempFile() { std::filesystem::remove(FName); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

// A stream that keeps no bytes and, from the first write at or after JumpAt
// on, reports positions Jump bytes further: what a writer sees when an image
// grows past 32-bit offsets and lengths, without writing gigabytes.
class TFarStream : public TStream {
public:
  int64_t JumpAt = 0;
  int64_t Jump = 0;
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override {
    if (FPosition >= JumpAt && !FJumped) {
      FJumped = true;
      FPosition += Jump;
    }
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == soBeginning) FPosition = Offset;
    if (Origin == soCurrent) FPosition += Offset;
    if (Origin == soEnd) FPosition = FSize + Offset;
    return FPosition;
  }

private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
  bool FJumped = false;
};

// The standard output of a shell command; Ok is false when it did not exit 0.
inline std::string RunCommand(const std::string& Command, bool& Ok) {
  std::string Output;
  Ok = false;
  if (FILE* Pipe = popen(Command.c_str(), "r")) {
    char Buffer[65536];
    size_t Count;
    while ((Count = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Output.append(Buffer, Count);
    Ok = pclose(Pipe) == 0;
  }
  return Output;
}

inline std::string ConvertTool() {
  return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// Frame Index of File decoded by ImageMagick as 8-bit RGBA rows, top row
// first (ImageMagick keeps a Targa's stored row order as an orientation that
// -auto-orient applies); empty when ImageMagick failed. Photoshop colours
// are read as stored (ImageMagick would otherwise take a transparent merged
// image as blended against white).
inline TBytes ReadWithImageMagick(const std::string& File, int32_t Index) {
  bool Ok;
  std::string Out = RunCommand(ConvertTool() + " -define psd:alpha-unblend=off '" + File + "[" + std::to_string(Index) + "]' -auto-orient -depth 8 rgba:- 2>/dev/null", Ok);
  if (!Ok) return {};
  return TBytes(Out.begin(), Out.end());
}

// The picture as RGBA bytes, with alpha 255 when Alpha is false.
inline TBytes RGBABytes(const TTestPicture& P, bool Alpha) {
  TBytes Out;
  for (const TPixel& Q : P.Pixels) Out.insert(Out.end(), {Q.R, Q.G, Q.B, Alpha ? Q.A : uint8_t(255)});
  return Out;
}

}  // namespace ExportFormatsTest
