/*
 * Finds free component names and loads binary property data into objects. SetBinaryProperty walks
 * a dotted path to the object that holds the property and has it define its properties to a
 * TBinaryFiler, which answers one name by handing the data to the object's reader as a stream.
 */
#include "port/OrvaneUtils.h"

#include <unordered_map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

std::string UniqueComponentName(const TComponent* Component, const std::string& Name) {
  const TComponent* const Owner = Component != nullptr ? Component->GetOwner() : nullptr;
  auto Taken = [&](const std::string& Candidate) {
    const TComponent* Found = Owner != nullptr ? Owner->FindComponent(Candidate) : FindGlobalComponent(Candidate);
    return Found != nullptr && Found != Component;
  };
  if (!Taken(Name)) return Name;
  for (int32_t I = 1;; ++I) {
    std::string Candidate = Format("%s_%d", {Name, I});
    if (!Taken(Candidate)) return Candidate;
  }
}

void TBinaryFiler::DefineProperty(const std::string&, const TReaderProc&, const TWriterProc&, bool) {}

void TBinaryFiler::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&,
                                        bool) {
  if (!SameText(Name, FPropName) || !ReadData) return;
  TMemoryStream Stream;
  Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
  // Writing left the position at the end; the reader has to start at byte 0.
  Stream.SetPosition(0);
  ReadData(Stream);
}

void SetBinaryProperty(TPersistent* Instance, const std::string& Path, const std::string& Data) {
  if (Instance == nullptr) throw EReadError("Invalid property path");
  TPersistent* Current = Instance;
  size_t Start = 0;
  // For "Picture.Data" the loop steps into Picture and leaves Start at 8, so "Data" names the
  // binary property; "Bitmap" has no dot and is sought on Instance itself.
  for (size_t Dot = Path.find('.'); Dot != std::string::npos; Dot = Path.find('.', Start)) {
    const std::string Segment = Path.substr(Start, Dot - Start);
    Start = Dot + 1;
    const TPropInfo* Info = GetPropInfo(*Current, Segment);
    if (Info == nullptr) throw EReadError(Format("Unknown property: \"%s\"", {Segment}));
    TPersistent* Next = nullptr;
    if (Info->GetKind() == tkClass) {
      const TPropertyValue Value = Info->GetValue(*Current);
      // A null object stays null through the cast and is refused below.
      if (const auto* Object = std::get_if<TObject*>(&Value)) Next = dynamic_cast<TPersistent*>(*Object);
    }
    if (Next == nullptr) throw EReadError("Invalid property path");
    Current = Next;
  }
  TBinaryFiler Filer(Data, Path.substr(Start));
  Current->DefineProperties(Filer);
}
