// Writes the seed corpora of the fuzz targets with the program's own
// writers: fuzz_seeds <folder> fills <folder>/<target>/ (the committed
// corpora live in tests/data/fuzz/). The seeds are small on purpose: the
// fuzzer reaches the deeper parts of a format faster from a small valid
// file than from a large one. The MAP palette is the one format the
// program reads but never writes; its seed follows the format's lines.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "engine/FracPreview.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFiles.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientFiles.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "engine/FracCompute.h"
#include "general/GenJPEG.h"
#include "general/GenPNG.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "network/NetClientThreads.h"
#include "network/NetProtocol.h"
#include "platform/rtl/Classes.h"
#include "platform/tcp/IdTCPClient.h"
#include "render/FracExport.h"
#include "render/FracExportMakers.h"
#include "render/FracRenderBackup.h"
#include "render/FracRenderData.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ZipTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Set by main before the first writer runs; Save puts the target's folder below it.
std::string Root;

// Creates the target's folder when it is missing and replaces a seed of the same name, so the
// program can be run again over an existing corpus. Binary mode keeps the bytes as given.
void Save(const std::string& Target, const std::string& Name, const std::string& Bytes) {
  const fs::path Folder = fs::path(Root) / Target;
  fs::create_directories(Folder);
  std::ofstream(Folder / Name, std::ios::binary | std::ios::trunc) << Bytes;
}

// A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string StreamBytes(TMemoryStream& Stream) {
  // Copies the whole stream from its start, wherever its position stands after writing.
  return std::string(reinterpret_cast<const char*>(Stream.GetMemory()), static_cast<size_t>(Stream.GetSize()));
}

// --- Documents --------------------------------------------------------------------

std::string LayerSection(const std::string& FormulaFile, const std::string& ColoringFile, const std::string& Caption) {
  // Only the two file names and the caption vary; the callers here pass the same files, so their
  // layers differ by caption alone.
  return "layer:\r\n  caption=\"" + Caption + "\" method=linear\r\n"
         "mapping:\r\n  center=-0.6/0.25 magn=1.3 angle=30\r\n"
         "formula:\r\n  filename=\"" + FormulaFile + "\" entry=\"Mandelbrot\" maxiter=60\r\n"
         "inside:\r\n  transfer=0\r\n"
         "outside:\r\n  filename=\"" + ColoringFile + "\" entry=\"Orbit\" transfer=1\r\n"
         "gradient:\r\n  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200\r\n"
         "  color=46591 index=300 color=156\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n";
}

// Sends the text through the program's own reader, so the seeds made from the document are what
// the program writes and not the hand-written text.
std::unique_ptr<TFractal> ReadDocument(const std::string& Text) {
  auto Document = MakeFractal<TFractal>(cpNormal);
  auto Reader = TParReader::CreateFromText(Text);
  Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
  return Document;
}

// The document text of one layer, or of a group of two.
std::string DocumentText(bool Group) {
  // By name: the formula folder of every fuzz environment holds them.
  const std::string FormulaFile = FuzzFormulaFile, ColoringFile = FuzzColoringFile;
  // The entry is opened here and closed by the brace in the return. The count layers=1 serves both
  // forms: a group is the one item at the top, and its own items=2 covers the two layers that
  // follow it.
  std::string Text = MakeEntryHeader("Seed", "", ekEntry) + "fractal:\r\n  width=8 height=6 layers=1\r\n";
  if (Group)
    Text += "group:\r\n  caption=\"Group\" items=2\r\n" + LayerSection(FormulaFile, ColoringFile, "Upper") +
            LayerSection(FormulaFile, ColoringFile, "Lower");
  else
    Text += LayerSection(FormulaFile, ColoringFile, "Layer");
  return Text + "}\r\n";
}

// Text with the environment's formula folder taken out of the file names:
// the formula files are then found by name in any environment.
std::string WithoutFormulaFolder(std::string Text) {
  // The folder ends in "/", so "<home>/formulas/Builtin.kxm" becomes plain "Builtin.kxm".
  const std::string Folder = FuzzEnvironment().GetFormulaFolder();
  // Searches again from the start after each removal until none is left. The loop ends because the
  // folder is never empty and each pass shortens the text.
  for (size_t At; (At = Text.find(Folder)) != std::string::npos;) Text.erase(At, Folder.size());
  return Text;
}

