// The mapping's transformation slots: the list, the selection, their
// sections and their per-pixel application.
#include "fractal/FracMapping.h"

int32_t TMapping::GetTransformCount() const { return 0; }

void TMapping::ReadTransformSections(TParReader& Reader, bool Bare, int32_t Count, uint32_t) {
  if (!Bare && Count != 0) Reader.RaiseInvalid();
}

void TMapping::WriteTransformSections(TParWriter&, TMappingSaveOptions) {}

void TMapping::AssignTransformConstants() {}

void TMapping::AssignTransformConfiguration() {}

int32_t TMapping::MapPixel(TCommonFractalVars* Context) {
  FMapper->Map(Context);
  return 0;
}
