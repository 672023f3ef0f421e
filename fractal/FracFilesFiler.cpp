// Writing a document into a fractal file and reading it back.
#include "fractal/FracFiles.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "engine/FracProgress.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracEngine.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/GenClassesStreams.h"
#include "general/GenUtils.h"

namespace {

// The layers of the flat list (groups left out), in its order.
std::vector<TLayerEngine*> FlatLayers(TCustomFractal& Document) {
  std::vector<TLayerEngine*> Layers;
  TLayerRefList& Items = Document.GetItems();
  for (int32_t I = -1; Items.NextLayer(I);)
    if (auto* Layer = dynamic_cast<TLayerEngine*>(Items.GetItem(I))) Layers.push_back(Layer);
  return Layers;
}

// The progress bracket of one file operation; the end reports 100.
class TProgressBracket {
public:
  explicit TProgressBracket(const std::string& Caption) { ProgressManager().BeginProgress(Caption); }
  // Runs also when Execute leaves by an exception, so the progress does not stay open.
  ~TProgressBracket() { ProgressManager().EndProgress(); }
  TProgressBracket(const TProgressBracket&) = delete;
  TProgressBracket& operator=(const TProgressBracket&) = delete;
};

// The parameter text's progress is the first fifth of the file's.
void TextProgress(void* /*Data*/, TObject* /*Sender*/, int32_t Percent) {
  // Maps 0 to 100 onto 0 to 20, where the loading of the images takes over.
  ProgressManager().SetProgress(Percent / 5);
}

// Returns nullptr for a document that is not a TFractal; the reader then has no updates to pause.
TUpdateManager* DisplayOf(TCustomFractal& Document) {
  auto* Display = dynamic_cast<TFractal*>(&Document);
  return Display != nullptr ? Display->GetUpdateManager() : nullptr;
}

// The header is written twice: first to take up its 64 bytes, then again with the offsets, which
// are known only once the text and the records are in the stream.
void WriteContents(TCustomFractal& Document, TStream& Stream) {
  TParWriter Text;
  Document.WritePar(Text, TFractalSaveOptions{FracMain::fsSaveRelativePaths});
  Text.Finish();

  const std::vector<TLayerEngine*> Layers = FlatLayers(Document);
  const int32_t Factor = Document.GetAntiAliasingFactor();
  TFractalFileHeader Header = NewFractalFileHeader();
  // A document of 640 x 480 with factor 2 is stored as 1280 x 960.
  Header.Width = Document.GetImageWidth() * Factor;
  Header.Height = Document.GetImageHeight() * Factor;
  Header.LayerCount = Document.CountLayers();
  Header.Elapsed = Document.GetTimer().GetElapsed();
  Stream.WriteBuffer(&Header, sizeof Header);

  Text.SaveAsEntry(Stream, MakeEntryName(Document.GetTitle()));
  const int64_t ResumeOffset = Stream.GetPosition();
  for (TLayerEngine* Layer : Layers) Layer->SaveResumeState(Stream);
  const int64_t ImageOffset = Stream.GetPosition();
  // The format's offsets are 32-bit; a text or records beyond that cannot be
  // described.
  if (ImageOffset > INT32_MAX) throw EWriteError("Stream write error");
  // With 1000 bytes of text and 200 of records, the resume part starts at 1064 with length 200 and
  // the images start at 1264.
  Header.TextLength = static_cast<int32_t>(ResumeOffset - FractalFileHeaderSize);
  Header.ResumeOffset = static_cast<int32_t>(ResumeOffset);
  Header.ResumeLength = static_cast<int32_t>(ImageOffset - ResumeOffset);
  Header.ImageOffset = static_cast<int32_t>(ImageOffset);
  Stream.Seek(0, soBeginning);
  Stream.WriteBuffer(&Header, sizeof Header);
  // Rewriting the header left the position at 64; without this the images would overwrite the
  // text.
  Stream.Seek(ImageOffset, soBeginning);

  const int32_t N = static_cast<int32_t>(Layers.size());
  for (int32_t I = 0; I < N; ++I) {
    // A new stream per layer gives each image its own zlib end. Finish has to run before Z goes,
    // since the destructor does not flush.
    TZCompressionStream Z(Stream);
    // With 4 layers, the second one reports 25 to 50. Without layers the loop does not run, so N
    // is not 0 in the divisions.
    Layers[static_cast<size_t>(I)]->GetImage().SaveToStream(Z, I * 100 / N, (I + 1) * 100 / N);
    Z.Finish();
  }
}

// Expects a header that CheckFractalFileHeader has passed. The text comes first because it creates
// the layers that the records and images are then loaded into.
void ReadContents(TCustomFractal& Document, TStream& Stream, const TFractalFileHeader& Header) {
  {
    Stream.Seek(Header.HeaderSize, soBeginning);
    // Exactly the text: the entry scan never runs into the binary parts.
    TMemoryStream Text;
    Text.CopyFrom(Stream, Header.TextLength);
    Text.SetPosition(0);
    std::unique_ptr<TInteractiveParReaderBase> Reader = GetInteractiveParReaderClass().CreateFromStream(Text);
    Document.ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma, flLoadAntiAliasing},
                     &TextProgress, nullptr);
    Reader->HandleMissingFormulas();
  }
  Document.GetTimer().SetElapsed(Header.Elapsed);

  const int32_t Factor = Document.GetAntiAliasingFactor();
  // Multiplied in 64 bits, so a large size cannot overflow. The text decides the sizes and the
  // header only confirms them; if they disagree, reading stops before a record or image is loaded
  // into the wrong layer.
  if (int64_t(Document.GetImageWidth()) * Factor != Header.Width ||
      int64_t(Document.GetImageHeight()) * Factor != Header.Height || Document.CountLayers() != Header.LayerCount)
    throw EReadError("");

  const std::vector<TLayerEngine*> Layers = FlatLayers(Document);
  {
    Stream.Seek(Header.ResumeOffset, soBeginning);
    // The records only: one that reads too far ends early instead of
    // reading image bytes.
    TMemoryStream Resume;
    if (Header.ResumeLength > 0) Resume.CopyFrom(Stream, Header.ResumeLength);
    Resume.SetPosition(0);
    for (TLayerEngine* Layer : Layers) Layer->LoadResumeState(Resume);
  }

  Stream.Seek(Header.ImageOffset, soBeginning);
  const int32_t N = static_cast<int32_t>(Layers.size());
  for (int32_t I = 0; I < N; ++I) {
    TLayerEngine* Layer = Layers[static_cast<size_t>(I)];
    TZDecompressionStream Z(Stream);
    TLayerImage& Image = Layer->GetImage();
    // The images share the range from 20 to 100: with 4 layers the first reports 20 to 40 and the
    // last 80 to 100.
    Image.LoadFromStream(Z, I * 80 / N + 20, (I + 1) * 80 / N + 20);
    // Also moves Stream back over what Z read ahead, so that the next layer's Z starts at its own
    // first byte.
    Z.Finish();
    Layer->GetUpdateRects()->AddRect(TRect{0, 0, Image.GetWidth(), Image.GetHeight()});
  }
}

}  // namespace

