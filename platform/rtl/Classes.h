#pragma once
// Streams of the run-time layer: the abstract stream, a growable memory
// stream and a file stream over a POSIX descriptor.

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
