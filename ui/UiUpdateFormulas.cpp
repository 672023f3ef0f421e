/*
 * Runs the download as a worker thread: it fetches a small text index, picks one address from it
 * by mode and streams what is there into a local file. Settings go in before Start; from then on
 * the owner polls status, progress and error text, which both sides touch under the thread's own
 * lock.
 */
#include "ui/UiUpdateFormulas.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "general/GenUtils.h"
#include "general/OrvaneShellApi.h"
#include "platform/rtl/StrUtils.h"
#include "ui/UiProgram.h"
#include "ui/UiUpdateFormulasHttp.h"

bool IsPlainFormulaFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return std::none_of(Name.begin(), Name.end(), [](char C) {
    // A plain char may be signed, so without the cast a UTF-8 byte such as 0xC3 would read as -61
    // and be refused as a control character.
    const auto U = static_cast<unsigned char>(C);
    return C == '/' || C == '\\' || U < 0x20 || U == 0x7F;
  });
}

std::string ParseFormulaIndex(const std::string& Index, TDownloadFormulasMode Mode, const std::string& SingleFile) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start <= Index.size()) {
    size_t End = Index.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = Index.size();
    std::string Line = Trim(std::string_view(Index).substr(Start, End - Start));
    if (!Line.empty()) Lines.push_back(std::move(Line));
    Start = End + 1;
  }
  if (Lines.size() < 4) throw EDownloadFormulasError(SFormulaDatabaseURLNotFound);
  // The mode's number is the line's index, so dmWeekly (2) takes the third line; the count check
  // above keeps all four modes in range.
  std::string Address = Lines[static_cast<size_t>(Mode)];
  if (Mode == dmSingleFile) {
    const std::string Name = TIdHTTP::Escape(SingleFile);
    for (size_t At = 0; (At = Address.find('%', At)) != std::string::npos;) {
      if (At + 1 < Address.size() && (Address[At + 1] == 's' || Address[At + 1] == 'S')) {
        Address.replace(At, 2, Name);
        // Moves past the inserted name so that its own escapes are not searched: "A B" goes in as
        // "A%20B" and the scan resumes 5 characters on.
        At += Name.size();
      } else {
        ++At;
      }
    }
  }
  if (!SameText(std::string_view(Address).substr(0, 8), "https://"))
    throw EDownloadFormulasError(SFormulaDatabaseURLNotFound);
  return Address;
}

// ---------------------------------------------------------------- the thread

std::atomic<int32_t> TDownloadFormulasThread::FLiveCount{0};

TDownloadFormulasThread::TDownloadFormulasThread(const std::string& ServerAddress) : TGeneralLockedThread(true) {
  SetFreeOnTerminate(true);
  FIndexURL = ServerAddress + Format("formuladb-v%d.txt", {GetProgramInformation()->GetVersion().GetMajor()});
  // Counted last: if building the address throws, no destructor runs to take the count back.
  ++FLiveCount;
}

TDownloadFormulasThread::~TDownloadFormulasThread() { --FLiveCount; }

void TDownloadFormulasThread::Start() {
  {
    std::lock_guard Guard(*this);
    FStartTick = timeGetTime();
    FStarted = true;
  }
  Resume();
}

uint32_t TDownloadFormulasThread::GetElapsed() {
  std::lock_guard Guard(*this);
  return FStarted ? TickCountSince(FStartTick) : 0;
}

double TDownloadFormulasThread::GetProgress() {
  std::lock_guard Guard(*this);
  return FProgress;
}

TDownloadFormulasStatus TDownloadFormulasThread::GetStatus() {
  std::lock_guard Guard(*this);
  return FDownloadStatus;
}

std::string TDownloadFormulasThread::GetErrorText() {
  std::lock_guard Guard(*this);
  return FErrorText;
}

void TDownloadFormulasThread::SetStatus(TDownloadFormulasStatus Status, const std::string& ErrorText) {
  std::lock_guard Guard(*this);
  FDownloadStatus = Status;
  FErrorText = ErrorText;
}

// Once the outcome is set the thread idles until Terminate, because it frees itself on ending and
// the owner may still be calling its accessors.
void TDownloadFormulasThread::Execute() {
  // The address (or file) in use names where a failure happened.
  std::string Address = FIndexURL;
  if (FMode == dmSingleFile && !IsPlainFormulaFileName(FSingleFile)) {
    SetStatus(dsFileNotFound, "");
  } else {
    try {
      Download(Address);
    } catch (const EIdHTTPProtocolException& E) {
      // Integer division groups the codes, 302 / 100 being 3. A 3xx that arrives here is one
      // libcurl did not follow.
      if (FMode == dmSingleFile && E.GetErrorCode() / 100 == 3)
        SetStatus(dsFileNotFound, "");
      else
        SetStatus(dsError, E.GetMessage() + "\r" + Address);
    } catch (const std::exception& E) {
      SetStatus(dsError, std::string(E.what()) + "\r" + Address);
    }
  }
  while (!GetTerminated()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

void TDownloadFormulasThread::Download(std::string& Address) {
  TIdHTTP Http;
  Http.SetUserAgent("Mozilla/5.0");
  Http.SetCertificateFile(FCertificateFile);
  // The index transfer is not counted: only the package's total is kept.
  Http.OnWorkBegin = [this](int64_t Total) {
    std::lock_guard Guard(*this);
    // The status turns to dsDownloading between the two requests, so this test tells them apart.
    if (FDownloadStatus == dsDownloading) FExpectedSize = Total;
  };
  Http.OnWork = [this](int64_t Done) {
    if (GetTerminated()) Abort();
    std::lock_guard Guard(*this);
    // Without an announced total the progress stays 0; 50 of 200 bytes give 0.25.
    if (FExpectedSize > 0) FProgress = std::min(1.0, static_cast<double>(Done) / static_cast<double>(FExpectedSize));
  };

  const std::string Package = ParseFormulaIndex(Http.Get(FIndexURL, MaxIndexSize), FMode, FSingleFile);
  SetStatus(dsDownloading, "");
  // Address names the file just while it is being created, so a failure there reports the path and
  // a failed transfer reports the URL.
  Address = FTargetFile;
  TFileStream Target(FTargetFile, fmCreate);
  Address = Package;
  Http.Get(Package, Target);
  SetStatus(dsSuccess, "");
}