void TFractalWriter::Execute() {
  TCustomFractal& Document = *GetDocument();
  TProgressBracket Progress("Saving fractal file");
  std::unique_ptr<TSafeFileStream> Stream;
  // The old file stays whatever fails: the temporary file goes, and the
  // target is replaced only by a complete one.
  auto Abandon = [&] {
    // The stream is empty when creating it failed; there is no temporary file to remove then.
    if (!Stream) return;
    Stream->Abandon();
    ::unlink(Stream->GetTempName().c_str());
  };
  try {
    Stream = std::make_unique<TSafeFileStream>(GetFileName(), fmCreate);
    // Records are written before images, so a layer that went on calculating in between could
    // leave the two in disagreement.
    Document.StopLayers();
    try {
      WriteContents(Document, *Stream);
    } catch (...) {
      Document.ResumeLayers();
      throw;
    }
    Document.ResumeLayers();
    // Inside the try block, so a failing commit is cleaned up and reported like a failing write.
    Stream->Commit();
  } catch (const EWriteError&) {
    // EWriteError is a kind of EStreamError, so its handler has to stand before that one to get
    // its own message. The 32-bit limit in WriteContents ends up here too.
    Abandon();
    throw Exception(Format("Could not write to '%s'. The destination drive may be full", {GetFileName()}));
  } catch (const EZlibError&) {
    Abandon();
    throw Exception(Format("Could not write to '%s'. The destination drive may be full", {GetFileName()}));
  } catch (const EStreamError&) {
    Abandon();
    throw Exception(Format("Could not create '%s'", {GetFileName()}));
  } catch (...) {
    Abandon();
    throw;
  }
}

void TFractalReader::Execute() {
  TCustomFractal& Document = *GetDocument();
  TProgressBracket Progress("Opening fractal file");
  try {
    TFileStream Stream(GetFileName(), ShareDenyWriteMode(fmOpenRead));
    const int64_t Size = Stream.Seek(0, soEnd);
    Stream.Seek(0, soBeginning);
    TFractalFileHeader Header;
    Stream.ReadBuffer(&Header, sizeof Header);
    // Checked before the document is touched, so a bad header leaves its content as it was.
    CheckFractalFileHeader(Header, Size);

    Document.BeginUpdate();
    // Stays null until the updates are about to be paused, so Close does not resume them when
    // StopLayers fails.
    TUpdateManager* Display = nullptr;
    auto Close = [&] {
      if (Display != nullptr) Display->ResumeUpdates();
      Document.EndUpdate("Open Fractal");
    };
    try {
      Document.StopLayers();
      Display = DisplayOf(Document);
      if (Display != nullptr) Display->PauseUpdates();
      ReadContents(Document, Stream, Header);
    } catch (...) {
      // Ends the update before the outer handlers turn the exception into a message; the normal
      // path calls Close itself.
      Close();
      throw;
    }
    Close();
  } catch (const EReadError&) {
    throw Exception(Format("Could not read '%s'. The file is corrupted", {GetFileName()}));
  } catch (const EZlibError&) {
    throw Exception(Format("Could not decompress '%s'. The file is corrupted", {GetFileName()}));
  } catch (const EStreamError&) {
    throw Exception(Format("Could not open '%s'", {GetFileName()}));
  }
}
