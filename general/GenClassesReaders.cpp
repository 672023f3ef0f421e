#include "general/GenClassesReaders.h"

TGenericImageReader::~TGenericImageReader() = default;

std::unique_ptr<TStream> OpenResourceStream(HMODULE Instance, const std::string& Name) {
  const HRSRC Resource = FindResource(Instance, Name, RT_RCDATA);
  if (Resource == nullptr) throw EResNotFound(Format("Resource %s not found", {Name}));
  // A found resource is the path of its file in the bundle.
  return std::make_unique<TFileStream>(CFStringToString(Resource), ShareDenyWriteMode(fmOpenRead));
}
