/*
 * Runs the accelerated update manager on a real OpenGL library with the software rasteriser and
 * checks its pixels against those of the CPU update manager, as well as its uploads, its error
 * handling and the objects it leaves behind. OpenGL functions reach the manager through a lookup
 * that swaps some of them for wrappers, which count calls or inject faults under the control of
 * globals and otherwise forward to the library. The fixture gives both managers the same layer
 * tree but a display bitmap each, so that one document can be merged twice and compared. A test
 * usually builds layers, attaches the surface, which also holds the update thread, and then runs
 * the passes itself. Faults must be switched off again before the checks that expect normal
 * drawing.
 */
#include "engine/FracUpdateOpenGL.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cocoa/OVOpenGL.h"
#include "engine/FracComputeRects.h"
#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracMain.h"
#include "general/CommonUtils.h"
#include "general/GenClassesReaders.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "tests/support/fractal/LayerTestSupport.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/support/engine/OpenGLContextTestSupport.h"

using namespace OpenGL;

namespace {

// --- the OpenGL library behind a lookup that counts and injects ---------------

TOpenGLLookup Library = nullptr;
// The Real pointers are filled by TestLookup at the moment it hands out the matching wrapper, so a
// wrapper reached through the lookup finds its target already stored.
PFNGLTEXSUBIMAGE2DPROC RealTexSubImage2D = nullptr;
PFNGLTEXIMAGE2DPROC RealTexImage2D = nullptr;
PFNGLUSEPROGRAMPROC RealUseProgram = nullptr;
PFNGLGETERRORPROC RealGetError = nullptr;
PFNGLSHADERSOURCEPROC RealShaderSource = nullptr;

struct TUpload {
  int32_t Width;
  int32_t Height;
};
// Appended to under UploadLock; the tests read and clear it without the lock, once Attach has
// paused the update thread.
std::vector<TUpload> SubImageUploads;
// The two counters below run on from test to test, so a test zeroes the one it needs or remembers
// its value before the pass it measures.
std::atomic<int32_t> ImageUploads{0};
std::atomic<int32_t> ProgramSwitches{0};
// The glGetError call (counted from 1) that reports GL_INVALID_OPERATION.
std::atomic<int32_t> ErrorAt{0};
// Advances only while ErrorAt is above 0. A test sets it to 0 before it arms ErrorAt, so that the
// count starts with the next check.
std::atomic<int32_t> ErrorCalls{0};
// The fragment shader of this program gets a line that does not compile.
std::atomic<int32_t> BrokenProgram{-1};
// Works at lookup time, not at call time: after changing it the lookup has to be set again for the
// function to be fetched anew.
bool HideCreateProgram = false;
std::mutex UploadLock;

void APIENTRY CountTexSubImage2D(GLenum Target, GLint Level, GLint X, GLint Y, GLsizei W, GLsizei H, GLenum Format,
                                 GLenum Type, const void* Pixels) {
  {
    // The lock covers the list only and is released before the real upload starts.
    std::lock_guard Guard(UploadLock);
    SubImageUploads.push_back({W, H});
  }
  RealTexSubImage2D(Target, Level, X, Y, W, H, Format, Type, Pixels);
}

void APIENTRY CountTexImage2D(GLenum Target, GLint Level, GLint Internal, GLsizei W, GLsizei H, GLint Border,
                              GLenum Format, GLenum Type, const void* Pixels) {
  ++ImageUploads;
  RealTexImage2D(Target, Level, Internal, W, H, Border, Format, Type, Pixels);
}

void APIENTRY CountUseProgram(GLuint Program) {
  ++ProgramSwitches;
  RealUseProgram(Program);
}

GLenum APIENTRY InjectGetError() {
  // The real call comes first even when its result is replaced, because glGetError also clears the
  // error flag; a genuine error does not linger for a later check.
  const GLenum Real = RealGetError();
  // With ErrorAt at 2 the first call returns the real result, the second GL_INVALID_OPERATION and
  // the third the real result again. While ErrorAt is 0 the condition stops before the increment,
  // so nothing is counted.
  if (ErrorAt.load() > 0 && ++ErrorCalls == ErrorAt.load()) return GL_INVALID_OPERATION;
  return Real;
}

void APIENTRY BreakShaderSource(GLuint Shader, GLsizei Count, const GLchar* const* Strings, const GLint* Lengths) {
  const std::string Header = "#define PROGRAM " + std::to_string(BrokenProgram.load());
  // A source is recognised by its shape: two strings, the first beginning with the define that
  // carries the program's number. Any other source passes through unchanged, as does everything
  // while BrokenProgram is negative.
  if (BrokenProgram.load() >= 0 && Count == 2 && std::strncmp(Strings[0], Header.c_str(), Header.size()) == 0) {
    // Replaces the whole first string and keeps the second. Lengths must not be null here, since
    // its second entry is reused. Broken may be a local because glShaderSource copies the text
    // before it returns.
    const std::string Broken = Header + "\r\nthis is no shader\r\n";
    const GLchar* Source[2] = {Broken.c_str(), Strings[1]};
    const GLint Length[2] = {GLint(Broken.size()), Lengths[1]};
    RealShaderSource(Shader, 2, Source, Length);
    return;
  }
  RealShaderSource(Shader, Count, Strings, Lengths);
}

// Stands in for the library's own lookup. A wrapped name stores the real address and yields the
// wrapper, any other name goes straight to Library, which must therefore be set before this is
// installed. A hidden glCreateProgram gives null, as on a system without OpenGL 2.0.
void* TestLookup(const char* Name) {
  if (HideCreateProgram && std::strcmp(Name, "glCreateProgram") == 0) return nullptr;
  const struct {
    const char* Name;
    void** Real;
    void* Wrapper;
  } Wrapped[] = {
      {"glTexSubImage2D", reinterpret_cast<void**>(&RealTexSubImage2D), reinterpret_cast<void*>(&CountTexSubImage2D)},
      {"glTexImage2D", reinterpret_cast<void**>(&RealTexImage2D), reinterpret_cast<void*>(&CountTexImage2D)},
      {"glUseProgram", reinterpret_cast<void**>(&RealUseProgram), reinterpret_cast<void*>(&CountUseProgram)},
      {"glGetError", reinterpret_cast<void**>(&RealGetError), reinterpret_cast<void*>(&InjectGetError)},
      {"glShaderSource", reinterpret_cast<void**>(&RealShaderSource), reinterpret_cast<void*>(&BreakShaderSource)},
  };
  for (const auto& W : Wrapped)
    if (std::strcmp(Name, W.Name) == 0) {
      *W.Real = Library(Name);
      return W.Wrapper;
    }
  return Library(Name);
}

// --- a surface of the framework's off-screen contexts --------------------------

class TTestSurface : public IOpenGLSurface {
public:
  // The body runs after Context has been constructed, although it is declared further down, so its
  // handle can be used here.
  TTestSurface(int32_t Width, int32_t Height) {
    EXPECT_TRUE(OVOpenGLContextSetDrawableSize(Context.GetHandle(), Width, Height));
  }
  bool Activate() override {
    // A refusal returns before the count, so a display that does not deactivate after it keeps
    // Activations and Deactivations equal.
    if (Refuse) return false;
    ++Activations;
    return Context.Activate();
  }
  void Deactivate() override {
    ++Deactivations;
    Context.Deactivate();
  }
  bool IsDrawable() override { return Context.IsDrawable(); }
  void FlushBuffer() override {
    ++Flushes;
    Context.FlushBuffer();
  }

