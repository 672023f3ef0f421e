// The formula editor's text control and its highlighter, each next to the
// least work of its kind in the same run:
// - scanning a 1 MB formula file line by line with the formula highlighter
//   (as the text control stores range states) beside classifying every byte
//   of the same text through a 256-entry table; the scan must not allocate;
// - repainting 60 lines of 120 characters of the text control into a cairo
//   image beside showing one pango layout of that text on the same kind of
//   image;
// - loading a 15 MB formula file (just under the editor's limit) as the
//   editor does (read, split into lines, ranges scanned by the formula
//   highlighter) beside reading the same file into one string.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/SynEdit.h"
#include "platform/vcl/SynMacTextDrawer.h"
#include "platform/vcl/VclStart.h"
#include "ui/FormEditor.h"
#include "ui/UiFormulaHighlighter.h"

// Every allocation of the process is counted: the scan is checked to make
// none.
namespace {
std::atomic<int64_t> SynBenchAllocations{0};
}  // namespace

// Out of line: inlined into its callers, the compiler takes the free of
// memory from operator new for a mismatch.
[[gnu::noinline]] void* operator new(size_t Size) {
  SynBenchAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, size_t) noexcept { std::free(P); }

namespace {

struct TScanText {
  std::string Text;
  std::vector<std::string_view> Lines;
};

const TScanText& ScanText() {
  static const TScanText Made = [] {
    TScanText T;
    // The formula file the program ships, again and again.
    std::ifstream In(KX_BENCH_FORMULA_FILE, std::ios::binary);
    const std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (File.empty()) throw std::runtime_error("cannot read " KX_BENCH_FORMULA_FILE);
    while (T.Text.size() < 1024 * 1024) T.Text += File;
    T.Text.resize(1024 * 1024);
    const std::string_view All = T.Text;
    size_t Start = 0;
    for (size_t I = 0; I < All.size(); ++I) {
      if (All[I] == '\r' || All[I] == '\n') {
        T.Lines.push_back(All.substr(Start, I - Start));
        if (All[I] == '\r' && I + 1 < All.size() && All[I + 1] == '\n') ++I;
        Start = I + 1;
      }
    }
    if (Start < All.size()) T.Lines.push_back(All.substr(Start));
    return T;
  }();
  return Made;
}

void BM_HighlighterScan1MB(benchmark::State& State) {
  const TScanText& T = ScanText();
  TSynKorvexalinthSyn Formula;
  TSynCustomHighlighter& H = Formula;  // called as the text control calls it
  std::vector<int32_t> Ranges(T.Lines.size());
  // Bytes per token tell where the time goes: a scanner pays per token.
  int64_t Tokens = 0;
  H.ResetRangeState();
  for (size_t I = 0; I < T.Lines.size(); ++I)
    for (H.SetLineText(T.Lines[I], static_cast<int32_t>(I)); !H.IsEndOfLine(); H.ScanNextToken()) ++Tokens;
  State.counters["bytes_per_token"] = static_cast<double>(T.Text.size()) / static_cast<double>(Tokens);
  int64_t Allocations = 0;
  for (auto _ : State) {
    const int64_t Before = SynBenchAllocations.load(std::memory_order_relaxed);
    int64_t Kinds = 0;
    H.ResetRangeState();
    for (size_t I = 0; I < T.Lines.size(); ++I) {
      H.SetLineText(T.Lines[I], static_cast<int32_t>(I));
      while (!H.IsEndOfLine()) {
        Kinds += H.GetTokenKind();
        H.ScanNextToken();
      }
      Ranges[I] = H.GetRangeState();
    }
    Allocations += SynBenchAllocations.load(std::memory_order_relaxed) - Before;
    benchmark::DoNotOptimize(Kinds);
    benchmark::DoNotOptimize(Ranges.data());
  }
  State.counters["allocations"] = static_cast<double>(Allocations);
  if (Allocations != 0) State.SkipWithError("the scan allocated");
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(T.Text.size()));
}
BENCHMARK(BM_HighlighterScan1MB)->Unit(benchmark::kMicrosecond);

// The reference: every byte through a table of 256 classes.
void BM_ByteTableClassify1MB(benchmark::State& State) {
  const TScanText& T = ScanText();
  static const std::array<uint8_t, 256> Classes = [] {
    std::array<uint8_t, 256> C{};
    for (int I = 0; I < 256; ++I) C[static_cast<size_t>(I)] = static_cast<uint8_t>((I * 7 + 3) % 15);
    return C;
  }();
  for (auto _ : State) {
    int64_t Kinds = 0;
    for (const char C : T.Text) Kinds += Classes[static_cast<unsigned char>(C)];
    benchmark::DoNotOptimize(Kinds);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(T.Text.size()));
}
BENCHMARK(BM_ByteTableClassify1MB)->Unit(benchmark::kMicrosecond);

// --- Repaint -------------------------------------------------------------------

constexpr int RepaintLines = 60;
constexpr int RepaintColumns = 120;

// 60 rows of 120 characters from the formula text, short lines joined by
// two blanks (tabs made blanks, so that a character is a cell).
const std::vector<std::string>& RepaintLineTexts() {
  static const std::vector<std::string> Made = [] {
    std::vector<std::string> L;
    const TScanText& T = ScanText();
    std::string Line;
    for (size_t I = 0; L.size() < RepaintLines; ++I) {
      Line += std::string(T.Lines[I]);
      if (Line.size() >= RepaintColumns) {
        Line.resize(RepaintColumns);
        std::replace(Line.begin(), Line.end(), '\t', ' ');
        L.push_back(Line);
        Line.clear();
      } else {
        Line += "  ";
      }
    }
    return L;
  }();
  return Made;
}

