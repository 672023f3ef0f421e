/*
 * Checks that a fractal document written to a file can be read back, and that bad files and failed
 * saves are handled without damage. A typical test builds a document with stopped layers, paints
 * its images with known data and gives its fake engines numbered records, then writes it into a
 * folder under a temporary home. It then inspects the raw bytes, reads the file into another
 * document, or alters the bytes first and expects an exact error message. Painting has to follow
 * the stopping of the layers, and the fake engines have to be installed before a document exists,
 * which the fixture's members see to.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/FracProgress.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFiles.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "tests/fractal/FracFilesTestSupport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Supplies the base constructor's argument so that MakeFractal can build the document without any.
class TFileFractal : public TCustomFractal {
public:
  TFileFractal() : TCustomFractal(cpNormal) {}
};

// Binary mode keeps the bytes exact, since line ends and image data are compared literally. A file
// that cannot be opened yields an empty string.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// reader can open it straight afterwards.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

class FractalFiles : public testing::Test {
protected:
  // The path ends in a slash because the tests append bare file names to it. The comma operator
  // guarantees that Folder is set before the directory is created.
  void SetUp() override { Folder = Home.Folder + "/files/", fs::create_directories(Folder); }

  // The background layer of Width x Height.
  std::unique_ptr<TFileFractal> NewDocument(int32_t Width, int32_t Height) {
    // Resizing comes before the stop, so the layers are at rest at their final size when a test
    // paints them.
    auto Fractal = MakeFractal<TFileFractal>();
    Fractal->ChangeImageSize(Width, Height);
    Fractal->StopLayers();
    return Fractal;
  }
  // Adds a group above the background holding two layers: three layers.
  void AddGroupOfTwo(TCustomFractal& Fractal) {
    // The group is made before the update begins; the two layers then go in under one update that
    // ends with a single "Layers" step.
    TLayerGroup* Group = Fractal.NewGroup("Group");
    Fractal.BeginUpdate();
    for (const char* Caption : {"Lower", "Upper"}) {
      std::unique_ptr<TLayer> Layer = Fractal.NewLayerItem();
      // The raw pointer is taken first because Insert receives ownership of the layer, while
      // EndUpdate must still be called on it afterwards.
      TLayer* Added = Layer.get();
      Added->SetCaption(Caption);
      // Inserting at index 0 puts each new layer before the previous one, so the group ends up as
      // Upper, Lower.
      Group->GetItems().Insert(0, std::move(Layer));
      Added->EndUpdate(std::string());
    }
    Fractal.EndUpdate("Layers");
    Fractal.StopLayers();
  }
  // Gives each layer its own seed and record number, so three layers get seeds 1 to 3 and records
  // 1001 to 1003. A reader that swapped records between layers would then be noticed.
  void PaintAll(TCustomFractal& Fractal) {
    int32_t Seed = 0;
    for (TLayer* Layer : LayersOf(Fractal)) {
      Paint(Layer->GetImage(), ++Seed);
      Engines.EngineOf(*Layer).Record = 1000 + Seed;
    }
  }
  // Runs the real writer and returns the full path, so calls can be nested as in
  // ReadFile(Write(...)). An exception from the writer passes through to the test.
  std::string Write(TCustomFractal& Fractal, const std::string& Name) {
    const std::string Path = Folder + Name;
    TFractalWriter(&Fractal, Path).Execute();
    return Path;
  }
  // Copies the header out instead of casting the pointer, which avoids alignment trouble. Bytes
  // must hold at least a whole header, as nothing is checked here.
  static TFractalFileHeader HeaderOf(const std::string& Bytes) {
    TFractalFileHeader Header;
    std::memcpy(&Header, Bytes.data(), sizeof Header);
    return Header;
  }
  // Directory iteration has no defined order, so the names are sorted to compare with a fixed
  // list. A leftover temporary file would show up as an extra name.
  std::vector<std::string> FolderFiles() {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // Declared first and so destroyed last: the temporary home outlives the engine installer.
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  std::string Folder;
};

TEST_F(FractalFiles, TheHeaderOfASmallDocument) {
  auto Fractal = NewDocument(8, 6);
  Fractal->SetTitle("Small One");
  PaintAll(*Fractal);
  // 1.5 is exact in binary; as a little-endian double it ends in the bytes F8 3F, which the golden
  // header expects.
  Fractal->GetTimer().SetElapsed(1.5);
  const std::string Bytes = ReadFile(Write(*Fractal, "small.kxr"));
  ASSERT_GE(Bytes.size(), 64u);

  TFractalFileHeader H = HeaderOf(Bytes);
  const int32_t TextLength = H.TextLength;
  const int32_t ResumeLength = H.ResumeLength;
  // The fields that follow from the document alone, byte for byte.
  const uint8_t Golden[64] = {
      'K', 'o', 'r', 'v', 'e', 'x', 'a', 'l', 'i', 'n', 't', 'h',  // magic
      1, 0, 0, 0,                                                 // version
      64, 0, 0, 0,                                                // header size
      0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,          // text, resume: below
      8, 0, 0, 0,  6, 0, 0, 0,                                    // width, height
      1, 0, 0, 0,                                                 // layers
      0, 0, 0, 0, 0, 0, 0xF8, 0x3F,                               // 1.5 days
      0, 0, 0, 0,  0, 0, 0, 0};                                   // reserved
  std::string Masked = Bytes.substr(0, 64);
  // Bytes 20 to 35 hold the four text, resume and image positions and lengths, which depend on the
  // generated text. They are zeroed here and checked against each other below.
  std::memset(Masked.data() + 20, 0, 16);
  EXPECT_EQ(Masked, std::string(reinterpret_cast<const char*>(Golden), 64));

  // The text is one entry named after the title, closed right before the
  // resume records, which are the layer's own record.
  const std::string Text = Bytes.substr(64, static_cast<size_t>(TextLength));
  // The title "Small One" loses its space as an entry name.
  EXPECT_EQ(Text.rfind("SmallOne {\r\n", 0), 0u) << Text;
  EXPECT_EQ(Text.substr(Text.size() - 3), "}\r\n");
  EXPECT_EQ(H.ResumeOffset, 64 + TextLength);
  TMemoryStream Record;
  // Saving the same layer again gives the expected record length. With one layer, the image must
  // start right after that single record.
  LayersOf(*Fractal)[0]->SaveResumeState(Record);
  EXPECT_EQ(ResumeLength, Record.GetSize());
  EXPECT_EQ(H.ImageOffset, H.ResumeOffset + ResumeLength);

  // One zlib stream of the image to the end of the file.
  TMemoryStream Images;
  Images.WriteBuffer(Bytes.data() + H.ImageOffset, static_cast<int64_t>(Bytes.size()) - H.ImageOffset);
  Images.SetPosition(0);
  TLayerImage& Image = LayersOf(*Fractal)[0]->GetImage();
  std::string Pixels(PixelsOf(Image).size(), '\0');
  TZDecompressionStream Z(Images);
  Z.ReadBuffer(Pixels.data(), static_cast<int64_t>(Pixels.size()));
  Z.Finish();
  EXPECT_EQ(Pixels, PixelsOf(Image));
  // Reading exactly the expected number of pixel bytes must also use up the input, so extra data
  // after the stream would fail here.
  EXPECT_EQ(Images.GetPosition(), Images.GetSize());
}

// Three layers, two of them in a group, with anti-aliasing: the file holds
// the doubled size, and reading it into another document brings back the
// parameters, the images and the resume records.
TEST_F(FractalFiles, ThreeLayersWithAGroupGoAndComeBack) {
  auto Source = NewDocument(64, 48);
  AddGroupOfTwo(*Source);
  Source->SetAntiAliasing(true);
  Source->StopLayers();
  Source->SetTitle("Round Trip");
  PaintAll(*Source);
  Source->GetTimer().SetElapsed(0.25);
  const std::string Path = Write(*Source, "three.kxr");
  const TFractalFileHeader H = HeaderOf(ReadFile(Path));
  EXPECT_EQ(H.Width, 128);
  EXPECT_EQ(H.Height, 96);
  EXPECT_EQ(H.LayerCount, 3);

  // The target starts at a different size and without anti-aliasing or a group, so matching values
  // afterwards must come from the file.
  auto Target = NewDocument(10, 10);
  TFractalReader(Target.get(), Path).Execute();
  EXPECT_EQ(Target->GetImageWidth(), 64);
  EXPECT_EQ(Target->GetImageHeight(), 48);
  EXPECT_TRUE(Target->GetAntiAliasing());
  EXPECT_EQ(Target->GetTitle(), "Round Trip");
  // The layers go on calculating after the read: the timer runs on.
  EXPECT_NEAR(Target->GetTimer().GetElapsed(), 0.25, 1e-4);
  // Four items for three layers: the group counts as an item too, and it stands first, above the
  // background.
  ASSERT_EQ(Target->GetItems().GetCount(), 4);
  EXPECT_NE(dynamic_cast<TLayerGroup*>(Target->GetItems().GetItem(0)), nullptr);
  const std::vector<TLayer*> Sources = LayersOf(*Source);
  const std::vector<TLayer*> Targets = LayersOf(*Target);
  ASSERT_EQ(Targets.size(), 3u);
  for (size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Targets[I]->GetCaption(), Sources[I]->GetCaption());
    EXPECT_EQ(Targets[I]->GetImage().GetWidth(), 128);
    EXPECT_EQ(PixelsOf(Targets[I]->GetImage()), PixelsOf(Sources[I]->GetImage()));
    // Loaded is what the target's fake engine took from the file, Record what PaintAll gave the
    // source's engine, so this follows each resume record to its own layer.
    EXPECT_EQ(Engines.EngineOf(*Targets[I]).Loaded, Engines.EngineOf(*Sources[I]).Record);
  }
  TParWriter A, B;
  // Comparing the parameter text of both documents covers the settings that are not checked one by
  // one above.
  Source->WritePar(A, {fsSaveNoCredits});
  Target->WritePar(B, {fsSaveNoCredits});
  EXPECT_EQ(A.GetText(), B.GetText());

  auto Entries = ReadFractalFileEntries(Path);
  ASSERT_NE(Entries, nullptr);
  // The entry takes its title from the file name, three.kxr, not from the document's title "Round
  // Trip".
  EXPECT_EQ(Entries->GetEntry(0)->GetTitle(), "three");
}

TEST_F(FractalFiles, AntiAliasingStoresTheLayersSize) {
  auto Fractal = NewDocument(640, 480);
  Fractal->SetAntiAliasing(true);
  Fractal->StopLayers();
  const TFractalFileHeader H = HeaderOf(ReadFile(Write(*Fractal, "aa.kxr")));
  EXPECT_EQ(H.Width, 1280);
  EXPECT_EQ(H.Height, 960);
}

// Reading reports a fifth for the parameter text; writing two layers
// reports half after the first image.
TEST_F(FractalFiles, ProgressOfReadingAndWriting) {
  struct TLog : TObject {
    std::vector<int32_t> Percents;
    void Progress(TObject*, TProgressState, int32_t Percent, const std::string&) { Percents.push_back(Percent); }
  } Log;
  ProgressManager().SetOnProgress(TProgressEvent(&Log, &TLog::Progress));
  // The handler points at the local Log, so it must be removed even when an ASSERT leaves the test
  // early. Being declared after Log, this is destroyed before it.
  struct TRestore {
    ~TRestore() { ProgressManager().SetOnProgress({}); }
  } Restore;

  auto One = NewDocument(4, 4);
  const std::string Path = Write(*One, "one.kxr");
  // Writing the file has reported progress as well; clearing leaves only the reader's values.
  Log.Percents.clear();
  TFractalReader(One.get(), Path).Execute();
  const auto At20 = std::find(Log.Percents.begin(), Log.Percents.end(), 20);
  ASSERT_NE(At20, Log.Percents.end());
  // Up to the first 20 no value may be higher, so the text's share cannot overshoot before it is
  // reported.
  EXPECT_TRUE(std::all_of(Log.Percents.begin(), At20, [](int32_t P) { return P <= 20; }));
  EXPECT_EQ(Log.Percents.back(), 100);

  auto Two = NewDocument(4, 4);
  Two->NewLayer("Second");
  Two->StopLayers();
  Log.Percents.clear();
  Write(*Two, "two.kxr");
  EXPECT_NE(std::find(Log.Percents.begin(), Log.Percents.end(), 50), Log.Percents.end());
  EXPECT_EQ(Log.Percents.back(), 100);
}

// Damaged files give the reader's messages; no case crashes or reads out
// of bounds.
TEST_F(FractalFiles, DamagedFilesAreRefusedWithTheirMessages) {
  auto Fractal = NewDocument(16, 12);
  PaintAll(*Fractal);
  const std::string Good = ReadFile(Write(*Fractal, "good.kxr"));
  const TFractalFileHeader H = HeaderOf(Good);
  // Overwrites four bytes in a fresh copy of the good file, so each case has just its own damage.
  // Offsets are header positions: 12 is the version, 20 the text length, 36 the width, 44 the
  // layer count.
  auto Patched = [&](int32_t Offset, int32_t Value) {
    std::string Bytes = Good;
    std::memcpy(Bytes.data() + Offset, &Value, 4);
    return Bytes;
  };
  const std::string Corrupted = "Could not read '%s'. The file is corrupted";
  const std::string Decompress = "Could not decompress '%s'. The file is corrupted";
  std::string Upper7 = Patched(12, 7);
  // Replaces only the 12 magic bytes, leaving the version 7 that follows. This spelling is
  // accepted with that version, while the single capital in the next case is refused.
  std::memcpy(Upper7.data(), "KORVEXALINTH", 12);
  std::string BadMagic = Good;
  BadMagic[3] = 'V';
  std::string FlippedChecksum = Good;
  // The last byte of the file belongs to the checksum that ends the zlib stream, so the data
  // unpacks but fails verification.
  FlippedChecksum.back() ^= 0x01;
  std::string FlippedHeader = Good;
  // A zlib header's first two bytes, read as a big-endian number, must divide by 31. Flipping this
  // bit shifts that number by 4096, which is 31 * 132 + 4, so the check fails.
  FlippedHeader[static_cast<size_t>(H.ImageOffset)] ^= 0x10;

  const struct {
    const char* Name;
    std::string Bytes;
    std::string Message;  // empty: read
  } Cases[] = {
      {"bad magic", BadMagic, Corrupted},
      {"version 2", Patched(12, 2), Corrupted},
      {"upper-case magic, version 7", Upper7, ""},
      {"under 64 bytes", Good.substr(0, 40), Corrupted},
      {"truncated text", Good.substr(0, 64 + static_cast<size_t>(H.TextLength) / 2), Corrupted},
      {"huge text length", Patched(20, INT32_MAX), Corrupted},
      {"negative text length", Patched(20, -5), Corrupted},
      {"resume past the end", Patched(24, INT32_MAX - 8), Corrupted},
      {"width mismatch", Patched(36, H.Width + 1), Corrupted},
      {"layer count mismatch", Patched(44, 2), Corrupted},
      {"truncated image", Good.substr(0, Good.size() - 10), Corrupted},
      {"image offset at the end", Patched(32, static_cast<int32_t>(Good.size())), Corrupted},
      {"flipped zlib header", FlippedHeader, Decompress},
      {"flipped checksum", FlippedChecksum, Decompress},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Folder + "case.kxr";
    WriteFile(Path, C.Bytes);
    auto Target = NewDocument(5, 5);
    try {
      TFractalReader(Target.get(), Path).Execute();
      // Reached only when the read succeeded, which is right only for a case with an empty
      // message. If such a case throws, the comparison in the handler fails instead.
      EXPECT_TRUE(C.Message.empty()) << "read";
    } catch (const Exception& E) {
      EXPECT_EQ(E.GetMessage(), Format(C.Message, {Path}));
    }
    // Holds for success and failure alike: an update left open by an exception would show as a
    // nonzero count.
    EXPECT_EQ(Target->GetUpdateCount(), 0);
  }
  auto Target = NewDocument(5, 5);
  try {
    TFractalReader(Target.get(), Folder + "missing.kxr").Execute();
    ADD_FAILURE() << "read a missing file";
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Could not open '" + Folder + "missing.kxr'");
  }
}

// A file whose text asks for more layers than a document takes is refused
// with the text's limit before the layers are made; the text keeps its
// length (a shorter title for the longer count), so only the count differs.
TEST_F(FractalFiles, TextBeyondTheDocumentsLimitsIsRefusedWithTheLimit) {
  auto Source = NewDocument(16, 12);
  Source->SetTitle("XXXXX");
  std::string Bytes = ReadFile(Write(*Source, "many.kxr"));
  // The shorter title saves four characters and the larger count adds four, so the text length and
  // the offsets in the header stay valid.
  for (const auto& [From, To] : {std::pair<std::string, std::string>{"title=\"XXXXX\"", "title=\"X\""},
                                 {"layers=1", "layers=40000"}}) {
    const size_t At = Bytes.find(From);
    ASSERT_NE(At, std::string::npos) << From;
    Bytes.replace(At, From.size(), To);
  }
  const std::string Path = Folder + "many.kxr";
  WriteFile(Path, Bytes);
  auto Target = NewDocument(5, 5);
  try {
    TFractalReader(Target.get(), Path).Execute();
    ADD_FAILURE() << "read";
  } catch (const EInvalidParFile& E) {
    EXPECT_NE(std::string(E.GetMessage()).find("more than 1000 layers"), std::string::npos) << E.GetMessage();
  }
  EXPECT_EQ(Target->GetUpdateCount(), 0);
  // The refused read has left the target with its single background layer.
  EXPECT_EQ(Target->GetItems().GetCount(), 1);
}

// Writing that fails leaves the old file as it was and no temporary file.
TEST_F(FractalFiles, AFailedSaveKeepsTheOldFile) {
  auto Fractal = NewDocument(200, 150);
  PaintAll(*Fractal);
  const std::string Path = Folder + "keep.kxr";
  WriteFile(Path, "the old file");

  {
    // A full file system: writes beyond a size limit fail.
    struct sigaction Ignore {}, Old {};
    Ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error that the writer can report.
    sigaction(SIGXFSZ, &Ignore, &Old);
    rlimit Limit{}, Saved{};
    getrlimit(RLIMIT_FSIZE, &Saved);
    Limit = Saved;
    // Only the soft limit drops to 512 bytes; the hard limit stays, so the process may raise it
    // again afterwards.
    Limit.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &Limit);
    std::string Message;
    try {
      TFractalWriter(Fractal.get(), Path).Execute();
    } catch (const Exception& E) {
      Message = E.GetMessage();
    }
    // The limit and the signal handler apply to the whole process, so they are restored before the
    // checks, which may themselves write output.
    setrlimit(RLIMIT_FSIZE, &Saved);
    sigaction(SIGXFSZ, &Old, nullptr);
    EXPECT_EQ(Message, "Could not write to '" + Path + "'. The destination drive may be full");
    EXPECT_EQ(ReadFile(Path), "the old file");
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"keep.kxr"});
  }
  {
    // The replace itself fails: a folder stands where the file goes.
    const std::string Blocked = Folder + "blocked.kxr";
    // The folder has content, so a file cannot be moved over it. The data itself can be written
    // this time, hence the different message.
    fs::create_directories(Blocked + "/inside");
    try {
      TFractalWriter(Fractal.get(), Blocked).Execute();
      ADD_FAILURE() << "replaced a folder";
    } catch (const Exception& E) {
      EXPECT_EQ(E.GetMessage(), "Could not create '" + Blocked + "'");
    }
    EXPECT_TRUE(fs::is_directory(Blocked + "/inside"));
    // Only the blocking folder and the earlier file remain, so the temporary file is removed after
    // a failed replace too.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"blocked.kxr", "keep.kxr"}));
  }
  // The layers calculate on after a failure as after a success.
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
}

}  // namespace