// The same for the text of a fractal file, whose offsets follow.
std::string FractalFileWithoutFormulaFolder(const std::string& Bytes) {
  // Bytes must begin with a whole header. It is copied out, since the characters of a string need
  // not be aligned for the struct.
  TFractalFileHeader Header;
  std::memcpy(&Header, Bytes.data(), sizeof Header);
  const std::string Text = WithoutFormulaFolder(Bytes.substr(sizeof Header, size_t(Header.TextLength)));
  // The number of bytes taken out. If a text of 900 bytes loses two folder names of 30, Shift is
  // 60: the length becomes 840 and both offsets move back by 60, keeping them on the data behind
  // the text.
  const int32_t Shift = Header.TextLength - static_cast<int32_t>(Text.size());
  Header.TextLength -= Shift;
  Header.ResumeOffset -= Shift;
  Header.ImageOffset -= Shift;
  // The new text's size plus Shift is the old text's length, 840 + 60 = 900 in that case, so the
  // tail starts right after the original text and is copied unchanged.
  return std::string(reinterpret_cast<const char*>(&Header), sizeof Header) + Text +
         Bytes.substr(sizeof Header + Text.size() + size_t(Shift));
}

// Reads each document once and writes it twice, as parameter text and as a fractal file, so both
// corpora start from the same content. Both forms lose the temporary folder's name, which would
// exist in no later run.
void DocumentSeeds() {
  for (bool Group : {false, true}) {
    auto Document = ReadDocument(DocumentText(Group));
    const std::string Name = Group ? "group" : "one-layer";
    // The text as the program writes it back.
    TParWriter Writer;
    Document->WritePar(Writer, TFractalSaveOptions{});
    // WritePar gives only the body of an entry, so the header and the closing brace are put round
    // it here.
    Save("parameter_text", Name + ".kpr",
         MakeEntryHeader(Name, "", ekEntry) + WithoutFormulaFolder(Writer.GetText()) + "}\r\n");
    // A working copy in the temporary home; it disappears with the environment, and only the
    // adjusted bytes reach the corpus.
    const std::string Path = FuzzEnvironment().GetFileFolder() + Name + ".kxr";
    TFractalWriter(Document.get(), Path).Execute();
    Save("fractal_file", Name + ".kxr", FractalFileWithoutFormulaFolder(ReadFile(Path)));
  }
  // More layers than the parameter-text target lets one read make, so that
  // its cancelled read (as the user cancels a long load) is replayed too.
  std::string Text = MakeEntryHeader("Seed", "", ekEntry) + "fractal:\r\n  width=8 height=6 layers=5\r\n";
  for (int32_t I = 1; I <= 5; ++I)
    Text += LayerSection(FuzzFormulaFile, FuzzColoringFile, "Layer " + std::to_string(I));
  auto Document = ReadDocument(Text + "}\r\n");
  TParWriter Writer;
  Document->WritePar(Writer, TFractalSaveOptions{});
  Save("parameter_text", "five-layers.kpr",
       MakeEntryHeader("five-layers", "", ekEntry) + WithoutFormulaFolder(Writer.GetText()) + "}\r\n");
}

// --- Gradients ----------------------------------------------------------------------

void GradientSeeds() {
  auto Document = ReadDocument(DocumentText(false));
  // The cast relies on the document without a group, whose item 0 is a plain layer.
  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  const std::string Path = FuzzEnvironment().GetFileFolder() + "seed.kgr";
  // Starting from no file, the seed holds this gradient alone, whatever saving does with a file
  // that already exists.
  fs::remove(Path);
  Layer->GetGradient()->SetTitle("Seed");
  SaveGradientToFile(*Layer->GetGradient(), Path, {gsColor, gsOpacity});
  Save("gradient", "seed.kgr", ReadFile(Path));
  // A ramp of 256 entries, three numbers a line.
  std::string Map;
  for (int32_t I = 0; I < 256; ++I)
    Map += std::to_string(I) + " " + std::to_string(255 - I) + " " + std::to_string((I * 7) % 256) + "\r\n";
  Save("map_palette", "ramp.map", Map);
}

