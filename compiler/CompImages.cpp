/*
 * Gives formula code its images: loads them from files, holds them in image classes and
 * parameters, and provides the native routines that read and change them. ImportImage offers a
 * file to the importers in turn, and LoadImage keeps the result in a TSystemImageClass. When a
 * formula creates an object, Construct takes that image from the link context and shares it by
 * reference count. Reading routines use the shared image directly; those that change size or
 * pixels first call MakeUnique, so one object's changes do not reach the class or other objects.
 */
#include "compiler/CompImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "compiler/CompParametersValues.h"
#include "general/GenJPEG.h"
#include "general/GenPNG.h"
#include "general/HugeBase.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/Classes.h"

namespace {

// Beyond this the allocator is not even asked.
constexpr uint64_t MaxPixelBytes = uint64_t(1) << 40;

// What a read outside the pixels, or from an object without an image, gives.
const TFloatColor TransparentBlack{0, 0, 0, 0};

[[noreturn]] void RaiseOutOfMemory() { throw EOutOfMemory("Out of memory"); }

// The extension with its dot, or empty.
std::string FileExtension(const std::string& FileName) {
  // A dot counts only in the last path component: "a.b/picture" has no extension,
  // "a.b/picture.png" has ".png".
  const size_t Slash = FileName.find_last_of('/');
  const size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  return FileName.substr(Dot);
}

// Deflate expands at most 1032 times (a 258-byte match in two bits), and the
// PNG reader takes at least 3 bytes per pixel.
constexpr uint64_t PNGPixelsPerFileByte = 1032 / 3;

class TImageImporterList {
public:
  // The order is the order of trial. The PNG importer has no second extension, which makes it the
  // one of these three that also tries files without any extension.
  TImageImporterList() {
    Items.push_back(std::make_unique<TBitmapImageImporter>());
    Items.push_back(std::make_unique<TGenericImageImporter>(
        ".png", "", &TGenericImageReader::CreateFromFile<TPNGReader>, PNGPixelsPerFileByte, "Invalid PNG file"));
    // A JPEG file has no useful bound: arithmetic coding and runs of empty
    // blocks describe large areas in a few bits, and the decoder fills an
    // image whose data ends early. Only the cap holds.
    Items.push_back(std::make_unique<TGenericImageImporter>(
        ".jpg", ".jpeg", &TGenericImageReader::CreateFromFile<TJPEGReader>, 0, "Error reading from JPEG file"));
  }
  std::vector<std::unique_ptr<TImageImporter>> Items;
};

TImageImporterList& ImageImporters() { return GetModuleObject<TImageImporterList>(); }

// Assembles the bytes one by one, so P needs no alignment; each is widened first, so that shifting
// a high byte by 24 cannot overflow a signed int.
uint32_t Little32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The object's image; an object whose constructor did not run has none and
// reads as empty.
ISystemImage* ImageOf(TImageObject* Object) { return Object ? Object->Image : nullptr; }

// A changing method's own copy of the image.
ISystemImage* MakeUnique(TImageObject* Object) {
  // An image no one else holds is returned as it is, so a run of setPixel calls copies at most
  // once. An object without an image gets a new empty one, so the result is never null.
  ISystemImage* Image = Object->Image;
  if (Image != nullptr && !Image->IsShared()) return Image;
  TSystemImageRef Copy = TSystemImage::Create();
  if (Image != nullptr) Copy->Assign(Image);
  // This count belongs to the object; the local reference drops its own on return.
  Copy->AddRef();
  // Only after Assign has copied the pixels, since this may be the last count of the old image.
  if (Image != nullptr) Image->Release();
  Object->Image = Copy.get();
  return Object->Image;
}

TFloatColor PixelAt(ISystemImage* Image, int32_t X, int32_t Y) {
  if (Image == nullptr || X < 0 || Y < 0 || X >= Image->GetWidth() || Y >= Image->GetHeight())
    return TransparentBlack;
  // Rows lie one after the other from the top; the index is computed in 64 bits because Y * Width
  // can exceed 32.
  return AlphaColorToFloatColor(Image->GetPixels()[int64_t(Y) * Image->GetWidth() + X]);
}

// One channel of the monotone cubic.
float Curve(float S0, float S1, float S2, float S3, float T) {
  // Strict comparisons: a point level with a neighbour, or a local peak or dip, gets a flat
  // tangent. They also keep the divisors below from being zero.
  auto Between = [](float A, float B, float C) { return (A < B && B < C) || (A > B && B > C); };
  // P and Q are the inner control points of a Bezier cubic from S1 to S2. Both lie between S1 and
  // S2, so for T in 0..1 the curve does not overshoot. For 0, 1, 2, 3 both are 1.5, and T = 0.5
  // gives 1.5.
  float P = S1, Q = S2;
  if (Between(S0, S1, S2)) P = S1 + (S1 - S0) * (S2 - S1) / ((S1 - S0) + (S2 - S1));
  if (Between(S1, S2, S3)) Q = S2 - (S2 - S1) * (S3 - S2) / ((S2 - S1) + (S3 - S2));
  const float T2 = T * T, T3 = T2 * T;
  return S1 + (3 * P - 3 * S1) * T + (3 * Q + 3 * S1 - 6 * P) * T2 + (3 * P - S1 - 3 * Q + S2) * T3;
}

}  // namespace

