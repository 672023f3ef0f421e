#pragma once
// The online formula update: a worker thread that fetches the index of the
// formula-database server and then the package (or the one formula file)
// it names into a local file, and the installer that puts the files of a
// package, or a single downloaded file, into the user's formula folders.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "general/CommonClassesFiles.h"
#include "general/GenClassesThreads.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "ui/GenZip.h"

// The formula-database server. Only HTTPS is spoken with it: what it sends
// is formula code the program compiles and runs.
inline constexpr const char* FormulaServerAddress = "https://formulas.korvexalinth.org/";

enum TDownloadFormulasMode : uint8_t { dmFull, dmMonthly, dmWeekly, dmSingleFile };
enum TDownloadFormulasStatus : uint8_t { dsConnecting, dsDownloading, dsSuccess, dsFileNotFound, dsError };

KX_DECLARE_EXCEPTION(EDownloadFormulasError, Exception);

inline constexpr const char* SFormulaDatabaseURLNotFound = "Formula database URL not found";

// A name that stays inside the folder it is put in: not empty, not "." or
// "..", without "/" or "\" and without control characters (NUL included).
bool IsPlainFormulaFileName(const std::string& Name);

// The package address of Mode from the index text: lines split at CR, LF or
// CR LF, trimmed, empty ones dropped; the mode's line (1 to 4) is taken and
// in single-file mode every "%s" (without case) becomes the percent-encoded
// SingleFile. Fewer than four lines, or a chosen line that is not an
// "https://" address, raise EDownloadFormulasError "Formula database URL not
// found".
std::string ParseFormulaIndex(const std::string& Index, TDownloadFormulasMode Mode, const std::string& SingleFile);

// Made suspended and freeing itself. The owner sets the target file, the
// mode and the single file, calls Start, reads the status through the locked
// accessors, calls Terminate once it has the outcome (or when it closes) and
// then forgets the thread: it ends and frees itself within 250 ms, or, in a
// transfer, at the transfer's next progress report.
class TDownloadFormulasThread : public TGeneralLockedThread {
public:
  // The index is ServerAddress followed by "formuladb-v<major>.txt".
  explicit TDownloadFormulasThread(const std::string& ServerAddress = FormulaServerAddress);
  ~TDownloadFormulasThread() override;

  // Notes the start tick and lets the thread run.
  void Start();

  // Milliseconds since Start, 0 before it.
  uint32_t GetElapsed();
  double GetProgress();
  TDownloadFormulasStatus GetStatus();
  std::string GetErrorText();

  // Set before Start.
  void SetTargetFile(const std::string& Value) { FTargetFile = Value; }
  void SetMode(TDownloadFormulasMode Value) { FMode = Value; }
  void SetSingleFile(const std::string& Value) { FSingleFile = Value; }
  // Trust anchors (a PEM file) in place of the system's; empty for the
  // system's.
  void SetCertificateFile(const std::string& Value) { FCertificateFile = Value; }
  const std::string& GetIndexURL() const { return FIndexURL; }

  // Download threads not yet freed, in the whole process: the program's end
  // waits for them.
  static int32_t GetLiveCount() { return FLiveCount.load(); }

  // The index text is small; a larger reply is no index.
  static constexpr int64_t MaxIndexSize = 1 << 20;

protected:
  void Execute() override;

private:
  void Download(std::string& Address);
  void SetStatus(TDownloadFormulasStatus Status, const std::string& ErrorText);

  std::string FTargetFile;
  std::string FIndexURL;
  TDownloadFormulasMode FMode = dmFull;
  double FProgress = 0;
  std::string FSingleFile;
  std::string FCertificateFile;
  int64_t FExpectedSize = 0;
  uint32_t FStartTick = 0;
  bool FStarted = false;
  TDownloadFormulasStatus FDownloadStatus = dsConnecting;
  std::string FErrorText;

  static std::atomic<int32_t> FLiveCount;
};

class TFormulaInstaller : public TObject {
public:
  // Answers of AskReplace for every newer local file.
  enum : uint8_t { AnswerAsk = 0, AnswerReplaceAll = 1, AnswerSkipAll = 2 };

  // Scans the formula folder tree (the folder settings of the configuration
  // manager).
  TFormulaInstaller();
  ~TFormulaInstaller() override;

  // Installs every file of the archive and reports the counts; file and
  // archive errors pass, with what was installed before them kept.
  void InstallPackage(const std::string& ZipFileName);
  // Copies DownloadedFile into place under FileName; a name that is not
  // plain raises EDownloadFormulasError.
  void InstallSingle(const std::string& DownloadedFile, const std::string& FileName);

  int32_t GetAdded() const { return FAdded; }
  int32_t GetReplaced() const { return FReplaced; }
  int32_t GetSkipped() const { return FSkipped; }
  const TStringList& GetNotUpdated() const { return FNotUpdated; }
  const std::string& GetLogName() const { return FLogName; }

private:
  void ScanFolder(const std::string& Folder, bool InPublic);
  void InstallEntry(const TZipEntry& Entry);
  bool AskReplace(const TZipEntry& Entry, const std::string& Target, TDateTime LocalTime);

  uint8_t FAnswer = AnswerAsk;
  int32_t FAdded = 0;
  int32_t FReplaced = 0;
  int32_t FSkipped = 0;
  TStringList FNotUpdated;
  std::unique_ptr<TLogFile> FLog;
  std::string FLogName;
  TStringList FOtherFiles;
  TStringList FPublicNames;
  TStringList FPublicFolders;
};
