/*
 * Draws small pictures from a text of steps with cairo. DrawPictureFigure splits the text at each
 * semicolon and passes the steps in order to DrawStep, which reads the letter and its numbers,
 * builds a path and strokes or fills it; later steps paint over earlier ones. Coordinates stay in
 * units of the 16-unit square, as the scale is set once on the context. Only when the last step is
 * drawn are the pixels converted and written out, so a step that throws leaves the caller's buffer
 * as it was.
 */
#include "port/PictureFigures.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr double LineWidth = 1.5;
// The accent (a blue that reads on light and dark grounds) and the badges'.
constexpr uint32_t AccentRgb = 0x3584E4, AddRgb = 0x26A269, RemoveRgb = 0xE01B24;

void SetRgb(cairo_t* Cr, uint32_t Rgb) {
  cairo_set_source_rgb(Cr, ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0);
}

// Numbers after a step's letter; Need of them or std::invalid_argument.
std::vector<double> Numbers(std::istringstream& In, size_t Need, const std::string& Step) {
  std::vector<double> Out(Need);
  for (double& Value : Out)
    if (!(In >> Value)) throw std::invalid_argument("picture figure: too few numbers in \"" + Step + "\"");
  return Out;
}

// Appends the path data Data to Cr's path.
void AddPath(cairo_t* Cr, const std::string& Data, const std::string& Step) {
  // Sets each letter apart and turns commas into blanks so that the stream can split the data:
  // "M2,3H8" reads as M, 2, 3, H, 8. A number with an exponent can't be used, as its e would be
  // split off.
  std::string Spaced;
  for (char C : Data) {
    if (std::isalpha(static_cast<unsigned char>(C))) {
      Spaced += ' ';
      Spaced += C;
      Spaced += ' ';
    } else {
      Spaced += C == ',' ? ' ' : C;
    }
  }
  std::istringstream In(Spaced);
  std::string Command;
  // The last point, kept because H and V give one coordinate only: "M2 3H8V5" draws to (8, 3),
  // then to (8, 5).
  double X = 0, Y = 0;
  while (In >> Command) {
    if (Command == "M" || Command == "L") {
      const auto N = Numbers(In, 2, Step);
      X = N[0], Y = N[1];
      Command == "M" ? cairo_move_to(Cr, X, Y) : cairo_line_to(Cr, X, Y);
    } else if (Command == "H") {
      X = Numbers(In, 1, Step)[0];
      cairo_line_to(Cr, X, Y);
    } else if (Command == "V") {
      Y = Numbers(In, 1, Step)[0];
      cairo_line_to(Cr, X, Y);
    } else if (Command == "C") {
      const auto N = Numbers(In, 6, Step);
      X = N[4], Y = N[5];
      cairo_curve_to(Cr, N[0], N[1], N[2], N[3], X, Y);
    } else if (Command == "Z") {
      cairo_close_path(Cr);
    } else {
      throw std::invalid_argument("picture figure: unknown path command in \"" + Step + "\"");
    }
  }
}

void Stroke(cairo_t* Cr) {
  // Set for each stroke because Badge leaves the width at 2.
  cairo_set_line_width(Cr, LineWidth);
  cairo_stroke(Cr);
}

void Badge(cairo_t* Cr, char Kind, uint32_t Foreground) {
  const double Cx = 12, Cy = 12;
  // Saved so that restore brings back the normal operator; with CLEAR still set the sign would
  // erase instead of paint.
  cairo_save(Cr);
  cairo_set_operator(Cr, CAIRO_OPERATOR_CLEAR);
  // The cleared disc reaches 4.5 units from the centre and the bars of plus and minus 3.5, which
  // leaves a gap of one unit to the figure.
  cairo_arc(Cr, Cx, Cy, 4.5, 0, 2 * M_PI);
  cairo_fill(Cr);
  cairo_restore(Cr);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(Cr, 2);
  switch (Kind) {
    case '+':
      SetRgb(Cr, AddRgb);
      cairo_move_to(Cr, Cx - 3.5, Cy), cairo_line_to(Cr, Cx + 3.5, Cy);
      cairo_move_to(Cr, Cx, Cy - 3.5), cairo_line_to(Cr, Cx, Cy + 3.5);
      cairo_stroke(Cr);
      break;
    case '-':
      SetRgb(Cr, RemoveRgb);
      cairo_move_to(Cr, Cx - 3.5, Cy), cairo_line_to(Cr, Cx + 3.5, Cy);
      cairo_stroke(Cr);
      break;
    case 'x':
      SetRgb(Cr, RemoveRgb);
      cairo_move_to(Cr, Cx - 2.8, Cy - 2.8), cairo_line_to(Cr, Cx + 2.8, Cy + 2.8);
      cairo_move_to(Cr, Cx + 2.8, Cy - 2.8), cairo_line_to(Cr, Cx - 2.8, Cy + 2.8);
      cairo_stroke(Cr);
      break;
    default:
      SetRgb(Cr, Foreground);
      cairo_move_to(Cr, Cx - 2.5, Cy - 3.5), cairo_line_to(Cr, Cx + 3.5, Cy), cairo_line_to(Cr, Cx - 2.5, Cy + 3.5);
      cairo_close_path(Cr);
      cairo_fill(Cr);
      break;
  }
}