// --- Images ---------------------------------------------------------------------------

class TSeedPicture : public IExportImageProvider {
public:
  // Writes three bytes a pixel, or four with alpha, and Buffer must have room for Width of them.
  // Pixel 2 of row 1 gives 120, 80, 102 and alpha 195. At 4 x 3 no value leaves the range of a
  // byte, so the casts lose nothing.
  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    for (int32_t X = 0; X < Width; ++X) {
      *Out++ = uint8_t(X * 60);
      *Out++ = uint8_t(Row * 80);
      *Out++ = uint8_t(100 + X * Row);
      if (WithAlpha) *Out++ = uint8_t(255 - X * 30);
    }
  }
  TLayerItem* GetLayer(int32_t) override { return nullptr; }
  void GetLayerRow(int32_t, int32_t, void*) override {}
  void BeginImage(const std::string*) override {}

  // ExportBytes gives the exporter these same sizes, so the rows asked for and the pixels written
  // per row agree.
  int32_t Width = 4;
  int32_t Height = 3;
};

// Picture and Stream are declared before Image and so outlive it; the exporter works on both. Size
// and transparency have to be set before Run, which produces the bytes.
std::string ExportBytes(TExportFormat Format, bool Transparency) {
  TSeedPicture Picture;
  TMemoryStream Stream;
  std::unique_ptr<TExportImage> Image = CreateExportImageForStream(&Picture, Stream, Format);
  Image->SetWidth(Picture.Width);
  Image->SetHeight(Picture.Height);
  Image->GetSettings().SaveTransparency = Transparency;
  Image->Run();
  return StreamBytes(Stream);
}

// Only PNG is saved in both forms, with and without transparency, to give the fuzzer a start in
// each.
void ImageSeeds() {
  Save("image_bmp", "rgb4x3.bmp", ExportBytes(efBitmap, false));
  Save("image_png", "rgb4x3.png", ExportBytes(efPNG, false));
  Save("image_png", "rgba4x3.png", ExportBytes(efPNG, true));
  Save("image_jpeg", "rgb4x3.jpg", ExportBytes(efJPEG, false));
}

// --- Preview cache -----------------------------------------------------------------

void PreviewSeeds() {
  TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
  // Set before the manager is made, so that it works with the size the seeds' constants give and
  // not with the configuration's defaults.
  Browser.PreviewWidth = FuzzPreviewWidth;
  Browser.PreviewHeight = FuzzPreviewHeight;
  Browser.PreviewCacheSize = 1024;
  std::string FileName;
  {
    // The inner block destroys the manager before the file is read, so anything it still writes on
    // closing is part of the seed.
    TPreviewManager Manager(96, false);
    FileName = Manager.GetFileName();
    fs::remove(FileName);
    Manager.Open();
    int32_t N = 0;
    for (const char* Key : FuzzPreviewKeys) {
      ++N;
      // The last one smaller than the cache's size.
      const int32_t W = N == 3 ? 2 : FuzzPreviewWidth;
      Manager.StorePreviewRows(Key, W, FuzzPreviewHeight, [&](int32_t Y, uint8_t* Row) {
        // Three bytes a pixel, each row and key different: for the second key, byte 5 of row 1 is
        // 80 + 45 + 1 = 126. The largest value is 181, so nothing wraps.
        for (int32_t X = 0; X < W * 3; ++X) Row[X] = uint8_t(N * 40 + X * 9 + Y);
      });
    }
  }
  Save("preview_cache", "three.dat", ReadFile(FileName));
  fs::remove(FileName);
}

// --- Render-job data -------------------------------------------------------------

constexpr int32_t SeedJob = 0x5EED & 0xFFF;