  // Open to the tests, which make it current directly to read pixels or probe objects; that way
  // their own activations do not disturb the counters.
  TTestOpenGLContext Context;
  // Atomic because the update thread may draw on the surface while the test's thread reads the
  // counts.
  std::atomic<int32_t> Activations{0};
  std::atomic<int32_t> Deactivations{0};
  std::atomic<int32_t> Flushes{0};
  // The platform refuses to make the context current.
  std::atomic<bool> Refuse{false};
};

// Deterministic bit mixing, so each run builds the same images. Both multipliers are odd and every
// step can be undone, so different keys give different results; 0 stays 0.
uint32_t Hash(uint32_t X) {
  X ^= X >> 16;
  X *= 0x7FEB352Du;
  X ^= X >> 15;
  X *= 0x846CA68Bu;
  X ^= X >> 16;
  return X;
}

// A colour of the pattern; alpha from 64 up when Transparent, else opaque.
TAlphaColor PatternColor(uint32_t Key, bool Transparent) {
  const uint32_t H = Hash(Key);
  // The alpha comes from a second hash, so it does not follow the colour. The remainder is 0 to
  // 191, which makes the alpha 64 to 255.
  const uint32_t Alpha = Transparent ? 64 + (Hash(Key ^ 0x5555u) % 192) : 255;
  return (H & 0x00FFFFFFu) | Alpha << 24;
}

// Both sides divide by three, 108 = 3 * 36 and 81 = 3 * 27. With a surface attached the display
// bitmap is three times the preview's size, which for these numbers is exactly the document's
// size, so pixels can be compared one to one.
constexpr int32_t DocWidth = 108, DocHeight = 81;

// Fixture with the two managers side by side. Cpu is the reference and draws into CpuDisplay; Gpu
// draws into the surface's window and reads its preview pass back into Display.
class FracUpdateOpenGLTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // The software rasteriser: the same pixels on every machine.
    Environment = std::make_unique<utils_test::TEnvironment>();
    // Set before the library is loaded and a context is made, because Mesa looks at it while it
    // chooses its driver.
    Environment->Set("LIBGL_ALWAYS_SOFTWARE", "1");
    // One application instance serves the whole process, so it is created only if there is none
    // yet. The missing-shader test later finds the bundle's resources through it.
    if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
    // The handle is not closed: the function pointers fetched through it are used for as long as
    // the tests run.
    void* Handle = dlopen(OpenGLLibraryName, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Handle, nullptr);
    // eglGetProcAddress takes a name and returns a function pointer, which is the shape of a
    // lookup, so it serves as Library without an adapter.
    Library = reinterpret_cast<TOpenGLLookup>(dlsym(Handle, "eglGetProcAddress"));
    ASSERT_NE(Library, nullptr);
    SetOpenGLLookup(TestLookup);
  }
  static void TearDownTestSuite() {
    SetOpenGLLookup(nullptr);
    Environment.reset();
  }
  static inline std::unique_ptr<utils_test::TEnvironment> Environment;

  void SetUp() override {
    ASSERT_TRUE(OpenGLGroupFound(glv20)) << "EGL and OpenGL 2.0 must be available";
    Surface = std::make_unique<TTestSurface>(DocWidth, DocHeight);
    Display.SetSize(DocWidth, DocHeight);
    CpuDisplay.SetSize(DocWidth, DocHeight);
    // Both managers get the same layer list. Only Gpu gets the update rectangles.
    Gpu = MakeThread<TAcceleratedUpdateManager>(&Rects, &Tree.Layers, &Display);
    Cpu = MakeThread<TUpdateManager>(nullptr, &Tree.Layers, &CpuDisplay);
    // Held for the whole test: the processor's merges are called by the tests themselves, so
    // CpuDisplay does not change during a comparison.
    Cpu->PauseUpdates();
  }
  void TearDown() override {
    // The injected faults go first, so that detaching below runs without them.
    ErrorAt = 0;
    BrokenProgram = -1;
    // Gpu can be null here, when SetUp stopped early or a test has already destroyed the manager.
    // Otherwise it is detached while Surface still exists, and only then destroyed.
    if (Gpu) {
      Gpu->SetSurface(nullptr);
      Gpu.reset();
    }
    Cpu.reset();
  }

  // Attaches the surface and holds the update thread, so that the test's
  // passes are the only ones.
  void Attach() {
    // Pausing comes after attaching, since attaching itself requests a pass. A test that detaches
    // in its own body calls ResumeUpdates before that.
    Gpu->SetSurface(Surface.get());
    ASSERT_EQ(Gpu->GetSurface(), Surface.get());
    Gpu->PauseUpdates();
  }

  // A layer at Index of List, every pixel of the pattern Key: an index image
  // with its own colour table, or a colour image.
  TTestLayer* AddLayer(TLayerItemList& List, int32_t Index, uint32_t Key, bool Transparent, int32_t Mode = mmNormal,
                       int32_t Opacity = 100, TLayerImageFormat Format = lfIndex, int32_t W = DocWidth,
                       int32_t H = DocHeight) {
    TTestLayer* Layer = Tree.AddLayer(List, Index, "L" + std::to_string(Key));
    Layer->Transparent = Transparent;
    Layer->SetSize(W, H);
    Layer->Image.SetFormat(Format);
    Layer->Image.SetSize(W, H);
    if (Format == lfIndex) {
      // The layer receives a bare pointer to the table. A deque leaves its elements in place when
      // it grows, and the tables stay until the fixture ends, so the pointers of earlier layers
      // remain valid. 256 * 205 is also the size in which the table is uploaded.
      std::vector<TAlphaColor>& Table = Tables.emplace_back(256 * 205);
      // Key shifts the whole sequence, so each layer has its own colours: with Key 2, entry 0 is
      // the pattern colour of 2 and entry 1 that of 979.
      for (size_t I = 0; I < Table.size(); ++I) Table[I] = PatternColor(uint32_t(I) * 977u + Key, Transparent);
      Layer->Image.SetColorTable(Table.data());
    }
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        // Neighbouring pixels get unrelated values, so an image drawn one pixel off shows up as
        // large differences instead of hiding within a bound.
        const uint32_t P = Hash(uint32_t(X) * 7919u + uint32_t(Y) * 104729u + Key);
        if (Format == lfIndex) {
          // The remainder keeps the index below GradientIndexCount. An index pixel takes two
          // bytes, a colour pixel four.
          const uint16_t V = uint16_t(P % GradientIndexCount);
          std::memcpy(Layer->Image.GetPixelPtr(X, Y), &V, 2);
        } else {
          const TAlphaColor C = PatternColor(P, Transparent);
          std::memcpy(Layer->Image.GetPixelPtr(X, Y), &C, 4);
        }
      }
    // Normal mode and 100 % are not set, so such layers run with the defaults of a new layer.
    if (Mode != mmNormal) Layer->GetMergeMode()->SetValue(Mode);
    if (Opacity != 100) Layer->GetOpacity()->SetValue(Opacity);
    return Layer;
  }
  TLayerGroup* AddGroup(TLayerItemList& List, int32_t Index, int32_t Mode, int32_t Opacity) {
    TLayerGroup* Group = Tree.AddGroup(List, Index, "G");
    // The display takes its size from the first item.
    Group->SetSize(DocWidth, DocHeight);
    Group->GetMergeMode()->SetValue(Mode);
    if (Opacity != 100) Group->GetOpacity()->SetValue(Opacity);
    return Group;
  }
  // The opaque normal layer at the bottom of the root list.
  void AddBottom() { AddLayer(Tree.Layers, Tree.Layers.GetCount(), 1, false); }
  void ClearLayers() {
    while (Tree.Layers.GetCount() > 0) Tree.Layers.Delete(0);
  }

  // The window's pixels of the display at (X, Y) (from the bottom left),
  // read back top-down.
  std::vector<TAlphaColor> ReadWindow(int32_t X = 0, int32_t Y = 0) {
    // Reads a block of the document's size, whatever the window's size; a larger window needs the
    // display's origin in X and Y.
    std::vector<TAlphaColor> Bottom(size_t(DocWidth) * DocHeight), Result(Bottom.size());
    EXPECT_TRUE(Surface->Context.Activate());
    // Four bytes a pixel meet the default pack alignment, so the rows arrive without padding. Red
    // is the first byte and thus the lowest eight bits, as in the colours of the display bitmaps.
    glReadPixels(X, Y, DocWidth, DocHeight, GL_RGBA, GL_UNSIGNED_BYTE, Bottom.data());
    Surface->Context.Deactivate();
    // OpenGL delivers the bottom row first: row 0 of the result is row 80 of what was read, row 80
    // is row 0.
    for (int32_t Y = 0; Y < DocHeight; ++Y)
      std::memcpy(&Result[size_t(Y) * DocWidth], &Bottom[size_t(DocHeight - 1 - Y) * DocWidth],
                  size_t(DocWidth) * 4);
    return Result;
  }

  // The largest difference among the three colour channels; the shifts 0, 8 and 16 leave the alpha
  // out. For 0xFF102030 and 0x00102833 the differences are 3, 8 and 0, so the result is 8.
  static int32_t ChannelDifference(TAlphaColor A, TAlphaColor B) {
    int32_t D = 0;
    for (int32_t Shift = 0; Shift < 24; Shift += 8)
      D = std::max(D, std::abs(int32_t((A >> Shift) & 255) - int32_t((B >> Shift) & 255)));
    return D;
  }

  // The pixels of Gpu whose colour differs from the CPU display's by more than
  // Bound; the largest difference in Largest.
  int32_t CountBeyond(const std::function<TAlphaColor(int32_t, int32_t)>& Gpu, int32_t Bound, int32_t& Largest,
                      std::string& First) {
    int32_t Count = 0;
    Largest = 0;
    for (int32_t Y = 0; Y < DocHeight; ++Y)
      for (int32_t X = 0; X < DocWidth; ++X) {
        const TAlphaColor G = Gpu(X, Y), C = CpuDisplay.GetPixel(X, Y);
        const int32_t D = ChannelDifference(G, C);
        // Taken over all pixels, also those within the bound, so a test can limit the worst
        // difference separately from the number of outliers.
        Largest = std::max(Largest, D);
        // The count rises only for pixels beyond the bound, and the old value is 0 just once, so
        // First describes the first such pixel in reading order. Without one, First stays as the
        // caller passed it.
        if (D > Bound && Count++ == 0) {
          char Text[96];
          std::snprintf(Text, sizeof Text, "(%d, %d): GPU %06X, CPU %06X", X, Y, G & 0xFFFFFF, C & 0xFFFFFF);
          First = Text;
        }
      }
    return Count;
  }

  TTestTree Tree;
  std::deque<std::vector<TAlphaColor>> Tables;
  TUpdateRectList Rects;
  TDirectBitmap Display;
  TDirectBitmap CpuDisplay;
  std::unique_ptr<TTestSurface> Surface;
  TThreadPtr<TAcceleratedUpdateManager> Gpu;
  TThreadPtr<TUpdateManager> Cpu;
};

