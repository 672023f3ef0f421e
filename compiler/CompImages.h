#pragma once
// The built-in class Image of the formula language: a picture in memory that
// formula code queries (size, pixels, smoothly interpolated colours at a
// point of the complex plane) and changes (resize, set pixels, take another
// image). An image parameter's value is an image file loaded through the
// importers (BMP, PNG, JPEG); the parameter panel shows its thumbnail.
//
// Pixel data is shared by reference count between objects, classes, link
// contexts and previews. Every change first copies shared data (MakeUnique),
// so calculation threads never see data that another holder changes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompInternalObjects.h"
#include "compiler/CompObjectsCache.h"
#include "general/GenClassesBitmaps.h"
#include "general/GenClassesReaders.h"
#include "general/GenColor.h"
#include "platform/rtl/SysUtils.h"

class THugeFloatBase;
class TParam;

KX_DECLARE_EXCEPTION(EImageLoadError, Exception);

// The pixel data of one image: Width x Height words in the layout of
// TAlphaColor, rows top-down, directly one after another.
class ISystemImage {
public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // SetSize to Source's size, then a copy of its pixels.
  virtual void Assign(ISystemImage* Source) = 0;
  // None while the image is empty.
  virtual TAlphaColor* GetPixels() = 0;
  virtual int32_t GetHeight() = 0;
  // More than one reference exists.
  virtual bool IsShared() = 0;
  virtual int32_t GetWidth() = 0;
  // Negative sizes count as 0. The same size keeps the pixels; any other
  // gives a new block of transparent black. Pixel memory that cannot be had
  // raises EOutOfMemory and leaves the image as it was.
  virtual void SetSize(int32_t Width, int32_t Height) = 0;

protected:
  virtual ~ISystemImage() = default;
};

// A counted reference to an image.
class TSystemImageRef {
public:
  TSystemImageRef() = default;
  explicit TSystemImageRef(ISystemImage* Image) : FImage(Image) {
    if (FImage) FImage->AddRef();
  }
  TSystemImageRef(const TSystemImageRef& Other) : TSystemImageRef(Other.FImage) {}
  TSystemImageRef(TSystemImageRef&& Other) noexcept : FImage(Other.FImage) { Other.FImage = nullptr; }
  TSystemImageRef& operator=(TSystemImageRef Other) noexcept {
    std::swap(FImage, Other.FImage);
    return *this;
  }
  ~TSystemImageRef() {
    if (FImage) FImage->Release();
  }
  ISystemImage* get() const { return FImage; }
  ISystemImage* operator->() const { return FImage; }
  explicit operator bool() const { return FImage != nullptr; }

private:
  ISystemImage* FImage = nullptr;
};

class TSystemImage final : public ISystemImage {
public:
  // A new empty image.
  static TSystemImageRef Create();

  void AddRef() override { FRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() override;
  void Assign(ISystemImage* Source) override;
  TAlphaColor* GetPixels() override { return FPixels.get(); }
  int32_t GetHeight() override { return FHeight; }
  bool IsShared() override { return FRefCount.load(std::memory_order_acquire) > 1; }
  int32_t GetWidth() override { return FWidth; }
  void SetSize(int32_t Width, int32_t Height) override;

private:
  TSystemImage() = default;
  ~TSystemImage() override = default;
  struct TFree {
    void operator()(TAlphaColor* P) const;
  };

  std::atomic<int32_t> FRefCount{0};
  std::unique_ptr<TAlphaColor[], TFree> FPixels;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
};

// --- Importers ------------------------------------------------------------------

class TImageImporter : public TObject {
public:
  // True when the importer recognised the file and filled Image.
  virtual bool Import(ISystemImage* Image, const std::string& FileName) = 0;
};

// The most pixel memory an importer sizes an image to (1 GiB, 268 million
// pixels): every importer checks the file's claimed size against it before
// the image is sized, so that no header can ask for a block the file is not
// worth.
constexpr uint64_t MaxImportedPixelBytes = uint64_t(1) << 30;

// Uncompressed 24- and 32-bit ".bmp" files, read here.
class TBitmapImageImporter : public TImageImporter {
public:
  // False for another extension, or a file that does not start with a
  // 14-byte "BM" header. EImageLoadError "Only uncompressed 24-bit or 32-bit
  // BMP files are supported" for another layout; the stream's read error when
  // the pixel rows are cut short, EOutOfMemory beyond MaxImportedPixelBytes
  // (both found before the image is sized).
  bool Import(ISystemImage* Image, const std::string& FileName) override;
};

// Files of one or two extensions (with the dot; an empty second extension
// also takes names without one), read by a reader class.
//
// Before the image is sized, the reader's header is checked: a size beyond
// MaxImportedPixelBytes, or beyond MaxPixelsPerFileByte times the file's
// length (the most pixels any valid file of the format can describe per
// byte; 0 when the format has no such bound), raises the base exception
// with RefusalMessage, the message the reader gives for data it cannot read.
class TGenericImageImporter : public TImageImporter {
public:
  TGenericImageImporter(std::string Extension1, std::string Extension2, TGenericImageReaderClass ReaderClass,
                        uint64_t MaxPixelsPerFileByte, std::string RefusalMessage);
  bool Import(ISystemImage* Image, const std::string& FileName) override;

private:
  std::string FExtension1;
  std::string FExtension2;
  TGenericImageReaderClass FReaderClass;
  uint64_t FMaxPixelsPerFileByte;
  std::string FRefusalMessage;
};

// Appends to the importers, which own it; tried after BMP, PNG and JPEG.
void RegisterImageImporter(std::unique_ptr<TImageImporter> Importer);

// Asks the importers in order; true when one recognised the file and filled
// Image. Their errors pass, EOutOfMemory included.
bool ImportImage(ISystemImage* Image, const std::string& FileName);

// --- The class ------------------------------------------------------------------

class TImagePreviewBitmap : public TPreviewBitmap {
public:
  TImagePreviewBitmap(TSystemImageRef Image, int32_t Dpi);
  int32_t GetDpi() const { return FDpi; }
  ISystemImage* GetImage() const { return FImage.get(); }

protected:
  TAlphaColor GetSourcePixel(int32_t X, int32_t Y) override;
  void GetSourceSize(int32_t& Width, int32_t& Height) override;

private:
  TSystemImageRef FImage;
  int32_t FDpi;
};

class TSystemImageClass : public TSystemClass {
public:
  // Parent: the root class Object for the global image class (which gets the
  // hidden field and all the methods), the global image class for the class
  // of a parameter (which gets only its own constructor).
  explicit TSystemImageClass(TClassDeclaration* Parent);
  ~TSystemImageClass() override;

