#pragma once
// Orvanekit: pictures of the desktop's icon theme by their freedesktop names
// (GTK's default icon theme: the user's theme, then hicolor and Adwaita).

#include <cstdint>

extern "C" {

// Draws the theme's picture of Name (a freedesktop icon name such as
// "edit-copy-symbolic") at Size x Size application pixels and backing Scale
// into Pixels: (Size * Scale)^2 words, rows top down, red in bits 0-7 and
// straight (not premultiplied) alpha in bits 24-31. A symbolic icon is drawn
// in Foreground (a colour value: red in the low byte). False, with Pixels
// untouched, when there is no display, the theme has no such name or its
// picture cannot be decoded. Each name, size, scale and colour is decoded
// once and kept for the process's life. Main thread.
bool OVIconThemeDraw(const char* Name, int32_t Size, int32_t Scale, int32_t Foreground, uint32_t* Pixels);
}
