/*
 * Sets up and takes down the process state that the fuzz targets run in. The environment's
 * constructor makes a temporary home, writes two formula files, redirects the environment
 * variables, makes the settings and installs the hooks; its destructor undoes this and deletes the
 * folder. Input files and the kept document depend on the living environment, which is reached
 * through one process-wide pointer. The engines installed by the hooks wrap real ones and drop the
 * calls that start work. Image inputs go through a file into a pixel buffer of limited size.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompImages.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracThreads.h"
#include "entries/CompEntries.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"
#include "network/NetServerEngine.h"
#include "network/NetServerFilters.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Set as the last step of the environment's constructor and cleared in its destructor, so
// FuzzEnvironment() throws outside that span.
TFuzzEnvironment* Current = nullptr;
// Belongs to the process, not to an environment: a later environment goes on counting, and its
// file names differ from those of earlier ones.
std::atomic<int64_t> FileNumber{0};

// The real engine's resume records, without a calculation: Start does
// nothing, so Stop finds the pieces still to do.
class TQuietCalculateEngine : public ICalculateEngine {
public:
  TQuietCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics)
      : FEngine(CreateCalculateEngine(Owner, Statistics)) {}
  void LoadResumeState(TStream& Stream) override { FEngine->LoadResumeState(Stream); }
  void ResetResumeState() override { FEngine->ResetResumeState(); }
  void SaveResumeState(TStream& Stream) override { FEngine->SaveResumeState(Stream); }
  void CropResumeState(const TRect& Kept) override { FEngine->CropResumeState(Kept); }
  void Start(const TRect&, const TRect&, TCalculateOptions) override {}
  bool Stop() override { return true; }

private:
  std::shared_ptr<ICalculateEngine> FEngine;
};

std::shared_ptr<ICalculateEngine> MakeQuietEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics) {
  return std::make_shared<TQuietCalculateEngine>(Owner, Statistics);
}

// The server's engine reading parameters and calculation data for real;
// a start is not carried out.
class TQuietServerEngine : public IServerCalculateEngine {
public:
  explicit TQuietServerEngine(IServerCalculateEngineOwner* Owner) : FEngine(CreateServerEngine(Owner)) {}
  double GetSpeed() override { return FEngine->GetSpeed(); }
  TServerCalculateEngineStatus GetStatus() override { return FEngine->GetStatus(); }
  void LoadCalculateData(const uint8_t* Data, size_t Size) override { FEngine->LoadCalculateData(Data, Size); }
  void LoadParameters(int32_t Frame, int32_t OffsetX, int32_t OffsetY, const TRect& Rect,
                      const std::string& Text) override {
    FEngine->LoadParameters(Frame, OffsetX, OffsetY, Rect, Text);
  }
  void SaveResults(TStream& Stream) override { FEngine->SaveResults(Stream); }
  void StartCalculation() override {}
  // Still forwarded although starts are dropped, so the real engine may be told to stop without
  // ever having been started from here.
  void StopCalculation() override { FEngine->StopCalculation(); }

private:
  std::shared_ptr<IServerCalculateEngine> FEngine;
};

std::shared_ptr<IServerCalculateEngine> MakeQuietServerEngine(IServerCalculateEngineOwner* Owner) {
  return std::make_shared<TQuietServerEngine>(Owner);
}

// Had keeps an unset variable apart from one set to an empty text; Old is left alone when the
// variable is unset. The value is copied because a later setenv may invalidate the pointer from
// getenv.
void SaveVariable(const char* Name, std::string& Old, bool& Had) {
  const char* Value = std::getenv(Name);
  Had = Value != nullptr;
  if (Had) Old = Value;
}

// A variable that was unset before is removed again, not left behind as an empty one.
void RestoreVariable(const char* Name, const std::string& Old, bool Had) {
  if (Had)
    setenv(Name, Old.c_str(), 1);
  else
    unsetenv(Name);
}

}  // namespace

TFuzzEnvironment::TFuzzEnvironment() {
  // Checked before anything is changed: a constructor that throws gets no destructor call, so
  // nothing would be put back.
  if (Current != nullptr) throw std::logic_error("one fuzz environment at a time");
  std::string Template = (std::filesystem::temp_directory_path() / "kxfuzz.XXXXXX").string();
  // mkdtemp replaces the six X's in place, which is why Template is a writable string and holds
  // the real folder name afterwards.
  if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("no temporary folder for the fuzz targets");
  FHome = Template;
  FFileFolder = FHome + "/files/";
  FSystemFolder = FHome + "/system/";
  std::filesystem::create_directories(FFileFolder);
  std::filesystem::create_directories(FSystemFolder);
  std::filesystem::create_directories(GetFormulaFolder());
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // document can name it. GetFormulaFolder() is built from FHome, which must be set by now.
  std::ofstream(GetFormulaFolder() + FuzzFormulaFile, std::ios::binary)
      << MakeEntryHeader("Mandelbrot", "", ekEntry) << "builtin:\r\ntype = 1\r\n}\r\n";
  std::ofstream(GetFormulaFolder() + FuzzColoringFile, std::ios::binary)
      << MakeEntryHeader("Orbit", "", ekEntry)
      << "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\nfinal:\r\n#index = 0.05 * |#z| + 0.001 * n\r\n}\r\n";
  // Both values are saved before the first setenv; saved later, they would be the temporary
  // folder's and the destructor would restore those.
  SaveVariable("XDG_CONFIG_HOME", FOldXdg, FHadXdg);
  SaveVariable("HOME", FOldHome, FHadHome);
  setenv("XDG_CONFIG_HOME", (FHome + "/config").c_str(), 1);
  setenv("HOME", FHome.c_str(), 1);
  // The server's address filters exist only in sections made after this.
  RegisterServerFilterList();
  SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.fuzz/"));
  GetConfigManager()->SetMajorVersion(2);
  GetConfigManager()->GetFolder()->SetFolder(foSystem, FSystemFolder);
  GetConfigManager()->GetFolder()->SetFolder(foFormula, GetFormulaFolder());
  // What the program installs at start-up for documents to compile and
  // calculate their layers.
  FPreviousClassCompiler = SetClassCompilerClass(&TClassCompiler::Make);
  (void)X86CodeGeneratorClass();
  RegisterComputeDrivers();
  // The setters return what was installed before, which the destructor hands back to them.
  FPreviousEngineMaker = SetCalculateEngineMaker(&MakeQuietEngine);
  FPreviousServerEngineMaker = SetServerEngineMaker(&MakeQuietServerEngine);
  FPreviousDocumentLimits = SetDocumentLimits(FuzzDocumentLimits);
  Current = this;
}

TFuzzEnvironment::~TFuzzEnvironment() {
  // The document goes first, while the settings and hooks it was made with are still in place; the
  // folder goes last, after everything that may use files in it.
  FKeptDocument.reset();
  Current = nullptr;
  SetDocumentLimits(FPreviousDocumentLimits);
  SetServerEngineMaker(FPreviousServerEngineMaker);
  SetCalculateEngineMaker(FPreviousEngineMaker);
  SetClassCompilerClass(FPreviousClassCompiler);
  SetConfigManager(nullptr);
  RestoreVariable("XDG_CONFIG_HOME", FOldXdg, FHadXdg);
  RestoreVariable("HOME", FOldHome, FHadHome);
  std::error_code Ignored;
  // The overload with an error code is used so that a folder that can't be deleted does not throw
  // out of a destructor.
  std::filesystem::remove_all(FHome, Ignored);
}

TFractal& TFuzzEnvironment::KeptDocument() {
  if (FKeptDocument == nullptr) {
    FKeptDocument = MakeFractal<TFractal>(cpNormal);
    // The seeds' size: a document is made without one.
    FKeptDocument->ChangeImageSize(8, 6);
  }
  return *FKeptDocument;
}

TFuzzEnvironment& FuzzEnvironment() {
  if (Current == nullptr) throw std::logic_error("no fuzz environment");
  return *Current;
}

// The number is raised before use: the first input named "input.png" becomes "1-input.png". The
// other constructor does the writing.
TFuzzFile::TFuzzFile(const std::string& Name, const uint8_t* Data, size_t Size)
    : TFuzzFile(Data, Size, FuzzEnvironment().GetFileFolder() + std::to_string(++FileNumber) + "-" + Name) {}

// A file already at the path is overwritten, and the destructor deletes whatever is there. Out
// closes when the constructor ends, so the target opens a finished file.
TFuzzFile::TFuzzFile(const uint8_t* Data, size_t Size, std::string Path) : FPath(std::move(Path)) {
  std::ofstream Out(FPath, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  if (!Out) throw std::runtime_error("could not write " + FPath);
}

TFuzzFile::~TFuzzFile() { unlink(FPath.c_str()); }

namespace {

// The most pixels the targets' images take: a larger image is refused when
// the importer sizes it. Sizes from here up to the importers' own cap
// (MaxImportedPixelBytes) are legitimate, and decoding a quarter of a
// gigapixel that a small JPEG may claim would only spend the fuzzer's
// time; the importers' tests cover the cap itself.
constexpr int64_t FuzzMaxImagePixels = int64_t(1) << 22;

// Counting references does nothing because the image lives on the stack of ImportFuzzImage, which
// outlasts the import.
class TFuzzImage final : public ISystemImage {
public:
  void AddRef() override {}
  void Release() override {}
  void Assign(ISystemImage*) override {}
  TAlphaColor* GetPixels() override { return FPixels.data(); }
  int32_t GetHeight() override { return FHeight; }
  bool IsShared() override { return false; }
  int32_t GetWidth() override { return FWidth; }
  void SetSize(int32_t Width, int32_t Height) override {
    // The product is taken in 64 bits, so 65536 x 65536 can't wrap to 0 and pass. The limit is
    // 4194304 pixels: 2048 x 2048 is accepted, 2049 x 2048 refused.
    if (Width < 0 || Height < 0 || int64_t(Width) * Height > FuzzMaxImagePixels)
      throw Exception("The fuzz target's image is smaller");
    // Exactly the pixels, so that a row written past the end is reported.
    FPixels.assign(size_t(Width) * size_t(Height), 0);
    FWidth = Width;
    FHeight = Height;
  }

private:
  std::vector<TAlphaColor> FPixels;
  int32_t FWidth = 0, FHeight = 0;
};

}  // namespace

// Extension includes its dot. The refusal thrown by SetSize ends here like the importer's own
// errors; exceptions of other types pass on to the caller.
void ImportFuzzImage(const uint8_t* Data, size_t Size, const std::string& Extension) {
  TFuzzFile File("input" + Extension, Data, Size);
  TFuzzImage Image;
  try {
    ImportImage(&Image, File.Path());
  } catch (const Exception&) {
  }
}