// Two blocks of 4 rows make up the height of 8, which fits the block files 0 and 1 that
// RenderSeeds writes. The sizes, the block count and those files have to change together.
std::string HeaderFileBytes() {
  TRenderJobHeader Header;
  Header.Record = NewRenderJobHeaderRecord();
  Header.Record.Width = 8;
  Header.Record.Height = 8;
  Header.Record.RowsPerBlock = 4;
  Header.Record.BlockCount = 2;
  Header.Record.FirstFrame = 1;
  Header.Record.LastFrame = 2;
  Header.Record.RequestedWidth = 8;
  Header.Record.RequestedHeight = 8;
  Header.Record.RequestedPortionRight = 8;
  Header.Record.RequestedPortionBottom = 8;
  Header.Record.Format = efPNG;
  Header.JobName = "Seed";
  Header.Destination = "/tmp/seed.png";
  Header.ParameterText = DocumentText(false);
  Header.Source = "seed.kpr";
  TMemoryStream Stream;
  WriteRenderJobHeader(Stream, Header);
  return StreamBytes(Stream);
}

// A data file: the directory header, SlotCount offsets, then the slots.
std::string DataFileBytes(const char* Magic, int32_t Version, const std::vector<std::string>& Slots) {
  TMemoryStream Stream;
  const TRenderDirectoryHeader Header = MakeRenderDirectoryHeader(Magic, Version, static_cast<int32_t>(Slots.size()));
  Stream.WriteBuffer(&Header, sizeof Header);
  // Offsets count from the start of the file, so the first slot lies behind the header and the
  // whole table of 8 bytes a slot. With slots of 100 and 60 bytes the table holds header + 16 and
  // header + 116.
  int64_t Offset = sizeof Header + int64_t(Slots.size()) * 8;
  for (const std::string& Slot : Slots) {
    // Written before the slot's size is added, so the entry is where the slot begins, not where it
    // ends.
    Stream.WriteBuffer(&Offset, 8);
    Offset += static_cast<int64_t>(Slot.size());
  }
  for (const std::string& Slot : Slots) Stream.WriteBuffer(Slot.data(), static_cast<int64_t>(Slot.size()));
  return StreamBytes(Stream);
}

std::string Deflated(size_t Count) {
  std::vector<uint8_t> Zeros(Count, 0);
  TMemoryStream Stream;
  {
    TZCompressionStream Z(Stream);
    Z.WriteBuffer(Zeros.data(), static_cast<int64_t>(Zeros.size()));
    // The stream is finished, and the compressor gone, before the bytes are taken; otherwise the
    // end of the compressed data could be lacking.
    Z.Finish();
  }
  return StreamBytes(Stream);
}

std::string BlockSlot(int32_t State) {
  // Deflates 512 zero bytes, which keeps the slot tiny.
  const std::string Data = Deflated(8 * 4 * 16);
  // The first field is the size of the whole slot, header included, and not that of the compressed
  // data alone.
  TRenderBlockSlotHeader Slot{static_cast<int32_t>(sizeof(TRenderBlockSlotHeader) + Data.size()), 0, State, 0.01};
  return std::string(reinterpret_cast<const char*>(&Slot), sizeof Slot) + Data;
}

// As BlockSlot, with a header that has no state and with 128 zero bytes. Its size field counts the
// header too.
std::string PostSlot() {
  const std::string Data = Deflated(8 * 4 * 4);
  TRenderPostSlotHeader Slot{static_cast<int32_t>(sizeof(TRenderPostSlotHeader) + Data.size()), 0.02};
  return std::string(reinterpret_cast<const char*>(&Slot), sizeof Slot) + Data;
}

void WriteDataFile(int32_t Index, const std::string& Bytes) {
  // The name comes from the program's own function, so the backup made in RenderSeeds finds the
  // file as one of the job's.
  std::ofstream(MakeDataFileName(SeedJob, Index), std::ios::binary | std::ios::trunc) << Bytes;
}