// The mode's number is the index, so the names must keep the order of the mode constants. There is
// no range check: only 0 to 19 are valid. The names serve the failure messages alone.
const char* ModeName(int32_t Mode) {
  static const char* const Names[] = {"PassThrough", "Normal",     "Multiply", "Screen",      "Overlay",
                                      "SoftLight",   "HardLight",  "Darken",   "Lighten",     "Difference",
                                      "Hue",         "Saturation", "Color",    "Luminance",   "Addition",
                                      "Subtraction", "HSLAddition", "Red",     "Green",       "Blue"};
  return Names[Mode];
}

}  // namespace

// The GPU merge against the CPU merge of the same layers (the display
// bitmap's merge over the checkerboard), over an opaque normal bottom layer so
// that the two checkerboards do not show. Bounds: 2/255 per merged layer for
// the 8-bit render textures and float arithmetic, wider for the HSL modes.
TEST_F(FracUpdateOpenGLTest, TheCardMergesAsTheProcessorDoes) {
  Attach();
  ASSERT_EQ(Display.GetWidth(), 3 * Gpu->GetPreviewWidth());
  ASSERT_EQ(Display.GetWidth(), DocWidth) << "the preview pass is drawn 1:1";
  ASSERT_EQ(Display.GetHeight(), DocHeight);

  struct TCase {
    std::string Name;
    int32_t Bound;
    std::function<void()> Build;
  };
  // Build is stored here and runs later, once per case, on a list that holds just the bottom
  // layer. Index 0 is the top of the list, so each layer it adds lies above the ones before.
  std::vector<TCase> Cases;
  Cases.push_back({"normal transparent layer at 60 %", 4, [&] { AddLayer(Tree.Layers, 0, 2, true, mmNormal, 60); }});
  Cases.push_back({"colour image at 70 %", 4,
                   [&] { AddLayer(Tree.Layers, 0, 3, true, mmNormal, 70, lfColor); }});
  // Mode is captured by value in the closures, because they run after this loop has ended and its
  // variable is gone.
  for (int32_t Mode = mmMultiply; Mode <= mmBlue; ++Mode) {
    const bool HSL = Mode >= mmHue && Mode <= mmLuminance;
    // Bottom and top layer make two merged layers, hence 2 * 2 = 4. The group cases below merge
    // two inner layers over the bottom and get 6, the case with three layers over the bottom gets
    // 8.
    const int32_t Bound = Mode == mmHSLAddition ? 16 : HSL ? 8 : 4;
    Cases.push_back({std::string(ModeName(Mode)) + " opaque", Bound,
                     [&, Mode] { AddLayer(Tree.Layers, 0, 10 + Mode, false, Mode); }});
    Cases.push_back({std::string(ModeName(Mode)) + " transparent at 80 %", Bound,
                     [&, Mode] { AddLayer(Tree.Layers, 0, 40 + Mode, true, Mode, 80); }});
  }
  Cases.push_back({"pass-through group", 6, [&] {
                     TLayerGroup* Group = AddGroup(Tree.Layers, 0, mmPassThrough, 100);
                     AddLayer(Group->GetItems(), 0, 70, true, mmScreen, 90);
                     AddLayer(Group->GetItems(), 0, 71, true, mmNormal, 50);
                   }});
  Cases.push_back({"normal group at 70 %", 6, [&] {
                     TLayerGroup* Group = AddGroup(Tree.Layers, 0, mmNormal, 70);
                     AddLayer(Group->GetItems(), 0, 72, false);
                     AddLayer(Group->GetItems(), 0, 73, false, mmMultiply);
                   }});
  Cases.push_back({"multiply group", 6, [&] {
                     TLayerGroup* Group = AddGroup(Tree.Layers, 0, mmMultiply, 100);
                     AddLayer(Group->GetItems(), 0, 74, false);
                     AddLayer(Group->GetItems(), 0, 75, true, mmNormal, 60);
                   }});
  // The mask layer is added first, so the layer added after it at index 0 ends up directly above
  // it. The two mask cases that follow are built the same way.
  Cases.push_back({"layer with a mask", 6, [&] {
                     AddLayer(Tree.Layers, 0, 76, true)->Mask = lmMask;
                     AddLayer(Tree.Layers, 0, 77, false, mmNormal, 100);
                   }});
  Cases.push_back({"difference layer with a mask", 6, [&] {
                     AddLayer(Tree.Layers, 0, 78, true)->Mask = lmMask;
                     AddLayer(Tree.Layers, 0, 79, false, mmDifference, 90);
                   }});
  Cases.push_back({"mask shown alone at 60 %", 4, [&] {
                     AddLayer(Tree.Layers, 0, 80, true)->Mask = lmMaskOnly;
                     AddLayer(Tree.Layers, 0, 81, false, mmNormal, 60);
                   }});
  Cases.push_back({"three layers", 8, [&] {
                     AddLayer(Tree.Layers, 0, 82, true, mmNormal, 90);
                     AddLayer(Tree.Layers, 0, 83, false, mmScreen, 50);
                     AddLayer(Tree.Layers, 0, 84, true, mmNormal, 100, lfColor);
                   }});

  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ClearLayers();
    AddBottom();
    Case.Build();
    // The processor merges into CpuDisplay, then the preview pass merges the same layers on the
    // card and reads the result back into Display. Neither bitmap is drawn to again before the
    // comparison.
    Cpu->MergeWholeImage();
    ASSERT_TRUE(Gpu->Render(adPreview));
    int32_t Largest = 0;
    std::string First;
    const int32_t Beyond =
        CountBeyond([&](int32_t X, int32_t Y) { return Display.GetPixel(X, Y); }, Case.Bound, Largest, First);
    EXPECT_EQ(Beyond, 0) << "largest difference " << Largest << ", first at " << First;
  }
}