  // The global image class is never released; any other image class is
  // freed at a reference count of 1 or less, else the count goes down.
  void Release() override;
  std::unique_ptr<TSystemLinkContext> CreateLinkContext(TLinkContext* LinkContext) override;

  // Asks the importers in order. The image is read into new pixel data, which
  // replaces the class's only on success, so data shared with linked code is
  // never written. Then FileName is set and the previews are dropped.
  // EImageLoadError "Could not open image '%s'" when no importer takes the
  // file or its image is too large to hold; an importer's own error passes
  // unchanged.
  void LoadImage(const std::string& FileName);
  // Nothing for this class itself; else the previews are dropped and the
  // image (shared) and file name are taken.
  void AssignFrom(TSystemImageClass* Source);
  bool IsEmpty();
  // None for an empty image; one preview per Dpi, made on first request to
  // fit into 120 x 90 design pixels at that resolution.
  TImagePreviewBitmap* GetPreview(int32_t Dpi);

  const std::string& GetImageFileName() const { return FFileName; }
  const TSystemImageRef& GetImage() const { return FImage; }

private:
  std::string FFileName;
  TSystemImageRef FImage;
  std::vector<std::unique_ptr<TImagePreviewBitmap>> FPreviews;
};

// Holds the class's image while linked code can run; the constructor of the
// class hands it to new objects.
class TSystemImageLinkContext : public TSystemLinkContext {
public:
  TSystemImageLinkContext(TSystemImageClass* SystemClass, TLinkContext* LinkContext);
  const TSystemImageRef& GetImage() const { return FImage; }

private:
  TSystemImageRef FImage;
};

// The reference held by the value of an image parameter; owns its class.
class TImageClassParamReference : public TConcreteClassParamReference {
public:
  explicit TImageClassParamReference(std::unique_ptr<TSystemImageClass> ImageClass);
  ~TImageClassParamReference() override;
  // A new class of its own that shares the pixel data until one side changes
  // them.
  std::unique_ptr<TClassParamReference> Clone(ICompilerContext* Context) override;
  TSystemImageClass* GetImageClass() const { return FImageClass.get(); }

private:
  std::unique_ptr<TSystemImageClass> FImageClass;
};

// The prototype Image, registered as a system class right after Object on
// first use (this module's initialisation uses it).
TSystemImageClass* GlobalImageClass();

// A new image class below the global one, loaded from FileName unless that is
// empty, in a reference of its own. On any error the class is freed and the
// error passes.
std::unique_ptr<TImageClassParamReference> CreateImageParamReference(const std::string& FileName);
// The declared class of the parameter's description is the global image class.
bool IsImageParam(TParam* Param);
// The image class of the parameter's current value, or none.
TSystemImageClass* GetImageParamClass(TParam* Param);

// --- Native routines --------------------------------------------------------------
//
// The methods of Image as generated code calls them through the stubs of the
// class's link context: C calling convention, the object's data first (its
// one hidden field, at offset 0, holds a counted ISystemImage reference),
// then the arguments as the stub loads them: integers by value, complex
// numbers and colours by address (complex: two doubles, two extended values
// 16 bytes apart, or two arbitrary-precision number references), a colour
// result through an address after the last argument. The constructor gets the
// class's link context as its one argument.

struct TImageObject {
  ISystemImage* Image;
};

struct TImageRoutines {
  static void Destroy(TImageObject* Object);
  static void Assign(TImageObject* Object, TImageObject* Other);
  static void GetColorDouble(TImageObject* Object, const double* Z, TFloatColor* Result);
  static void GetColorExtended(TImageObject* Object, const long double* Z, TFloatColor* Result);
  static void GetColorHuge(TImageObject* Object, THugeFloatBase* const* Z, TFloatColor* Result);
  static bool GetEmpty(TImageObject* Object);
  static int32_t GetHeight(TImageObject* Object);
  static void GetPixel(TImageObject* Object, int32_t X, int32_t Y, TFloatColor* Result);
  static int32_t GetWidth(TImageObject* Object);
  // EOutOfMemory when the size cannot be allocated.
  static void Resize(TImageObject* Object, int32_t Width, int32_t Height);
  static void SetPixel(TImageObject* Object, int32_t X, int32_t Y, const TFloatColor* Color);
  static void Construct(TImageObject* Object, ICodeLinkContext* Context);

  // The colour at (X, Y) of the image plane, in single precision; the
  // routines above map the point there.
  static TFloatColor GetColorAt(ISystemImage* Image, double Re, double Im);
  // Monotone cubic through S1 and S2 at T, per channel; transparent
  // neighbours take the colour of the pixel next to them.
  static TFloatColor Interpolate(const TFloatColor& C0, const TFloatColor& C1, const TFloatColor& C2,
                                 const TFloatColor& C3, float T);
};
