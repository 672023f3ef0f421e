// kx_render_png, started as a program: the picture it writes is the one its
// parameters describe.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FracComputeRows.h"
#include "general/GenPNG.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own, removed with everything in it.
class TScratch {
public:
  TScratch() {
    std::string Template = (fs::temp_directory_path() / "kxrenderpng.XXXXXX").string();
    FPath = mkdtemp(Template.data());
  }
  ~TScratch() {
    std::error_code Ignored;
    fs::remove_all(FPath, Ignored);
  }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

struct TRendered {
  int32_t Width = 0, Height = 0;
  std::vector<TAlphaColor> Pixels;
  TAlphaColor At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * Width + X]; }
};

TRendered ReadPicture(const fs::path& File) {
  TRendered Picture;
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(File.string());
  if (!Reader->GetValid()) return Picture;
  Picture.Width = Reader->GetWidth();
  Picture.Height = Reader->GetHeight();
  Picture.Pixels.resize(size_t(Picture.Width) * Picture.Height);
  for (int32_t Y = 0; Y < Picture.Height; ++Y) Reader->ReadScanLine(&Picture.Pixels[size_t(Y) * Picture.Width]);
  return Picture;
}

// The Mandelbrot set of the test data at Width x Height, with the given
// "fractal" keys after the size.
std::string ParameterText(int32_t Width, int32_t Height, const std::string& Keys) {
  return "Picture {\nfractal:\n  title=\"Picture\" width=" + std::to_string(Width) +
         " height=" + std::to_string(Height) + " layers=1" + Keys +
         "\nlayer:\n  caption=\"Set\" opacity=100 method=linear\n"
         "mapping:\n  center=-0.5/0 magn=0.8 angle=0\n"
         "formula:\n  filename=\"Mandelbrot.kxm\" entry=\"Mandelbrot\" maxiter=60\n"
         "inside:\n  transfer=0\n"
         "outside:\n  filename=\"Iterations.kcl\" entry=\"Iterations\" transfer=1\n"
         "gradient:\n  smooth=yes index=0 color=8716288 index=100 color=16121855 index=200\n"
         "  color=46591 index=300 color=156\n"
         "opacity:\n  smooth=no index=0 opacity=255\n}\n";
}

// Runs kx_render_png on Text (a parameter file in Folder) without a display
// and with settings of its own; answers its picture.
TRendered Render(const fs::path& Folder, const std::string& Name, const std::string& Text) {
  std::ofstream(Folder / (Name + ".kpr")) << Text;
  const std::string Command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" + (Folder / "config").string() +
                              "' '" KX_RENDER_PNG "' '" + (Folder / (Name + ".kpr")).string() + "' '" +
                              (Folder / (Name + ".png")).string() + "' > /dev/null";
  const int Status = std::system(Command.c_str());
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Command;
  return ReadPicture(Folder / (Name + ".png"));
}

int32_t ChannelDifference(TAlphaColor A, TAlphaColor B) {
  int32_t D = 0;
  for (int32_t Shift = 0; Shift < 24; Shift += 8)
    D = std::max(D, std::abs(int32_t((A >> Shift) & 255) - int32_t((B >> Shift) & 255)));
  return D;
}

}  // namespace

// Parameters with anti-aliasing describe a picture calculated at twice the
// size and reduced in linear light, as the document they were copied from
// shows it: each pixel is the reduction of its 2 x 2 pixels of the picture at
// twice the size without anti-aliasing.
TEST(KxRenderPng, AntiAliasedParametersGiveTheReducedPictureOfTwiceTheSize) {
  TScratch Folder;
  for (const char* Name : {"Mandelbrot.kxm", "Iterations.kcl"})
    fs::copy_file(fs::path(KX_TEST_DATA_DIR) / "renderpng" / Name, Folder.Path() / Name);
  const TRendered Smooth = Render(Folder.Path(), "Smooth", ParameterText(48, 32, " antialiasing=yes"));
  const TRendered Large = Render(Folder.Path(), "Large", ParameterText(96, 64, ""));
  ASSERT_EQ(Smooth.Width, 48);
  ASSERT_EQ(Smooth.Height, 32);
  ASSERT_EQ(Large.Width, 96);
  ASSERT_EQ(Large.Height, 64);
  int32_t Beyond = 0, Largest = 0;
  for (int32_t Y = 0; Y < Smooth.Height; ++Y)
    for (int32_t X = 0; X < Smooth.Width; ++X) {
      const TAlphaColor Reduced = AverageFourColors(Large.At(2 * X, 2 * Y), Large.At(2 * X + 1, 2 * Y),
                                                    Large.At(2 * X, 2 * Y + 1), Large.At(2 * X + 1, 2 * Y + 1));
      const int32_t D = ChannelDifference(Smooth.At(X, Y), Reduced);
      Largest = std::max(Largest, D);
      Beyond += D > 1;
    }
  EXPECT_EQ(Beyond, 0) << "largest difference " << Largest;
}