TEST_F(FracUpdateOpenGLTest, AZoomedViewMovesTheLayersThroughTheirTextureCoordinates) {
  // A smooth image, two levels a texel: a sampling that lands one texel off
  // stays within the bound, a wrong transformation does not.
  AddBottom();
  // The helper returns nothing, so the layer is fetched from the list and its index image is
  // replaced by a colour image.
  TTestLayer* Layer = Tree.Layers.GetCount() > 0 ? dynamic_cast<TTestLayer*>(Tree.Layers.GetItem(0)) : nullptr;
  ASSERT_NE(Layer, nullptr);
  Layer->Image.SetFormat(lfColor);
  Layer->Image.SetSize(DocWidth, DocHeight);
  for (int32_t Y = 0; Y < DocHeight; ++Y)
    for (int32_t X = 0; X < DocWidth; ++X) {
      // Each channel stays within its eight bits: red runs from 0 to 214, green from 0 to 160, and
      // blue from 48 at (0, 80) to 235 at (107, 0). Nothing spills into the neighbouring channel.
      const TAlphaColor C = uint32_t(X * 2) | uint32_t(Y * 2) << 8 | uint32_t(128 + X - Y) << 16 | 0xFF000000u;
      std::memcpy(Layer->Image.GetPixelPtr(X, Y), &C, 4);
    }
  Attach();
  // Both managers get the same steps in the same order; scaling, rotating and moving do not
  // commute, so another order would give another view.
  for (TAnimatedCorners* Corners : {&Gpu->GetCorners(), &Cpu->GetCorners()}) {
    Corners->Scale(2);
    Corners->Rotate(0.3);
    Corners->Translate(0.1, -0.05);
  }
  Cpu->AnimatedUpdate(uaUpdate);
  // The screen pass draws into the window, not into Display, so the comparison uses the pixels
  // read from the window.
  ASSERT_TRUE(Gpu->Render(adScreen));
  const std::vector<TAlphaColor> Window = ReadWindow();
  int32_t Largest = 0;
  std::string First;
  const int32_t Beyond =
      CountBeyond([&](int32_t X, int32_t Y) { return Window[size_t(Y) * DocWidth + X]; }, 2, Largest, First);
  // One percent of 108 * 81 = 8748 pixels is 87 in whole numbers. So many may differ by more than
  // 2 levels, for instance along the edges of the turned image, but none by more than 6.
  EXPECT_LE(Beyond, DocWidth * DocHeight / 100) << "largest difference " << Largest << ", first at " << First;
  EXPECT_LE(Largest, 6);
}

