#pragma once
// Streams of the run-time layer: the abstract stream, a growable memory
// stream, a file stream over a POSIX descriptor and a read-only stream over a
// named resource; the run-time layer's hooks that higher layers install (the
// resource manager, the application's exception handling).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EStreamError, Exception);
KX_DECLARE_EXCEPTION(EReadError, EStreamError);
KX_DECLARE_EXCEPTION(EWriteError, EStreamError);
KX_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
KX_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
KX_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
// A named resource that the module does not have: "Resource %s not found".
KX_DECLARE_EXCEPTION(EResNotFound, Exception);

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  // Reads up to Count bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; returns the number written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  virtual int64_t GetSize();
  virtual void SetSize(int64_t NewSize);
  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }

  // Exactly Count bytes or EReadError "Stream read error".
  void ReadBuffer(void* Buffer, int64_t Count);
  // Exactly Count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source (all of Source from its start when Count is 0).
  int64_t CopyFrom(TStream& Source, int64_t Count);

  template <class T>
  T ReadValue() {
    T V{};
    ReadBuffer(&V, sizeof V);
    return V;
  }
  template <class T>
  void WriteValue(const T& V) {
    WriteBuffer(&V, sizeof V);
  }
};

// A stream in memory that grows as it is written.
class TMemoryStream : public TStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;

  void Clear();
  const uint8_t* GetMemory() const { return FData.data(); }
  uint8_t* GetMemory() { return FData.data(); }
  const std::vector<uint8_t>& GetBytes() const { return FData; }

  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Dest);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// Open modes of file streams: one access mode, or fmCreate.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
};

// A file on disk. Raises EFCreateError "Cannot create file \"%s\". %s" or
// EFOpenError "Cannot open file \"%s\". %s" with the system's reason.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

  const std::string& GetFileName() const { return FFileName; }
  int GetHandle() const { return FHandle; }

protected:
  // For descendants that open the descriptor themselves.
  TFileStream(const std::string& FileName, int Handle);

private:
  std::string FFileName;
  int FHandle = -1;
};

// The text of the last system error (errno).
std::string SysErrorMessage(int ErrorCode);

// --- Resources --------------------------------------------------------------
//
// The resource manager: the run-time layer's record of functions through which
// named resources are found and loaded. The run-time layer knows no modules
// or files; the layer that does (the general library's OrvaneSystem, where a
// resource is a file of the application bundle) installs its functions at
// start-up. Handles are opaque here: a module, a found resource and a loaded
// block, each as the installer defines them.

using TResourceModule = void*;
using TResourceHandle = const void*;
using TResourceData = void*;

struct TResourceManager {
  // The module a nil instance stands for (the resource module).
  TResourceModule (*GetModuleHandle)();
  // Sets that module.
  void (*SetModuleHandle)(TResourceModule Module);
  // Enumeration of types, names and languages: false when nothing is enumerable.
  bool (*EnumResourceTypes)(TResourceModule Module);
  bool (*EnumResourceNames)(TResourceModule Module, int32_t Type);
  bool (*EnumResourceLanguages)(TResourceModule Module, int32_t Type, const std::string& Name);
  // Nil when the module has no such resource.
  TResourceHandle (*FindResource)(TResourceModule Module, const std::string& Name, int32_t Type);
  TResourceHandle (*FindResourceEx)(TResourceModule Module, int32_t Type, const std::string& Name, uint16_t Language);
  // The whole resource in a block that FreeResource gives back; may raise.
  TResourceData (*LoadResource)(TResourceModule Module, TResourceHandle Resource);
  int64_t (*SizeofResource)(TResourceModule Module, TResourceHandle Resource);
  const void* (*LockResource)(TResourceData Data);
  bool (*UnlockResource)(TResourceData Data);
  bool (*FreeResource)(TResourceData Data);
};

// Installs Manager (kept, not copied; nullptr removes it) and answers the one
// installed before, so a test puts it back.
const TResourceManager* SetResourceManager(const TResourceManager* Manager);
const TResourceManager* GetResourceManager();

// The resource types of the Windows numbering that the class library uses.
enum : int32_t { RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_RCDATA = 10 };

// A named resource of a module as a read-only stream over its loaded bytes.
// A nil Instance means the resource module (the manager's GetModuleHandle).
// EResNotFound "Resource %s not found" when the module has no such resource
// or no resource manager is installed; writing raises EStreamError.
class TResourceStream : public TStream {
public:
  TResourceStream(TResourceModule Instance, const std::string& ResName, int32_t ResType);
  ~TResourceStream() override;
  TResourceStream(const TResourceStream&) = delete;
  TResourceStream& operator=(const TResourceStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t GetSize() override { return FSize; }
  const void* GetMemory() const { return FMemory; }

private:
  const TResourceManager* FManager = nullptr;
  TResourceData FData = nullptr;
  const uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// --- The application's exception handling ----------------------------------
//
// Where an exception that escaped an event handler ends: the class library's
// application installs its handling (an error alert) when it is created;
// until then, and after nullptr is installed, the message goes to stderr as
// one line. EAbort is silent either way.

using TApplicationExceptionHook = void (*)(TObject* Sender, const Exception& E);
// Installs Hook and answers the one installed before.
TApplicationExceptionHook SetApplicationExceptionHook(TApplicationExceptionHook Hook);
// Called inside a catch block: hands the exception being handled to the hook.
// An exception that is not an Exception (a std::exception or anything else)
// is handed on as an Exception with its text.
void ApplicationHandleException(TObject* Sender);
