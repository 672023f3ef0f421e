#pragma once
// The program's own drawings of commands that no icon of the desktop's theme
// means, in one style beside the theme's symbolic icons: lines 1.5 units wide
// and flat shapes in the control's text colour on a 16-unit square, with
// few accents (a colour ramp for gradients, green and red badges for adding
// and removing).
//
// A figure is text: steps separated by ';', each a letter and numbers:
//   S path   stroke the path       F path   fill the path
//   A path   fill it in the accent colour
//   C x y r  stroke a circle       D x y r  fill a disc
//   E x y r  fill a disc in the accent colour
//   O x y r from to   stroke an arc (degrees, clockwise from the x axis)
//   R x y w h  stroke a rectangle  B x y w h  fill a rectangle
//   G x y w h  a rectangle of a colour ramp (red, yellow, green, blue)
//   K x y w h  a checkerboard of 2-unit squares
//   + - x >    a badge in the lower right corner (add, remove, delete,
//              start): the figure under it is cleared first
// A path is absolute SVG path data of M, L, H, V, C and Z. Coordinates are
// units of the 16-unit square, y down.

#include <cstdint>
#include <string>

// Draws Figure into Pixels (Side x Side words, rows top down, red in bits
// 0-7, straight alpha in bits 24-31; Side = 16 units times any scale),
// overwriting them, with Foreground (a colour value, red in the low byte)
// as the text colour. std::invalid_argument for a step it cannot read.
void DrawPictureFigure(const std::string& Figure, int32_t Side, int32_t Foreground, uint32_t* Pixels);