TEST_F(FracUpdateOpenGLTest, TheDisplayLiesAtItsOriginAndRenderTexturesStartAtTheirCorner) {
  // Replaced before Attach, while no manager holds the old surface. The window is 20 wider and 10
  // higher than the display, so an origin of (12, 6) leaves 8 columns on the right and 4 rows on
  // top.
  Surface = std::make_unique<TTestSurface>(DocWidth + 20, DocHeight + 10);
  AddBottom();
  AddLayer(Tree.Layers, 0, 20, true, mmMultiply, 80);
  Attach();
  Gpu->SetDisplayOrigin(TPoint{12, 6});
  // The preview pass fills Display and the screen pass fills the window; both come from the card,
  // so one level of difference is enough tolerance.
  ASSERT_TRUE(Gpu->Render(adPreview));
  ASSERT_TRUE(Gpu->Render(adScreen));
  const std::vector<TAlphaColor> Window = ReadWindow(12, 6);
  int32_t Beyond = 0;
  for (int32_t Y = 0; Y < DocHeight; ++Y)
    for (int32_t X = 0; X < DocWidth; ++X)
      Beyond += ChannelDifference(Window[size_t(Y) * DocWidth + X], Display.GetPixel(X, Y)) > 1;
  EXPECT_EQ(Beyond, 0) << "the window shows what the preview pass read back";
}

TEST_F(FracUpdateOpenGLTest, OnlyWhatChangedGoesToTheCard) {
  AddBottom();
  AddLayer(Tree.Layers, 0, 5, true);
  TTestLayer* Top = AddLayer(Tree.Layers, 0, 6, true, mmNormal, 50);
  Attach();
  ASSERT_TRUE(Gpu->Render(adScreen));
  // Taken after the first pass, which has to select its program; the second pass must add nothing.
  const int32_t Switches = ProgramSwitches.load();
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Gpu->GetRenderTextureCount(), 0) << "a plain normal stack draws straight into the window";
  EXPECT_EQ(ProgramSwitches.load(), Switches) << "the program of the last pass is still current";

  SubImageUploads.clear();
  ImageUploads = 0;
  const uint16_t V = 1234;
  std::memcpy(Top->Image.GetPixelPtr(10, 5), &V, 2);
  // The rectangle tells the texture what to upload. Its bottom edge is exclusive, so 5 to 6 is the
  // single row 5. It spans the full width although one pixel changed, hence the expected width.
  Top->UpdateRects.AddRect(TRect{0, 5, DocWidth, 6});
  ASSERT_TRUE(Gpu->Render(adScreen));
  ASSERT_EQ(SubImageUploads.size(), 1u);
  EXPECT_EQ(SubImageUploads[0].Width, DocWidth);
  EXPECT_EQ(SubImageUploads[0].Height, 1) << "one changed row, one row uploaded";
  // The texture is updated in place; a call to glTexImage2D would mean that its storage was made
  // anew.
  EXPECT_EQ(ImageUploads.load(), 0);

  SubImageUploads.clear();
  // Only the colour table is marked, so the index image must not be sent again. The expected 256
  // by 205 matches the table built in AddLayer.
  Top->GetTexture()->TableChanged();
  ASSERT_TRUE(Gpu->Render(adScreen));
  ASSERT_EQ(SubImageUploads.size(), 1u) << "the table, once, after its change";
  EXPECT_EQ(SubImageUploads[0].Width, 256);
  EXPECT_EQ(SubImageUploads[0].Height, 205);
  SubImageUploads.clear();
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_TRUE(SubImageUploads.empty());

  // A multiply layer gets the stack below it as its background.
  AddLayer(Tree.Layers, 0, 7, false, mmMultiply);
  // The new layer lies on top of three others, whose merged result it needs as a texture. One
  // render texture is made for that, and after the pass it is back in the pool, so both counts are
  // 1.
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Gpu->GetRenderTextureCount(), 1);
  EXPECT_EQ(Gpu->GetPooledRenderTextureCount(), 1);
}

// The card reduces an anti-aliased picture as the processor does (in linear
// light): the window shows what an export of the document holds.
TEST_F(FracUpdateOpenGLTest, SupersamplingReducesTheDoubleSizeRenderAsTheProcessorDoes) {
  // With anti-aliasing the layer images have twice the display's size.
  TTestLayer* Layer = AddLayer(Tree.Layers, 0, 9, false, mmNormal, 100, lfColor, 2 * DocWidth, 2 * DocHeight);
  // Set before attaching, so that the first pass already works with the double-size images.
  Gpu->SetAntiAliasing(true);
  Attach();
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Gpu->GetSupersample(), 1);
  const std::vector<TAlphaColor> Window = ReadWindow();
  // The layer is opaque: its pixels count with full weight.
  auto Opaque = [&](int32_t X, int32_t Y) { return Layer->Image.GetPixelColor(X, Y) | 0xFF000000u; };
  int32_t Beyond = 0, Largest = 0;
  for (int32_t Y = 0; Y < DocHeight; ++Y)
    for (int32_t X = 0; X < DocWidth; ++X) {
      // Each window pixel stands for a block of two by two image pixels: (3, 2) is the average of
      // (6, 4), (7, 4), (6, 5) and (7, 5).
      const TAlphaColor Reduced = AverageFourColors(Opaque(2 * X, 2 * Y), Opaque(2 * X + 1, 2 * Y),
                                                    Opaque(2 * X, 2 * Y + 1), Opaque(2 * X + 1, 2 * Y + 1));
      const int32_t D = ChannelDifference(Window[size_t(Y) * DocWidth + X], Reduced);
      Largest = std::max(Largest, D);
      Beyond += D > 1;
    }
  EXPECT_EQ(Beyond, 0) << "largest difference " << Largest;
}