// --- TSystemImage -------------------------------------------------------------------

void TSystemImage::TFree::operator()(TAlphaColor* P) const { std::free(P); }

TSystemImageRef TSystemImage::Create() { return TSystemImageRef(new TSystemImage()); }

void TSystemImage::Release() {
  // fetch_sub answers the count before the subtraction, so 1 means this was the last holder. The
  // memory order makes the other holders' writes visible before the delete.
  if (FRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void TSystemImage::SetSize(int32_t Width, int32_t Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  // An unchanged size keeps the pixels; any other size discards them for a zero-filled block.
  if (Width == FWidth && Height == FHeight) return;
  // 64-bit sizes: a product beyond 32 bits must fail, not wrap to a short block.
  const uint64_t Count = uint64_t(Width) * uint64_t(Height);
  std::unique_ptr<TAlphaColor[], TFree> Pixels;
  // An image with one side 0 has no block, though the other side is still recorded.
  if (Count > 0) {
    if (Count > MaxPixelBytes / sizeof(TAlphaColor)) RaiseOutOfMemory();
    // calloc: fresh pages of a large block stay untouched until written.
    Pixels.reset(static_cast<TAlphaColor*>(std::calloc(size_t(Count), sizeof(TAlphaColor))));
    if (!Pixels) RaiseOutOfMemory();
  }
  // Set only once the new block exists, so a failed allocation leaves the old image whole.
  FPixels = std::move(Pixels);
  FWidth = Width;
  FHeight = Height;
}

void TSystemImage::Assign(ISystemImage* Source) {
  if (Source == this) return;
  SetSize(Source->GetWidth(), Source->GetHeight());
  if (FPixels && Source->GetPixels())
    std::memcpy(FPixels.get(), Source->GetPixels(), size_t(FWidth) * size_t(FHeight) * sizeof(TAlphaColor));
}

// --- Importers ------------------------------------------------------------------------

bool TBitmapImageImporter::Import(ISystemImage* Image, const std::string& FileName) {
  // False means that the file is not for this importer and the next may try; an exception ends the
  // search in ImportImage.
  if (!SameText(FileExtension(FileName), ".bmp")) return false;
  TFileStream Stream(FileName, ShareDenyWriteMode(fmOpenRead));
  uint8_t FileHeader[14];
  if (Stream.Read(FileHeader, 14) != 14 || FileHeader[0] != 'B' || FileHeader[1] != 'M') return false;
  uint8_t Info[40];
  Stream.ReadBuffer(Info, 40);
  // Read as signed: a negative height, which in this format marks rows stored top down, is refused
  // below along with 0.
  const int32_t Width = int32_t(Little32(Info + 4)), Height = int32_t(Little32(Info + 8));
  const uint16_t Planes = uint16_t(Info[12] | Info[13] << 8), BitCount = uint16_t(Info[14] | Info[15] << 8);
  const uint32_t Compression = Little32(Info + 16);
  if (Planes != 1 || Compression != 0 || Width <= 0 || Height <= 0 || (BitCount != 24 && BitCount != 32))
    throw EImageLoadError("Only uncompressed 24-bit or 32-bit BMP files are supported");
  const int64_t BytesPerPixel = BitCount / 8;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 9 bytes and take 12.
  const int64_t RowBytes = (int64_t(Width) * BytesPerPixel + 3) / 4 * 4;
  const int64_t Offset = Little32(FileHeader + 10);
  // Rows cut short fail here, before a block of the header's size is asked
  // for: a damaged header cannot make a small file claim a huge image.
  if (Offset > Stream.GetSize() || (Stream.GetSize() - Offset) / RowBytes < Height)
    throw EReadError("Stream read error");
  // LoadImage turns this exception into its ordinary "Could not open image" error.
  if (uint64_t(Width) * uint64_t(Height) > MaxImportedPixelBytes / sizeof(TAlphaColor)) RaiseOutOfMemory();
  Image->SetSize(Width, Height);
  Stream.Seek(Offset, soBeginning);
  std::vector<uint8_t> Row(static_cast<size_t>(RowBytes));
  for (int32_t FileRow = 0; FileRow < Height; ++FileRow) {
    Stream.ReadBuffer(Row.data(), RowBytes);
    // The file stores the bottom row first, so file row 0 becomes row Height - 1.
    TAlphaColor* Target = Image->GetPixels() + int64_t(Height - 1 - FileRow) * Width;
    const uint8_t* P = Row.data();
    for (int32_t X = 0; X < Width; ++X, P += BytesPerPixel) {
      // 24-bit pixels have no alpha byte and become opaque.
      const uint32_t Alpha = BitCount == 32 ? P[3] : 255;
      // The file has blue, green, red; the image wants red in the lowest byte. The file bytes 10
      // 20 30 (hex) of a 24-bit pixel become FF102030.
      Target[X] = uint32_t(P[2]) | uint32_t(P[1]) << 8 | uint32_t(P[0]) << 16 | Alpha << 24;
    }
  }
  return true;
}

TGenericImageImporter::TGenericImageImporter(std::string Extension1, std::string Extension2,
                                             TGenericImageReaderClass ReaderClass, uint64_t MaxPixelsPerFileByte,
                                             std::string RefusalMessage)
    : FExtension1(std::move(Extension1)),
      FExtension2(std::move(Extension2)),
      FReaderClass(ReaderClass),
      FMaxPixelsPerFileByte(MaxPixelsPerFileByte),
      FRefusalMessage(std::move(RefusalMessage)) {}

bool TGenericImageImporter::Import(ISystemImage* Image, const std::string& FileName) {
  const std::string Extension = FileExtension(FileName);
  // The last alternative lets an importer without a second extension also take a file name that
  // has none.
  const bool Matches = (!FExtension1.empty() && SameText(Extension, FExtension1)) ||
                       (!FExtension2.empty() && SameText(Extension, FExtension2)) ||
                       (FExtension2.empty() && Extension.empty());
  if (!Matches) return false;
  std::unique_ptr<TGenericImageReader> Reader = FReaderClass(FileName);
  // A file the reader does not recognise is left to the next importer.
  if (!Reader->GetValid()) return false;
  // The header alone claims the size: it is checked before anything is
  // allocated for it, so a few bytes cannot claim gigabytes.
  const uint64_t Pixels = uint64_t(std::max(Reader->GetWidth(), 0)) * uint64_t(std::max(Reader->GetHeight(), 0));
  const uint64_t FileSize = uint64_t(std::max<int64_t>(Reader->GetStream().GetSize(), 0));
  // Dividing instead of multiplying avoids overflow. With 344 pixels per byte a 1000-byte file may
  // claim up to 344343 pixels; one more gives a quotient of 1001 and is refused. A bound of 0
  // leaves just the cap.
  if (Pixels > MaxImportedPixelBytes / sizeof(TAlphaColor) ||
      (FMaxPixelsPerFileByte > 0 && Pixels / FMaxPixelsPerFileByte > FileSize))
    throw Exception(FRefusalMessage);
  Image->SetSize(Reader->GetWidth(), Reader->GetHeight());
  for (int32_t Y = 0; Y < Reader->GetHeight(); ++Y)
    Reader->ReadScanLine(Image->GetPixels() + int64_t(Y) * Reader->GetWidth());
  return true;
}

// Goes to the end of the list, so it sees only files that every earlier importer has declined.
void RegisterImageImporter(std::unique_ptr<TImageImporter> Importer) {
  ImageImporters().Items.push_back(std::move(Importer));
}

bool ImportImage(ISystemImage* Image, const std::string& FileName) {
  for (const auto& Importer : ImageImporters().Items)
    if (Importer->Import(Image, FileName)) return true;
  return false;
}

// --- Previews ---------------------------------------------------------------------------

TImagePreviewBitmap::TImagePreviewBitmap(TSystemImageRef Image, int32_t Dpi) : FImage(std::move(Image)), FDpi(Dpi) {}

// Not range-checked: X and Y must lie within the size GetSourceSize gives.
TAlphaColor TImagePreviewBitmap::GetSourcePixel(int32_t X, int32_t Y) {
  return FImage->GetPixels()[int64_t(Y) * FImage->GetWidth() + X];
}

void TImagePreviewBitmap::GetSourceSize(int32_t& Width, int32_t& Height) {
  Width = FImage->GetWidth();
  Height = FImage->GetHeight();
}

// --- TSystemImageClass --------------------------------------------------------------------

TSystemImageClass::TSystemImageClass(TClassDeclaration* Parent)
    : TSystemClass(Parent, "Image"), FImage(TSystemImage::Create()) {
  // The variable and the methods are declared only in the class directly under the root; classes
  // made with another parent, such as those of parameters, declare just a constructor.
  if (Parent == GetRootSystemClass()) {
    GetVariables()->Add(std::make_unique<TVariableStorage>(std::string(), TSourcePosition(), tyPointer));
    using R = TImageRoutines;
    AddMethod1("~Image", reinterpret_cast<TNativeRoutine>(&R::Destroy), tyUnknown);
    AddMethod1("assign", reinterpret_cast<TNativeRoutine>(&R::Assign), tyUnknown, tyObject);
    // The one method with a routine per precision, because its complex argument is stored
    // differently in each; the others share one routine.
    AddMethod("getColor", reinterpret_cast<TNativeRoutine>(&R::GetColorDouble),
              reinterpret_cast<TNativeRoutine>(&R::GetColorExtended), reinterpret_cast<TNativeRoutine>(&R::GetColorHuge),
              tyColor, tyComplex);
    AddMethod1("getEmpty", reinterpret_cast<TNativeRoutine>(&R::GetEmpty), tyBool);
    AddMethod1("getHeight", reinterpret_cast<TNativeRoutine>(&R::GetHeight), tyInt);
    AddMethod1("getPixel", reinterpret_cast<TNativeRoutine>(&R::GetPixel), tyColor, tyInt, tyInt);
    AddMethod1("getWidth", reinterpret_cast<TNativeRoutine>(&R::GetWidth), tyInt);
    AddMethod1("resize", reinterpret_cast<TNativeRoutine>(&R::Resize), tyUnknown, tyInt, tyInt);
    AddMethod1("setPixel", reinterpret_cast<TNativeRoutine>(&R::SetPixel), tyUnknown, tyInt, tyInt, tyColor);
  }
  // Declared by every image class, because Construct takes its image from the class being linked.
  AddMethod1("Image", reinterpret_cast<TNativeRoutine>(&TImageRoutines::Construct), tyUnknown);
  Initialize();
}

TSystemImageClass::~TSystemImageClass() = default;

void TSystemImageClass::Release() {
  // The global class is owned by the system class registration and serves as parent of the others,
  // so releasing it does nothing.
  if (this == GlobalImageClass()) return;
  if (GetRefCount() <= 1) {
    delete this;
  } else {
    DecrementRefCount();
  }
}

std::unique_ptr<TSystemLinkContext> TSystemImageClass::CreateLinkContext(TLinkContext* LinkContext) {
  // Construct casts its context back to this type, so the two must stay in step.
  return std::make_unique<TSystemImageLinkContext>(this, LinkContext);
}

void TSystemImageClass::LoadImage(const std::string& FileName) {
  // Loads into a separate image, so a failure leaves the present image, file name and previews as
  // they were.
  TSystemImageRef Loaded = TSystemImage::Create();
  bool Done = false;
  try {
    Done = ImportImage(Loaded.get(), FileName);
  } catch (const EOutOfMemory&) {
    // The header asked for more pixel memory than there is.
    Done = false;
  }
  if (!Done) throw EImageLoadError(Format("Could not open image '%s'", {FileName}));
  // Replaces the reference, not the pixels: run-time objects that still hold the former image keep
  // it unchanged.
  FImage = std::move(Loaded);
  FFileName = FileName;
  // The previews were drawn from the former image and hold a reference to it.
  FPreviews.clear();
}

void TSystemImageClass::AssignFrom(TSystemImageClass* Source) {
  if (Source == this) return;
  FPreviews.clear();
  // Shares the image instead of copying it; previews are not taken over but made again on demand.
  FImage = Source->FImage;
  FFileName = Source->FFileName;
}

bool TSystemImageClass::IsEmpty() { return FImage->GetWidth() == 0 || FImage->GetHeight() == 0; }

TImagePreviewBitmap* TSystemImageClass::GetPreview(int32_t Dpi) {
  // Also keeps the divisions below from meeting a width or height of 0.
  if (IsEmpty()) return nullptr;
  // One preview is kept per resolution. The answered pointer stays good when more are added, until
  // LoadImage or AssignFrom clears the list.
  for (const auto& Preview : FPreviews)
    if (Preview->GetDpi() == Dpi) return Preview.get();
  // The preview fits a box of 120 x 90 at 96 dpi, or 240 x 180 at 192.
  const int32_t W0 = MulDiv(120, Dpi, 96), H0 = MulDiv(90, Dpi, 96);
  const int64_t W = FImage->GetWidth(), H = FImage->GetHeight();
  int64_t PreviewWidth, PreviewHeight;
  // Compares the proportions without division. For 1920 x 1080 in a 120 x 90 box, 172800 > 129600,
  // so the width fills the box and the height becomes 67.
  if (W * H0 > H * W0) {
    PreviewWidth = W0;
    PreviewHeight = H * W0 / W;
  } else {
    PreviewWidth = W * H0 / H;
    PreviewHeight = H0;
  }
  auto Preview = std::make_unique<TImagePreviewBitmap>(FImage, Dpi);
  Preview->SetSize(int32_t(PreviewWidth), int32_t(PreviewHeight));
  Preview->UpdatePreview();
  FPreviews.push_back(std::move(Preview));
  return FPreviews.back().get();
}

TSystemImageLinkContext::TSystemImageLinkContext(TSystemImageClass* SystemClass, TLinkContext* LinkContext)
    : TSystemLinkContext(SystemClass, LinkContext), FImage(SystemClass->GetImage()) {}

// --- TImageClassParamReference ---------------------------------------------------------------

TImageClassParamReference::TImageClassParamReference(std::unique_ptr<TSystemImageClass> ImageClass)
    : TConcreteClassParamReference(ImageClass.get()), FImageClass(std::move(ImageClass)) {}

TImageClassParamReference::~TImageClassParamReference() = default;

std::unique_ptr<TClassParamReference> TImageClassParamReference::Clone(ICompilerContext*) {
  // The copy has a class of its own, so loading another file into it leaves the original's image
  // alone, while both share one set of pixels until then.
  auto Class = std::make_unique<TSystemImageClass>(GlobalImageClass());
  Class->AssignFrom(FImageClass.get());
  return std::make_unique<TImageClassParamReference>(std::move(Class));
}

// --- Module ---------------------------------------------------------------------------------

TSystemImageClass* GlobalImageClass() {
  // Made on the first call, whoever makes it, and exactly once. The address is taken before
  // ownership passes to the registration.
  static TSystemImageClass* const Instance = [] {
    auto Class = std::make_unique<TSystemImageClass>(SystemObjectClass());
    TSystemImageClass* Result = Class.get();
    RegisterSystemClass(std::move(Class));
    return Result;
  }();
  return Instance;
}

namespace {

// Image follows Object among the system classes.
[[maybe_unused]] TSystemImageClass* const ImageAtStartUp = GlobalImageClass();

}  // namespace

std::unique_ptr<TImageClassParamReference> CreateImageParamReference(const std::string& FileName) {
  auto Class = std::make_unique<TSystemImageClass>(GlobalImageClass());
  // Without a name the parameter holds an empty image; a failed load throws, and no reference is
  // made.
  if (!FileName.empty()) Class->LoadImage(FileName);
  return std::make_unique<TImageClassParamReference>(std::move(Class));
}

bool IsImageParam(TParam* Param) {
  auto* ClassParam = dynamic_cast<TClassParam*>(Param);
  // Goes by the declared class, so a parameter counts as an image even while it has no reference.
  // A null parameter fails the cast and gives false.
  return ClassParam != nullptr && ClassParam->GetInfo()->GetDeclaredClass() == GlobalImageClass();
}

TSystemImageClass* GetImageParamClass(TParam* Param) {
  if (!IsImageParam(Param)) return nullptr;
  TClassParamReference* Reference = static_cast<TClassParam*>(Param)->GetReference();
  // Null when nothing is assigned yet or the assigned class is not an image class.
  return Reference != nullptr ? dynamic_cast<TSystemImageClass*>(Reference->GetClass()) : nullptr;
}

// --- Native routines -----------------------------------------------------------------------

void TImageRoutines::Destroy(TImageObject* Object) {
  if (Object->Image != nullptr) Object->Image->Release();
  // Leaves the object readable as empty and makes a second call harmless.
  Object->Image = nullptr;
}

void TImageRoutines::Assign(TImageObject* Object, TImageObject* Other) {
  if (Other != nullptr) {
    ISystemImage* Image = Other->Image;
    // Counted before the old image is released: if both objects hold the same image, or are the
    // same object, its last count could otherwise be dropped here.
    if (Image != nullptr) Image->AddRef();
    if (Object->Image != nullptr) Object->Image->Release();
    Object->Image = Image;
  } else {
    // Assigning null empties the object; a shared image is left alone and the object gets its own.
    MakeUnique(Object)->SetSize(0, 0);
  }
}

TFloatColor TImageRoutines::Interpolate(const TFloatColor& C0, const TFloatColor& C1, const TFloatColor& C2,
                                        const TFloatColor& C3, float T) {
  // Below this alpha a sample's colour is ignored, because the colour stored in a nearly
  // transparent pixel would otherwise tint the edge.
  constexpr float Clear = 0.005f;
  auto Channel = [&](float TFloatColor::* Part, bool Colour) {
    float S0 = C0.*Part, S1 = C1.*Part, S2 = C2.*Part, S3 = C3.*Part;
    if (Colour) {
      // The middle samples are settled first, since the outer ones borrow from them. With C1 clear
      // and C2 opaque red, red stays at C2's value all along while alpha alone rises.
      if (C1.Alpha < Clear) S1 = S2;
      if (C2.Alpha < Clear) S2 = S1;
      if (C0.Alpha < Clear) S0 = S1;
      if (C3.Alpha < Clear) S3 = S2;
    }
    return Curve(S0, S1, S2, S3, T);
  };
  return TFloatColor{Channel(&TFloatColor::Red, true), Channel(&TFloatColor::Green, true),
                     Channel(&TFloatColor::Blue, true), Channel(&TFloatColor::Alpha, false)};
}

TFloatColor TImageRoutines::GetColorAt(ISystemImage* Image, double Re, double Im) {
  if (Image == nullptr) return TransparentBlack;
  const float Width = float(Image->GetWidth()), Height = float(Image->GetHeight());
  // Maps -1..1 on both axes to the whole image, with Im = 1 at the top. For 200 x 100 pixels, 0 +
  // 0i gives X = 100, Y = 50, which is exactly pixel (100, 50).
  const float X = (float(Re) + 1) * (Width * 0.5f);
  const float Y = (1 - float(Im)) * (Height * 0.5f);
  // Written as a negated test so that NaN also ends here; it also keeps the conversions to int32_t
  // below in range.
  if (!(X > -1 && X < Width + 1 && Y > -1 && Y < Height + 1)) return TransparentBlack;
  const float FloorX = std::floor(X), FloorY = std::floor(Y);
  const int32_t IX = int32_t(FloorX), IY = int32_t(FloorY);
  const float FX = X - FloorX, FY = Y - FloorY;
  // Interpolates four pixels across in each of four rows, then the four results down. Pixels
  // beyond the border count as transparent, so the image fades out there: at X = -0.5 the alpha is
  // halfway between none and that of column 0.
  TFloatColor Rows[4];
  for (int32_t R = 0; R < 4; ++R) {
    const int32_t Row = IY - 1 + R;
    Rows[R] = Interpolate(PixelAt(Image, IX - 1, Row), PixelAt(Image, IX, Row), PixelAt(Image, IX + 1, Row),
                          PixelAt(Image, IX + 2, Row), FX);
  }
  return Interpolate(Rows[0], Rows[1], Rows[2], Rows[3], FY);
}

void TImageRoutines::GetColorDouble(TImageObject* Object, const double* Z, TFloatColor* Result) {
  *Result = GetColorAt(ImageOf(Object), Z[0], Z[1]);
}

void TImageRoutines::GetColorExtended(TImageObject* Object, const long double* Z, TFloatColor* Result) {
  *Result = GetColorAt(ImageOf(Object), double(Z[0]), double(Z[1]));
}

// The position is cut down to double here and to float in GetColorAt, so digits beyond that have
// no effect on the colour.
void TImageRoutines::GetColorHuge(TImageObject* Object, THugeFloatBase* const* Z, TFloatColor* Result) {
  *Result = GetColorAt(ImageOf(Object), double(Z[0]->GetExtended()), double(Z[1]->GetExtended()));
}

bool TImageRoutines::GetEmpty(TImageObject* Object) {
  ISystemImage* Image = ImageOf(Object);
  // An object without an image counts as empty, as does one with either side 0.
  return Image == nullptr || Image->GetWidth() == 0 || Image->GetHeight() == 0;
}

int32_t TImageRoutines::GetHeight(TImageObject* Object) {
  ISystemImage* Image = ImageOf(Object);
  return Image != nullptr ? Image->GetHeight() : 0;
}

void TImageRoutines::GetPixel(TImageObject* Object, int32_t X, int32_t Y, TFloatColor* Result) {
  *Result = PixelAt(ImageOf(Object), X, Y);
}

int32_t TImageRoutines::GetWidth(TImageObject* Object) {
  ISystemImage* Image = ImageOf(Object);
  return Image != nullptr ? Image->GetWidth() : 0;
}

void TImageRoutines::Resize(TImageObject* Object, int32_t Width, int32_t Height) {
  // A new size clears the pixels to zero, the same size keeps them, and a negative side counts as
  // 0.
  MakeUnique(Object)->SetSize(Width, Height);
}

void TImageRoutines::SetPixel(TImageObject* Object, int32_t X, int32_t Y, const TFloatColor* Color) {
  // Comes before the range check, so even a write outside the image leaves the object with its own
  // copy. The result is never null, so the size can be read without a test.
  ISystemImage* Image = MakeUnique(Object);
  if (X < 0 || Y < 0 || X >= Image->GetWidth() || Y >= Image->GetHeight()) return;
  Image->GetPixels()[int64_t(Y) * Image->GetWidth() + X] = FloatColorToAlphaColor(*Color);
}

void TImageRoutines::Construct(TImageObject* Object, ICodeLinkContext* Context) {
  // The object starts out sharing the class's image; pixels are copied only when a routine changes
  // them.
  ISystemImage* Image = static_cast<TSystemImageLinkContext*>(Context)->GetImage().get();
  if (Image != nullptr) Image->AddRef();
  // An object constructed again gives up the image it held; as in Assign, the new one is counted
  // first in case both are the same.
  if (Object->Image != nullptr) Object->Image->Release();
  Object->Image = Image;
}
