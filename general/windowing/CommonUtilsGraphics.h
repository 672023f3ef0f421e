#pragma once
// Picture resources, the shared font and the canvas scale test of the
// program's small helpers, over the class library's graphics.

#include <cstdint>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

// ResultName = Name + "_2x" and Scale = 2 when the resource module has a
// bitmap or raw-data resource of that name; else Name and 1.
void FindRetinaResource(const std::string& Name, std::string& ResultName, int32_t& Scale);
std::string FindRetinaResource(const std::string& Name);
// A bitmap resource Name of Instance (nullptr: the resource module) into
// Graphic when Graphic is a bitmap and the resource exists; otherwise Graphic
// reads the raw-data resource Name (EResNotFound when there is none).
void LoadGraphicFromResource(TGraphic& Graphic, TResourceModule Instance, const std::string& Name);
// A THalftoneJPEGImage read from the raw-data resource Name of the resource
// module, with display scale Scale, assigned to Picture. A missing resource
// raises EResNotFound (the picture keeps its graphic).
void LoadHalftoneJPEGResource(TPicture& Picture, const std::string& Name, float Scale);
// When the resource Name has a "_2x" variant, that variant at scale 2
// (LoadHalftoneJPEGResource); otherwise the picture stays as it is.
void LoadRetinaPicture(TPicture& Picture, const std::string& Name);
// The program's shared font (main thread); SetSharedFont copies Font's
// attributes into it.
TFont& GetSharedFont();
void SetSharedFont(const TFont& Font);
// The canvas's backing scale factor is exactly 2.
inline bool IsDoubleScaleCanvas(const TCanvas& Canvas) { return Canvas.GetBackingScaleFactor() == 2; }