std::string RepaintText() {
  std::string Text;
  for (const std::string& L : RepaintLineTexts()) Text += L + "\n";
  return Text;
}

class TBenchSynEdit : public TSynEdit {
public:
  using TSynEdit::PaintHandler;
};

void StartOnce() {
  static const bool Started = [] {
    StartPlatformModules();
    if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.bench");
    StartClassLibrary();
    return true;
  }();
  (void)Started;
}

// The text control's font: the class library's default size in the fixed
// pitch family the drawer picks.
constexpr int RepaintFontSize = 12;

void RepaintControl(benchmark::State& State, bool Highlighted) {
  StartOnce();
  TSynKorvexalinthSyn Highlighter;
  TBenchSynEdit Edit;
  TFont Font;
  Font.SetName("Courier New");
  Font.SetSize(RepaintFontSize);
  Edit.SetEditFont(Font);
  if (Highlighted) Edit.SetHighlighter(&Highlighter);
  std::string Text;
  for (const std::string& L : RepaintLineTexts()) Text += L + "\r\n";
  Edit.SetText(Text);
  const int Width = Edit.GetGutter().GetWidth() + 2 + RepaintColumns * Edit.GetCharWidth();
  const int Height = RepaintLines * Edit.GetLineHeight();
  Edit.SetBounds(0, 0, Width, Height);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  for (auto _ : State) {
    cairo_t* Cr = cairo_create(Surface);
    Edit.PaintHandler(Cr);
    cairo_destroy(Cr);
    cairo_surface_flush(Surface);
  }
  cairo_surface_destroy(Surface);
  State.SetItemsProcessed(State.iterations() * RepaintLines * RepaintColumns);
}

void BM_SynEditRepaintHighlighted(benchmark::State& State) { RepaintControl(State, true); }
BENCHMARK(BM_SynEditRepaintHighlighted)->Unit(benchmark::kMicrosecond);

void BM_SynEditRepaintPlain(benchmark::State& State) { RepaintControl(State, false); }
BENCHMARK(BM_SynEditRepaintPlain)->Unit(benchmark::kMicrosecond);

// The reference: the whole text as one layout in the same family and size,
// its text set and shown each time on an image of the control's size.
void BM_PangoLayoutOfText(benchmark::State& State) {
  StartOnce();
  TFont Font;
  Font.SetName("Courier New");
  Font.SetSize(RepaintFontSize);
  TheTextDrawer Drawer(0, &Font);
  const std::string Text = RepaintText();
  const int Width = 32 + RepaintColumns * Drawer.GetCharWidth();
  const int Height = RepaintLines * Drawer.GetCharHeight();
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  PangoContext* Context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* Layout = pango_layout_new(Context);
  PangoFontDescription* Desc = pango_font_description_new();
  pango_font_description_set_family(Desc, Drawer.GetBaseFont().GetName().c_str());
  pango_font_description_set_absolute_size(Desc, RepaintFontSize * double(PANGO_SCALE));
  pango_layout_set_font_description(Layout, Desc);
  pango_font_description_free(Desc);
  for (auto _ : State) {
    cairo_t* Cr = cairo_create(Surface);
    pango_layout_set_text(Layout, Text.data(), static_cast<int>(Text.size()));
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_move_to(Cr, 32, 0);
    pango_cairo_show_layout(Cr, Layout);
    cairo_destroy(Cr);
    cairo_surface_flush(Surface);
  }
  g_object_unref(Layout);
  g_object_unref(Context);
  cairo_surface_destroy(Surface);
  State.SetItemsProcessed(State.iterations() * RepaintLines * RepaintColumns);
}
BENCHMARK(BM_PangoLayoutOfText)->Unit(benchmark::kMicrosecond);

// A formula file of 15 MB, the shipped file again and again, in the
// temporary folder for the whole run.
const std::string& LoadFile() {
  static const std::string Name = [] {
    std::ifstream In(KX_BENCH_FORMULA_FILE, std::ios::binary);
    const std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (File.empty()) throw std::runtime_error("cannot read " KX_BENCH_FORMULA_FILE);
    const std::string Path = (std::filesystem::temp_directory_path() / "kx_bench_editor_15mb.kxm").string();
    std::ofstream Out(Path, std::ios::binary);
    for (int64_t Written = 0; Written < (int64_t{15} << 20); Written += static_cast<int64_t>(File.size()))
      Out << File;
    return Path;
  }();
  return Name;
}

void BM_EditorLoad15MB(benchmark::State& State) {
  StartOnce();
  const std::string& Name = LoadFile();
  TSynKorvexalinthSyn Highlighter;
  for (auto _ : State) {
    TSynEdit Edit;
    Edit.SetHighlighter(&Highlighter);
    Edit.GetLines().SetText(ReadEditorFile(Name));
    benchmark::DoNotOptimize(Edit.GetLines().GetCount());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(std::filesystem::file_size(Name)));
}
BENCHMARK(BM_EditorLoad15MB)->Unit(benchmark::kMillisecond);

// The reference: the same file read into one string.
void BM_ReadFileIntoString15MB(benchmark::State& State) {
  const std::string& Name = LoadFile();
  for (auto _ : State) {
    std::ifstream In(Name, std::ios::binary);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(Text.data());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(std::filesystem::file_size(Name)));
}
BENCHMARK(BM_ReadFileIntoString15MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