void DrawStep(cairo_t* Cr, const std::string& Step, uint32_t Foreground) {
  std::istringstream In(Step);
  char Letter = 0;
  In >> Letter;
  // Path and colour start afresh, so no step depends on what the one before left in them.
  cairo_new_path(Cr);
  SetRgb(Cr, Foreground);
  switch (Letter) {
    case 'S':
    case 'F':
    case 'A': {
      std::string Rest;
      std::getline(In, Rest);
      AddPath(Cr, Rest, Step);
      if (Letter == 'S') {
        Stroke(Cr);
      } else {
        if (Letter == 'A') SetRgb(Cr, AccentRgb);
        cairo_fill(Cr);
      }
      break;
    }
    case 'C':
    case 'D':
    case 'E': {
      const auto N = Numbers(In, 3, Step);
      cairo_arc(Cr, N[0], N[1], N[2], 0, 2 * M_PI);
      if (Letter == 'C') {
        Stroke(Cr);
      } else {
        if (Letter == 'E') SetRgb(Cr, AccentRgb);
        cairo_fill(Cr);
      }
      break;
    }
    case 'O': {
      const auto N = Numbers(In, 5, Step);
      // Cairo takes radians. With y down, growing angles run clockwise: 0 to 90 goes from the
      // right to the bottom.
      cairo_arc(Cr, N[0], N[1], N[2], N[3] * M_PI / 180, N[4] * M_PI / 180);
      Stroke(Cr);
      break;
    }
    case 'R':
    case 'B': {
      const auto N = Numbers(In, 4, Step);
      cairo_rectangle(Cr, N[0], N[1], N[2], N[3]);
      Letter == 'R' ? Stroke(Cr) : cairo_fill(Cr);
      break;
    }
    case 'G': {
      const auto N = Numbers(In, 4, Step);
      cairo_pattern_t* Ramp = cairo_pattern_create_linear(N[0], 0, N[0] + N[2], 0);
      cairo_pattern_add_color_stop_rgb(Ramp, 0, 0.88, 0.11, 0.14);
      cairo_pattern_add_color_stop_rgb(Ramp, 0.35, 0.96, 0.83, 0.18);
      cairo_pattern_add_color_stop_rgb(Ramp, 0.65, 0.15, 0.64, 0.41);
      cairo_pattern_add_color_stop_rgb(Ramp, 1, 0.21, 0.52, 0.89);
      cairo_set_source(Cr, Ramp);
      cairo_rectangle(Cr, N[0], N[1], N[2], N[3]);
      cairo_fill(Cr);
      // The context holds its own reference; this gives up ours.
      cairo_pattern_destroy(Ramp);
      break;
    }
    case 'K': {
      const auto N = Numbers(In, 4, Step);
      // A square is painted when its column and row add up to an even number: the top left one (0
      // + 0) is, its right neighbour (1 + 0) is not. A width of 5 gives columns of 2, 2 and 1, as
      // the last is cut at the edge.
      for (double Y = N[1]; Y < N[1] + N[3]; Y += 2)
        for (double X = N[0]; X < N[0] + N[2]; X += 2)
          if ((int(X - N[0]) / 2 + int(Y - N[1]) / 2) % 2 == 0)
            cairo_rectangle(Cr, X, Y, std::min(2.0, N[0] + N[2] - X), std::min(2.0, N[1] + N[3] - Y));
      cairo_fill(Cr);
      break;
    }
    case '+':
    case '-':
    case 'x':
    case '>': Badge(Cr, Letter, Foreground); break;
    default: throw std::invalid_argument("picture figure: unknown step \"" + Step + "\"");
  }
}

}  // namespace

void DrawPictureFigure(const std::string& Figure, int32_t Side, int32_t Foreground, uint32_t* Pixels) {
  // From red in the low byte to red in the high one: 0x0000FF, pure red, becomes 0xFF0000.
  const uint32_t Rgb = (uint32_t(Foreground) & 0xFF) << 16 | (uint32_t(Foreground) & 0xFF00) |
                       ((uint32_t(Foreground) >> 16) & 0xFF);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> Surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side), &cairo_surface_destroy);
  // Declared after the surface and so released before it; both are also released when a step
  // throws.
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> Cr(cairo_create(Surface.get()), &cairo_destroy);
  cairo_scale(Cr.get(), Side / 16.0, Side / 16.0);
  cairo_set_line_join(Cr.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(Cr.get(), CAIRO_LINE_CAP_ROUND);
  size_t Start = 0;
  while (Start < Figure.size()) {
    size_t End = Figure.find(';', Start);
    if (End == std::string::npos) End = Figure.size();
    const std::string Step = Figure.substr(Start, End - Start);
    if (Step.find_first_not_of(' ') != std::string::npos) DrawStep(Cr.get(), Step, Rgb);
    Start = End + 1;
  }
  // Drawing must be finished before the memory is read directly.
  cairo_surface_flush(Surface.get());
  const unsigned char* Data = cairo_image_surface_get_data(Surface.get());
  const int Stride = cairo_image_surface_get_stride(Surface.get());
  for (int32_t Y = 0; Y < Side; ++Y) {
    // Stride counts bytes and may exceed four times Side, so rows are found by it.
    const auto* Row = reinterpret_cast<const uint32_t*>(Data + ptrdiff_t(Y) * Stride);
    for (int32_t X = 0; X < Side; ++X) {
      // Cairo's premultiplied 0xAARRGGBB to straight alpha, red low.
      const uint32_t P = Row[X], A = P >> 24;
      // A clear pixel stays 0, which also avoids a division by zero below.
      uint32_t Word = 0;
      if (A != 0) {
        // Undoes the multiplication by alpha, rounded: a channel of 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128.
        const auto Un = [A](uint32_t C) { return std::min<uint32_t>(255, (C * 255 + A / 2) / A); };
        Word = A << 24 | Un(P & 0xFF) << 16 | Un((P >> 8) & 0xFF) << 8 | Un((P >> 16) & 0xFF);
      }
      Pixels[size_t(Y) * size_t(Side) + size_t(X)] = Word;
    }
  }
}