TEST_F(FracUpdateOpenGLTest, TheSelectionFadesInAndOut) {
  AddBottom();
  // The fade reads this counter instead of a clock, so the test decides how much time passes and
  // the progress can be compared exactly.
  std::atomic<uint32_t> Ticks{0};
  Gpu->SetFadeTickSource([&] { return Ticks.load(); });
  Attach();
  ASSERT_TRUE(Gpu->Render(adScreen));
  const std::vector<TAlphaColor> Plain = ReadWindow();

  TSelectionShape Shape;
  Shape.Rect = TRect{-20, -15, 20, 15};
  Shape.Center = TPoint{54, 40};
  Shape.WindowWidth = DocWidth;
  Shape.WindowHeight = DocHeight;
  Shape.Visible = true;
  Gpu->SetSelection(Shape);
  const TRect Rect = Gpu->GetSelectionRect();
  // The shape's rectangle is relative to its centre: left is 54 - 20 = 34, bottom is 40 + 15 = 55.
  EXPECT_EQ(Rect.Left, 34);
  EXPECT_EQ(Rect.Bottom, 55);

  // The fade-in started at tick 0 and takes 400 ms, so 200 is exactly half and 400 the end.
  Ticks = 200;
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_DOUBLE_EQ(Gpu->GetSelectionProgress(), 0.5);
  Ticks = 400;
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_DOUBLE_EQ(Gpu->GetSelectionProgress(), 1);
  EXPECT_NE(ReadWindow(), Plain) << "the box is drawn";

  // The time moves on before the box is hidden, so the fade-out starts at 1000. It takes 200 ms:
  // half is left at 1100 and nothing at 1200.
  Ticks = 1000;
  Shape.Visible = false;
  Gpu->SetSelection(Shape);
  Ticks = 1100;
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_DOUBLE_EQ(Gpu->GetSelectionProgress(), 0.5);
  Ticks = 1200;
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Gpu->GetSelectionProgress(), 0);
  EXPECT_EQ(ReadWindow(), Plain) << "nothing drawn 200 ms after hiding";
}