// Saves the files one by one for the reader of data files, then lays out a job on disk and lets
// the backup code pack it.
void RenderSeeds() {
  const std::string Header = HeaderFileBytes();
  const std::string Complete = DataFileBytes(RenderBlockFileMagic, RenderBlockFileVersion,
                                             {BlockSlot(rbsComplete), BlockSlot(rbsFirstPass)});
  const std::string Layers =
      DataFileBytes(RenderLayerBlockFileMagic, RenderLayerBlockFileVersion, {Deflated(8 * 4 * 16)});
  const std::string Post = DataFileBytes(RenderPostFileMagic, RenderPostFileVersion, {PostSlot()});
  Save("render_data", "header.kdr", Header);
  Save("render_data", "block.kdr", Complete);
  Save("render_data", "layer-block.kdr", Layers);
  Save("render_data", "post-block.kdr", Post);

  // Files left by an earlier run under this job number would otherwise get into the backup. The
  // same call at the end leaves the folder as a run should find it.
  DeleteRenderDataFiles(SeedJob);
  WriteDataFile(RenderHeaderFileIndex, Header);
  WriteDataFile(0, Complete);
  WriteDataFile(RenderLayerBlockFileBase, Layers);
  // Block 1 differs from block 0 on purpose of variety: one slot in another state, and no layer
  // block file beside it.
  WriteDataFile(1, DataFileBytes(RenderBlockFileMagic, RenderBlockFileVersion, {BlockSlot(rbsAntiAliasPass)}));
  const std::string Path = FuzzEnvironment().GetFileFolder() + "seed.krj";
  TRenderBackup(SeedJob).Save(Path);
  Save("render_backup", "two-blocks.krj", ReadFile(Path));
  DeleteRenderDataFiles(SeedJob);
}

// --- Network messages -------------------------------------------------------------

// What one side's connection writes, through a socket pair.
class TWireRecorder {
public:
  // The program's connection classes write to end 0 of the pair, and Take reads end 1. Only end 1
  // is closed by this class itself; end 0 is handed to the socket object.
  TWireRecorder() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, FSockets) != 0) throw std::runtime_error("no socket pair");
    FSocket = std::make_unique<TIdTCPConnection>(FSockets[0]);
    FConnection = std::make_unique<TNetworkConnection>(FSocket.get());
  }
  ~TWireRecorder() { close(FSockets[1]); }

  TNetworkConnection& operator*() { return *FConnection; }
  TNetworkConnection* operator->() { return FConnection.get(); }
  // A message of only its header (for those whose sender waits for a reply).
  void SendBare(const char* Code) {
    uint8_t Header[8];
    // Code must have at least four characters; exactly four are copied, without the terminator.
    std::memcpy(Header, Code, 4);
    FConnection->SendMessage(Header, sizeof Header, nullptr, 0);
  }
  // Everything written so far.
  std::string Take() {
    std::string Bytes;
    char Buffer[4096];
    for (;;) {
      // MSG_DONTWAIT makes the loop end once the buffer is empty; a plain recv would wait, since
      // the other end stays open. The bytes are removed, so a second call returns just the
      // messages sent after the first. Nobody reads while messages are being sent, so all that is
      // written between two calls has to fit in the socket's buffer.
      const ssize_t Count = recv(FSockets[1], Buffer, sizeof Buffer, MSG_DONTWAIT);
      if (Count <= 0) break;
      Bytes.append(Buffer, static_cast<size_t>(Count));
    }
    return Bytes;
  }

private:
  int FSockets[2];
  std::unique_ptr<TIdTCPConnection> FSocket;
  // Declared after FSocket and so destroyed before it, since it holds a plain pointer to the
  // socket object.
  std::unique_ptr<TNetworkConnection> FConnection;
};

