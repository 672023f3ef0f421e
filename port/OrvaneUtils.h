#pragma once
// The port's half of the framework binding: unique names for new windows and
// the binary property data (pictures, image lists) that form definitions
// carry. Strings, geometry, typed property access and the event dispatch
// through which the framework calls into the program are the class library's
// half of the protocol (platform/vcl/OrvaneUtils.h; the class library binds
// every control it attaches), included here.
//
// Main thread only: the framework raises events on the main thread, and all
// callers are window code.

#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "platform/rtl/Components.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/OrvaneUtils.h"

// Name itself when no component of that name lives where Component does (its
// owner's components, or without owner the global lookup), else the first
// free of Name + "_1", "_2", ... Component itself does not count.
std::string UniqueComponentName(const TComponent* Component, const std::string& Name);

// A filer that serves exactly one binary property: the one whose name equals
// its own without case reads Data from a memory stream. Ordinary properties
// and other binary properties are ignored.
class TBinaryFiler : public TFiler {
public:
  TBinaryFiler(std::string Data, std::string PropName) : FData(std::move(Data)), FPropName(std::move(PropName)) {}
  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;
  void FlushBuffer() override {}

private:
  std::string FData;
  std::string FPropName;
};

// Loads Data into the binary property at Path ("Picture.Data", "Bitmap") of
// Instance. Each segment but the last is a published property of the current
// object (found without case; else EReadError "Unknown property: \"X\"")
// whose value must be a TPersistent (else EReadError "Invalid property
// path", also for a nil value); the last names the binary property, which the
// object defines to a TBinaryFiler. An object that defines no binary property
// of that name is left alone. The readers' errors propagate.
void SetBinaryProperty(TPersistent* Instance, const std::string& Path, const std::string& Data);