TEST_F(FracUpdateOpenGLTest, FrameMarksAndThePassLeaveTheWindowPresented) {
  AddBottom();
  Attach();
  Gpu->SetFrameMarks(true);
  // Attaching requests a pass that may already have been presented, so the flushes are counted
  // from here.
  const int32_t Flushes = Surface->Flushes.load();
  ASSERT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Surface->Flushes.load(), Flushes + 1);
  // Equal counts mean that every activation was given back and the context is not left current.
  EXPECT_EQ(Surface->Activations.load(), Surface->Deactivations.load());
  // Red is the lowest byte, so a mark reads 0x0000FF. The points test the ends of the arms: (47,
  // 1) is the last pixel of the horizontal arm at the top left, (1, 47) that of the vertical one.
  const std::vector<TAlphaColor> Window = ReadWindow();
  // Red corner marks, 48 pixels long and 2 wide, in all four corners.
  for (const TPoint P : {TPoint{0, 0}, TPoint{47, 1}, TPoint{1, 47}, TPoint{DocWidth - 1, DocHeight - 1},
                         TPoint{DocWidth - 48, DocHeight - 2}, TPoint{0, DocHeight - 1}})
    EXPECT_EQ(Window[size_t(P.Y) * DocWidth + P.X] & 0xFFFFFFu, 0x0000FFu) << P.X << ", " << P.Y;
  // (2, 2) lies just inside both arms, which cover only rows and columns 0 and 1 there.
  EXPECT_NE(Window[size_t(2) * DocWidth + 2] & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(FracUpdateOpenGLTest, TheUpdateThreadDrawsOnTheCard) {
  AddBottom();
  // Attaching requests a pass, which the update thread draws and presents.
  Gpu->SetSurface(Surface.get());
  ASSERT_EQ(Gpu->GetSurface(), Surface.get());
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until no update is pending and at least one pass has been presented. The deadline keeps
  // a thread that never draws from hanging the test; the check below then fails.
  while ((Gpu->GetUpdatePending() != 0 || Surface->Flushes.load() == 0) && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::yield();
  EXPECT_GE(Surface->Flushes.load(), 1);
  // Paused before the counts are compared, since in the middle of a pass there is one activation
  // more than deactivations.
  Gpu->PauseUpdates();
  EXPECT_EQ(Surface->Activations.load(), Surface->Deactivations.load());
}

TEST_F(FracUpdateOpenGLTest, AGLErrorLeavesThePassWithEverythingRestored) {
  AddBottom();
  AddLayer(Tree.Layers, 0, 8, false, mmMultiply);
  Attach();
  ASSERT_TRUE(Gpu->Render(adScreen));
  const int32_t Made = Gpu->GetRenderTextureCount();
  ASSERT_GT(Made, 0);
  const std::vector<TAlphaColor> Before = ReadWindow();

  // Unmasks the divide-by-zero exception, so that the state differs from the usual one. A pass
  // that restored a default instead of the caller's state would be noticed.
  const uint32_t Csr = _mm_getcsr();
  _mm_setcsr(Csr & ~uint32_t(_MM_MASK_DIV_ZERO));
  const uint32_t Unmasked = _mm_getcsr();
  // The second check of the pass: the bottom layer's upload, while the render
  // texture of the stack below the multiply layer is taken.
  ErrorCalls = 0;
  ErrorAt = 2;
  try {
    Gpu->Render(adScreen);
    ADD_FAILURE() << "no exception";
  } catch (const EOpenGLException& E) {
    // 1282 is 0x0502, the value of GL_INVALID_OPERATION that InjectGetError returns.
    EXPECT_EQ(E.GetMessage(), "OpenGL error 1282");
  }
  // Read before the test puts its own state back, otherwise the comparison would see that instead
  // of what the pass left.
  const uint32_t After = _mm_getcsr();
  _mm_setcsr(Csr);
  ErrorAt = 0;
  EXPECT_EQ(After, Unmasked) << "the floating-point state is restored";
  EXPECT_EQ(Surface->Activations.load(), Surface->Deactivations.load());
  EXPECT_EQ(Gpu->GetPooledRenderTextureCount(), Made) << "every render texture is back in the pool";
  // GLLock is free: another thread draws.
  bool Drawn = false;
  // Drawing from a second thread is the real check: a lock still held by this thread would block
  // it, while a call from this thread could pass if the lock is recursive.
  std::thread Other([&] { Drawn = Gpu->Render(adScreen); });
  Other.join();
  EXPECT_TRUE(Drawn);
  EXPECT_EQ(ReadWindow(), Before) << "the next pass draws into the window again";
}

namespace {

struct TFailureListener : TObject {
  void Failed(TObject*) { ++Count; }
  std::atomic<int32_t> Count{0};
};

}  // namespace

// The merges and repaints do not raise a GL error: the display records it,
// says so once, and draws nothing more (the display bitmap has only the
// thumbnail's size) until the window detaches the surface.
TEST_F(FracUpdateOpenGLTest, AGLErrorWhileDrawingIsReportedOnceAndNothingIsDrawnUntilDetached) {
  AddBottom();
  Attach();
  TFailureListener Listener;
  Gpu->OnOpenGLFailed = TNotifyEvent(&Listener, &TFailureListener::Failed);
  ErrorCalls = 0;
  // The very first check of the repaint fails. Unlike Render, PaintDisplay must not let the
  // exception out.
  ErrorAt = 1;
  EXPECT_NO_THROW(Gpu->PaintDisplay());
  // The injection is off from here on, so what keeps the following calls from drawing is the
  // recorded failure and not another error.
  ErrorAt = 0;
  EXPECT_TRUE(Gpu->GetOpenGLFailed());
  EXPECT_EQ(Gpu->GetOpenGLFailure(), "OpenGL error 1282");
  EXPECT_EQ(Listener.Count.load(), 1);

  // The merges and the repaint below are three chances to draw or to report again; both counts
  // must stand still.
  const int32_t Flushes = Surface->Flushes.load();
  EXPECT_NO_THROW(Gpu->MergeAll());
  EXPECT_NO_THROW(Gpu->MergeWholeImage());
  EXPECT_NO_THROW(Gpu->PaintDisplay());
  EXPECT_EQ(Surface->Flushes.load(), Flushes) << "a failed display presents nothing";
  EXPECT_EQ(Listener.Count.load(), 1) << "told once";

  // Detaching clears the failure: the processor's merge draws, and a new
  // surface draws on the card again.
  Gpu->ResumeUpdates();
  Gpu->SetSurface(nullptr);
  EXPECT_FALSE(Gpu->GetOpenGLFailed());
  EXPECT_EQ(Gpu->GetOpenGLFailure(), "");
  Attach();
  EXPECT_TRUE(Gpu->Render(adScreen));
  // Counted from before the detaching: the failed calls and the processor's merge presented
  // nothing, the new pass did.
  EXPECT_EQ(Surface->Flushes.load(), Flushes + 1);
  // The event points to the local listener and must be cleared before it goes, because the manager
  // lives on until TearDown.
  Gpu->OnOpenGLFailed = TNotifyEvent();
}

TEST_F(FracUpdateOpenGLTest, DetachingLeavesNoObjectOnTheCard) {
  AddBottom();
  // A group at half opacity, a mask, a screen layer and anti-aliasing together make the display
  // create several render textures, so there is something to leave behind.
  TLayerGroup* Group = AddGroup(Tree.Layers, 0, mmNormal, 50);
  AddLayer(Group->GetItems(), 0, 11, true);
  AddLayer(Tree.Layers, 0, 12, true)->Mask = lmMask;
  AddLayer(Tree.Layers, 0, 13, false, mmScreen);
  Gpu->SetAntiAliasing(true);
  EXPECT_FALSE(Gpu->TakesSelection()) << "without a surface the selection box draws itself";
  Attach();
  EXPECT_TRUE(Gpu->TakesSelection());
  ASSERT_TRUE(Gpu->Render(adScreen));
  Gpu->EnsureMerged();
  ASSERT_TRUE(Gpu->Render(adPreview));
  ASSERT_GT(Gpu->GetRenderTextureCount(), 1);
  Gpu->ResumeUpdates();
  Gpu->SetSurface(nullptr);
  EXPECT_EQ(Gpu->GetSurface(), nullptr);
  EXPECT_FALSE(Gpu->TakesSelection());
  EXPECT_EQ(Display.GetWidth(), DocWidth) << "the display bitmap has the display's size again";

  // The glIs calls need a current context, and the surface no longer belongs to the manager, so
  // the test activates it.
  ASSERT_TRUE(Surface->Context.Activate());
  // OpenGL has no call that lists its objects, so the low names, which drivers usually hand out
  // first, are probed one by one. A name without an object answers false.
  for (GLuint Name = 1; Name < 256; ++Name) {
    EXPECT_FALSE(glIsTexture(Name)) << Name;
    EXPECT_FALSE(glIsProgram(Name)) << Name;
    EXPECT_FALSE(glIsShader(Name)) << Name;
    EXPECT_FALSE(glIsFramebufferEXT(Name)) << Name;
  }
  Surface->Context.Deactivate();
}

TEST_F(FracUpdateOpenGLTest, AFailedSetUpLeavesTheCPUPathAndNoObject) {
  AddBottom();
  // A missing version and a shader that does not compile are raised, for the
  // caller to show.
  const struct {
    const char* Name;
    bool HideProgram;
    int32_t Broken;
    const char* Raised;
  } Cases[] = {{"OpenGL 2.0 missing", true, -1, "OpenGL 2.0 is not available"},
               {"a shader that does not compile", false, 3, "Error compiling OpenGL shader"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The faults are set before the lookup is installed again, so that the functions are fetched
    // under the new settings; the same order applies below when they are withdrawn.
    HideCreateProgram = Case.HideProgram;
    BrokenProgram = Case.Broken;
    SetOpenGLLookup(TestLookup);
    try {
      Gpu->SetSurface(Surface.get());
      ADD_FAILURE() << "no error";
    } catch (const EOpenGLException& E) {
      // rfind with position 0 asks whether the message begins with the text, so the compile error
      // may go on with further details.
      EXPECT_EQ(E.GetMessage().rfind(Case.Raised, 0), 0u) << E.GetMessage();
    }
    EXPECT_EQ(Gpu->GetSurface(), nullptr);
    EXPECT_EQ(Surface->Activations.load(), Surface->Deactivations.load());
    HideCreateProgram = false;
    BrokenProgram = -1;
    SetOpenGLLookup(TestLookup);
    EXPECT_FALSE(Gpu->Render(adScreen)) << "without a surface the processor draws";
    EXPECT_EQ(Display.GetWidth(), DocWidth);
    ASSERT_TRUE(Surface->Context.Activate());
    for (GLuint Name = 1; Name < 64; ++Name) {
      EXPECT_FALSE(glIsProgram(Name)) << Name;
      EXPECT_FALSE(glIsShader(Name)) << Name;
      EXPECT_FALSE(glIsTexture(Name)) << Name;
    }
    Surface->Context.Deactivate();
  }
  // A context the platform does not make current: said too, and the
  // processor draws.
  Surface->Refuse = true;
  // The surface now refuses to become current, so setting it up ends before anything can be
  // created on the card.
  try {
    Gpu->SetSurface(Surface.get());
    ADD_FAILURE() << "no error";
  } catch (const EOpenGLException& E) {
    EXPECT_EQ(E.GetMessage(), "Could not activate OpenGL context");
  }
  EXPECT_EQ(Gpu->GetSurface(), nullptr);
  EXPECT_FALSE(Gpu->Render(adScreen)) << "without a surface the processor draws";
  Surface->Refuse = false;
  // A drawable-less surface: the pass draws nothing and is not redone.
  Attach();
  // The size is taken away after attaching, so the manager has a surface but nothing to draw on.
  // Render still returns true, which tells the caller that the pass is dealt with.
  ASSERT_TRUE(OVOpenGLContextSetDrawableSize(Surface->Context.GetHandle(), 0, 0));
  const int32_t Flushes = Surface->Flushes.load();
  EXPECT_TRUE(Gpu->Render(adScreen));
  EXPECT_EQ(Surface->Flushes.load(), Flushes);
}

// A bundle whose resources lack the fragment shader: the display says why it
// did not start, and the processor draws; with every resource it starts.
TEST_F(FracUpdateOpenGLTest, ADisplayWhoseShaderIsMissingSaysWhyAndTheProcessorDraws) {
  namespace fs = std::filesystem;
  AddBottom();
  AddLayer(Tree.Layers, 0, 2, true, mmNormal, 60);
  const fs::path Resources = CFStringToString(OVModuleGetPath(GetMainInstance())) + "/Resources";
  ASSERT_TRUE(fs::exists(Resources / "FracUpdateOpenGL.fsh"));
  // The process id keeps test runs that share the temporary directory apart.
  const fs::path Bundle = fs::temp_directory_path() / ("kxdisplay" + std::to_string(getpid()));
  fs::create_directories(Bundle / "Resources");
  // Copies the plain files of the application's resources except the fragment shader. Overwriting
  // lets a directory left by an earlier run with the same id be used again.
  for (const fs::directory_entry& File : fs::directory_iterator(Resources))
    if (File.is_regular_file() && File.path().filename() != "FracUpdateOpenGL.fsh")
      fs::copy_file(File.path(), Bundle / "Resources" / File.path().filename(), fs::copy_options::overwrite_existing);
  const CFStringHolder BundlePath(StringToCFString(Bundle.string()));
  const OVHandle Module = OVModuleCreate(BundlePath.get());
  ASSERT_NE(Module, nullptr);

  // Has to come before the surface is set, because that is when the shaders are loaded.
  Gpu->SetResourceInstance(Module);
  try {
    Gpu->SetSurface(Surface.get());
    ADD_FAILURE() << "the display started";
  } catch (const EResNotFound& E) {
    // The message names the resource with an underscore where the file name has a dot.
    EXPECT_EQ(E.GetMessage(), "Resource FracUpdateOpenGL_fsh not found");
  }
  EXPECT_EQ(Gpu->GetSurface(), nullptr);
  EXPECT_EQ(Surface->Activations.load(), Surface->Deactivations.load());
  ASSERT_TRUE(Surface->Context.Activate());
  for (GLuint Name = 1; Name < 64; ++Name) {
    EXPECT_FALSE(glIsProgram(Name)) << Name;
    EXPECT_FALSE(glIsShader(Name)) << Name;
  }
  Surface->Context.Deactivate();
  // The processor display takes over: no OpenGL pass, no selection handed over.
  EXPECT_FALSE(Gpu->Render(adScreen));
  EXPECT_FALSE(Gpu->TakesSelection());

  // Back to the application's own resources, with which attaching succeeds.
  Gpu->SetResourceInstance(nullptr);
  Attach();
  Gpu->ResumeUpdates();
  // The surface is detached and the manager already points away from Module before the module is
  // disposed of and its files are removed.
  Gpu->SetSurface(nullptr);
  OVObjectDispose(Module);
  fs::remove_all(Bundle);
}

TEST_F(FracUpdateOpenGLTest, WithASurfaceAnyDocumentAnimatesAndTheBitmapFeedsOnlyTheThumbnail) {
  AddBottom();
  AddLayer(Tree.Layers, 0, 14, true);
  Attach();
  EXPECT_TRUE(Gpu->CanAnimateZoom()) << "two layers animate with a surface";
  // With a surface the bitmap is sized after the thumbnail, three times its width and height,
  // since the window's picture no longer comes from it.
  EXPECT_EQ(Display.GetWidth(), 3 * Gpu->GetPreviewWidth());
  EXPECT_EQ(Display.GetHeight(), 3 * Gpu->GetPreviewHeight());
  // The thumbnail comes from the read-back.
  Gpu->InvalidatePreview();
  // The preview was just invalidated, so this has to run a preview pass and read it back; the
  // pixel checked below must then have a non-zero alpha in its top byte.
  Gpu->EnsureMerged();
  EXPECT_EQ(Gpu->GetPreviewState(), 2);
  EXPECT_NE(Display.GetPixel(5, 5) >> 24, 0u);
}

TEST_F(FracUpdateOpenGLTest, LayerTexturesOutliveOrForgetTheirManager) {
  AddBottom();
  TTestLayer* Layer = AddLayer(Tree.Layers, 0, 15, true);
  Attach();
  ASSERT_TRUE(Gpu->Render(adScreen));
  // The texture belongs to the layer, so this pointer is not used after the layer is deleted
  // below.
  auto* Texture = dynamic_cast<TLayerTexture*>(Layer->GetTexture());
  ASSERT_NE(Texture, nullptr);
  EXPECT_EQ(Texture->GetManager(), Gpu.get());
  // A layer that goes queues its textures for the next pass.
  Tree.Layers.Delete(0);
  // The pass has a current context, which deleting the queued textures requires.
  ASSERT_TRUE(Gpu->Render(adScreen));
  // A manager that goes first leaves the textures without a manager.
  Gpu->ResumeUpdates();
  Gpu->SetSurface(nullptr);
  TLayerItem* Bottom = Tree.Layers.GetItem(0);
  auto* BottomTexture = dynamic_cast<TLayerTexture*>(Bottom->GetTexture());
  ASSERT_NE(BottomTexture, nullptr);
  // The manager goes while the tree and its textures still exist; the texture must drop its
  // pointer instead of keeping one to a destroyed manager. TearDown then finds Gpu empty.
  Gpu.reset();
  EXPECT_EQ(BottomTexture->GetManager(), nullptr);
  // Deletes the layers without a manager, so their textures have to be destroyed with a null one.
  ClearLayers();
}

TEST_F(FracUpdateOpenGLTest, TheDocumentsDisplayIsTheAcceleratedOne) {
  // The setter returns the previous maker, so the registered one is read by swapping it out. It is
  // put back afterwards, as the setting is shared with the rest of the process.
  const TFractalDisplayMaker Maker = SetFractalDisplayMaker(nullptr);
  EXPECT_EQ(Maker, &MakeAcceleratedUpdateManager);
  SetFractalDisplayMaker(Maker);
}

