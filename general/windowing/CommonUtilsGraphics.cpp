/*
 * Looks up picture resources by name, preferring a double-resolution variant, and reads them into
 * graphics and pictures. A lookup yields the name to load and its scale, and LoadRetinaPicture
 * loads only when that scale is 2. Existence is asked of the resource manager; the bytes come
 * through resource streams.
 */
#include "general/windowing/CommonUtilsGraphics.h"

#include "general/windowing/CommonClassesGraphics.h"
#include "general/OrvaneSystem.h"

namespace {

bool UtilsGraphicsHasResource(TResourceModule Instance, const std::string& Name, int32_t Type) {
  const TResourceManager* Manager = GetResourceManager();
  // Without a resource manager each name counts as absent, so a lookup falls back to the plain
  // name at scale 1.
  if (Manager == nullptr) return false;
  if (Instance == nullptr) Instance = Manager->GetModuleHandle();
  return Manager->FindResource(Instance, Name, Type) != nullptr;
}

}  // namespace

void FindRetinaResource(const std::string& Name, std::string& ResultName, int32_t& Scale) {
  const std::string Retina = Name + "_2x";
  if (UtilsGraphicsHasResource(nullptr, Retina, RT_BITMAP) || UtilsGraphicsHasResource(nullptr, Retina, RT_RCDATA)) {
    ResultName = Retina;
    Scale = 2;
  } else {
    ResultName = Name;
    Scale = 1;
  }
}

std::string FindRetinaResource(const std::string& Name) {
  std::string Result;
  int32_t Scale = 1;
  FindRetinaResource(Name, Result, Scale);
  return Result;
}

void LoadGraphicFromResource(TGraphic& Graphic, TResourceModule Instance, const std::string& Name) {
  if (dynamic_cast<TBitmap*>(&Graphic) && UtilsGraphicsHasResource(Instance, Name, RT_BITMAP)) {
    TResourceStream Stream(Instance, Name, RT_BITMAP);
    Graphic.LoadFromStream(Stream);
    return;
  }
  // Also reached by a bitmap whose name has no RT_BITMAP resource.
  TResourceStream Stream(Instance, Name, RT_RCDATA);
  Graphic.LoadFromStream(Stream);
}

void LoadHalftoneJPEGResource(TPicture& Picture, const std::string& Name, float Scale) {
  THalftoneJPEGImage Image;
  {
    TResourceStream Stream(nullptr, Name, RT_RCDATA);
    Image.LoadFromStream(Stream);
  }
  // Replaces the scale 2 that the constructor set.
  Image.SetDisplayScale(Scale);
  // The picture takes a copy that shares the image's data.
  auto Copy = std::make_unique<THalftoneJPEGImage>();
  Copy->Assign(&Image);
  Picture.SetGraphic(std::move(Copy));
}

void LoadRetinaPicture(TPicture& Picture, const std::string& Name) {
  std::string ResultName;
  int32_t Scale = 1;
  FindRetinaResource(Name, ResultName, Scale);
  // ResultName already carries the suffix here: "Logo" arrives as "Logo_2x".
  if (Scale == 2) LoadHalftoneJPEGResource(Picture, ResultName, 2.0f);
}

TFont& GetSharedFont() { return GetModuleObject<TFont>(); }

void SetSharedFont(const TFont& Font) { GetSharedFont().Assign(Font); }
