#pragma once
// The pictures that form definitions give their images as "Picture.Data"
// (the class name, then the graphic's own data), drawn by the program from a
// figure instead of being stored as bytes.

#include <cstdint>
#include <functional>
#include <string>

class TBitmap;

// A figure sampled at a point (U, V) of a 32-unit square, y down: 0 outside
// (transparent), else the number of its colour.
using TIconFigure = std::function<int(double U, double V)>;

// "TIcon" and an icon file of two images, 32 x 32 at 8 bits and 64 x 64 at
// 32 bits, each pixel sampled at its centre. Colors holds 0x00RRGGBB for the
// figure's parts 1 to 3 (entry 0, under the mask, is
// black by custom).
std::string IconPictureData(const TIconFigure& Figure, const uint32_t (&Colors)[4]);

// The warning sign of the program's dialogs: a triangle with a rim and an
// exclamation mark, as an icon of the parts 1 (triangle), 2 (rim) and 3
// (mark) in Colors.
int WarningSignPart(double U, double V);

// The information sign of the program's dialogs and tool windows: a
// light-blue speech balloon with a rim and a dark-blue lower-case "i", as
// the parts 1 (balloon), 2 (rim) and 3 (letter); InfoSignPictureData is its
// icon in the program's colours.
int InfoSignPart(double U, double V);
std::string InfoSignPictureData();

// "TBitmap" and a BMP file of Width x Height at 4 bits per pixel: Pixel gives
// each pixel's palette index (0 .. 15, x right, y down), Palette its colours
// as 0x00RRGGBB.
std::string BitmapPictureData(int32_t Width, int32_t Height, const std::function<int(int32_t X, int32_t Y)>& Pixel,
                              const uint32_t (&Palette)[16]);

// An image list's stream ("IL" header, then the pictures and their mask as
// bitmaps): Count images of Size x Size laid four to a row in Picture (32
// bits, transparent where alpha is 0), the list's Capacity and Growth.
// Without Masked the stream has no mask and the list keeps each pixel's
// alpha (antialiased edges), as it does for 32-bit pictures.
std::string ImageListStreamData(TBitmap& Picture, int32_t Count, int32_t Size, int32_t Capacity, int32_t Growth,
                                bool Masked = true);

// "TJPEGImage", the JPEG file's 32-bit byte count and the file: a baseline
// JPEG of Width x Height whose pixel (x right, y down) Pixel gives as
// 0x00RRGGBB.
std::string JPEGPictureData(int32_t Width, int32_t Height, const std::function<uint32_t(int32_t X, int32_t Y)>& Pixel);