// Takes a real piece of a real layer, so that the server's parameter and data readers get past
// their first checks, then records both sides' messages as plain bytes.
void NetworkSeeds() {
  auto Document = ReadDocument(DocumentText(false));
  auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0));
  std::unique_ptr<TCompute> Piece = Layer->CreateCompute();
  // A part of the document's 8 x 6 image, which keeps the piece's data small.
  Piece->SetRect(TRect{0, 0, 4, 3});
  TNetworkPieceData Data;
  BuildPieceData(Piece.get(), Data);
  TNetworkParmFields Fields;
  Fields.Frame = Data.Frame;
  Fields.OffsetX = Data.OffsetX;
  Fields.OffsetY = Data.OffsetY;
  Fields.Left = Data.Rect.Left;
  Fields.Top = Data.Rect.Top;
  Fields.Right = Data.Rect.Right;
  Fields.Bottom = Data.Rect.Bottom;
  // Length and checksum describe the text before compression, while SendParm is given the
  // compressed bytes.
  Fields.TextLength = static_cast<int32_t>(Data.Text.size());
  Fields.TextCrc = UpdateCrc32(0, Data.Text.data(), Data.Text.size());
  const std::string Compressed = CompressNetworkData(Data.Text.data(), Data.Text.size());

  // A client's session: login, a piece with its text, its data, status
  // requests, a stop and a keep-alive.
  {
    TWireRecorder Client;
    Client->SendConnect();
    Fields.Cached = 0;
    Client->SendParm(Fields, Compressed.data(), Compressed.size());
    Client->SendCalc(Data.CalculateData.data(), Data.CalculateData.size());
    Client->SendRequest(nrStatusOnly);
    Client->SendRequest(nrStatusAndData);
    Client->SendKeepAlive();
    Client.SendBare("STOP");
    Save("server_messages", "session.bin", Client.Take());
    // The cached form of the same piece, then an empty calculation.
    Client->SendConnect();
    // Fields keeps the length and checksum of the first session, but no text goes with them, so
    // the message refers to the piece without carrying it.
    Fields.Cached = 1;
    Client->SendParm(Fields, nullptr, 0);
    Client->SendCalc(nullptr, 0);
    Client->SendRequest(nrStatusAndData);
    Save("server_messages", "cached.bin", Client.Take());
  }
  // A server's replies: login, status with results, "CALL", failures.
  {
    TWireRecorder Server;
    Server->SendGood();
    Server->SendGood();
    Server->SendStatus(12.345, false, nullptr, 0);
    Server->SendCall();
    // The temporary string lives until the call has returned, and Results holds its own compressed
    // copy of the 200 bytes.
    const std::string Results = CompressNetworkData(std::string(200, '\1').data(), 200);
    Server->SendStatus(3.5, true, Results.data(), Results.size());
    Server->SendFail(7);
    Save("client_messages", "session.bin", Server.Take());
    TNetworkChallenge Challenge{};
    // Fixed values instead of random ones, so each run writes the same seed. Byte 15 is 255;
    // beyond that the cast would wrap, 272 giving 16.
    for (size_t I = 0; I < Challenge.size(); ++I) Challenge[I] = uint8_t(I * 17);
    Server->SendChallenge(Challenge);
    Server->SendGood();
    Server->SendFail(2);
    Save("client_messages", "challenge.bin", Server.Take());
  }
}

// --- Formula packages ----------------------------------------------------------

// Packages as the formula server sends them: deflated and stored entries,
// nested names, a folder's entry and the central directory after the entries.
void ZipSeeds() {
  const std::string Formula = "Spiral {\r\n  z = z * z + #pixel\r\n}\r\n";
  // The first entry is a folder: its name ends in "/" and it has no content. The false on the
  // third asks for storing instead of deflating.
  std::vector<TTestZipEntry> Entries = {{"Public/", ""}, {"Public/Spiral.kxm", Formula},
                                        {"Public/Plain.kcl", "Plain {\r\n}\r\n", false}, {"Ratings.txt", "Spiral 5\r\n"}};
  Save("zip", "package.zip", MakeZip(Entries));
  // The text is doubled, which gives the compressor a long repeat to refer back to.
  Save("zip", "entries-only.zip", MakeZip({{"Spiral.kxm", Formula + Formula}}, false));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <tests/data/fuzz>\n");
    return 2;
  }
  Root = argv[1];
  // Has to exist before the writers, which ask FuzzEnvironment() for folders, and lasts until main
  // returns, when its temporary home is deleted.
  TFuzzEnvironment Environment;
  int Failures = 0;
  const struct {
    const char* Name;
    void (*Write)();
  } Writers[] = {{"documents", &DocumentSeeds}, {"gradients", &GradientSeeds}, {"images", &ImageSeeds},
                 {"preview cache", &PreviewSeeds}, {"render data", &RenderSeeds}, {"network", &NetworkSeeds},
                 {"formula packages", &ZipSeeds}};
  for (const auto& Writer : Writers) {
    // An exception ends just this writer; the others still run, and seeds it had already saved
    // stay on disk.
    try {
      Writer.Write();
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s: %s\n", Writer.Name, E.what());
      ++Failures;
    }
  }
  // Exit code 1 tells that some writer failed, as distinct from the 2 for wrong arguments.
  return Failures == 0 ? 0 : 1;
}
