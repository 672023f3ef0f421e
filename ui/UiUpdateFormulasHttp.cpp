/*
 * Performs blocking GET requests over libcurl, each with its own handle and its own transfer
 * record. Both Get overloads fill in where the body goes and hand the record to Perform, which
 * sets the options and runs the transfer. While it runs, libcurl calls back into the record, which
 * stores the data and fires the owner's events on the calling thread. Perform then turns a stored
 * exception, a libcurl failure or a status outside 2xx into an exception, in that order.
 */
#include "ui/UiUpdateFormulasHttp.h"

#include <curl/curl.h>

#include <exception>

namespace {

// libcurl's global state is made once for the process, before any thread
// uses it.
void InitCurlOnce() {
  // A local static is initialised once even when threads race here. The result is kept, so after a
  // failure each later call throws as well.
  static const CURLcode Code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (Code != CURLE_OK) throw EIdHTTPError(curl_easy_strerror(Code));
}

struct TCurlFree {
  void operator()(CURL* Curl) const { curl_easy_cleanup(Curl); }
};

}  // namespace

// What one request hands between libcurl's callbacks and Perform. No
// exception crosses libcurl's frames: a callback keeps it here, answers
// libcurl with a failure, and Perform raises it again.
struct TIdHTTP::TTransfer {
  explicit TTransfer(TIdHTTP* AOwner) : Owner(AOwner) {}

  TIdHTTP* Owner;
  // Each Get overload sets either Text or Stream, and Write chooses by Text being null; MaxSize
  // limits Text alone.
  std::string* Text = nullptr;
  int64_t MaxSize = 0;
  TStream* Stream = nullptr;
  CURL* Curl = nullptr;
  bool Begun = false;
  int64_t Done = 0;
  std::string StatusLine;
  std::exception_ptr Error;

  void Begin() {
    if (Begun) return;
    Begun = true;
    curl_off_t Total = -1;
    curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Total);
    // libcurl reports an unknown length as -1, which is passed on as 0.
    if (Owner->OnWorkBegin) Owner->OnWorkBegin(Total > 0 ? Total : 0);
  }

  static size_t Write(char* Data, size_t, size_t Count, void* User) {
    auto* T = static_cast<TTransfer*>(User);
    try {
      // The body of an error reply (or of a redirect not followed) is no
      // content: it never reaches the caller's text or file.
      long Status = 0;
      curl_easy_getinfo(T->Curl, CURLINFO_RESPONSE_CODE, &Status);
      // Claiming the bytes as taken lets the transfer run to its end, so Perform can report the
      // status instead of a write error.
      if (Status / 100 != 2) return Count;
      T->Begin();
      if (T->Text != nullptr) {
        // Tested before appending, so Text never grows past the limit: with 1048576 allowed,
        // 1048570 held and 10 arriving, it throws.
        if (static_cast<int64_t>(T->Text->size() + Count) > T->MaxSize)
          throw EIdHTTPError(Format("The response exceeds %d bytes", {T->MaxSize}));
        T->Text->append(Data, Count);
      } else {
        T->Stream->WriteBuffer(Data, static_cast<int64_t>(Count));
      }
      T->Done += static_cast<int64_t>(Count);
      if (T->Owner->OnWork) T->Owner->OnWork(T->Done);
      return Count;
    } catch (...) {
      T->Error = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
  }

  static int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* T = static_cast<TTransfer*>(User);
    try {
      // libcurl also calls this while no data flows, which lets OnWork cancel a stalled or still
      // connecting transfer. It passes the record's own count, which leaves out the bodies of
      // redirects and errors.
      if (T->Owner->OnWork) T->Owner->OnWork(T->Done);
      return 0;
    } catch (...) {
      T->Error = std::current_exception();
      return 1;
    }
  }

  // Every response of a redirect chain passes here; the last status line wins.
  static size_t Header(char* Data, size_t, size_t Count, void* User) {
    auto* T = static_cast<TTransfer*>(User);
    std::string Line(Data, Count);
    if (Line.rfind("HTTP/", 0) == 0) T->StatusLine = Trim(Line);
    return Count;
  }
};

TIdHTTP::TIdHTTP() { InitCurlOnce(); }

TIdHTTP::~TIdHTTP() = default;

std::string TIdHTTP::Escape(const std::string& Text) {
  InitCurlOnce();
  // The length is passed along, so a NUL inside the text is encoded and does not end it. The
  // result belongs to libcurl and must go back through curl_free.
  char* Escaped = curl_easy_escape(nullptr, Text.data(), static_cast<int>(Text.size()));
  if (Escaped == nullptr) throw EOutOfMemory("Out of memory");
  std::string Result(Escaped);
  curl_free(Escaped);
  return Result;
}

std::string TIdHTTP::Get(const std::string& URL, int64_t MaxSize) {
  std::string Text;
  TTransfer Transfer(this);
  Transfer.Text = &Text;
  Transfer.MaxSize = MaxSize;
  Perform(URL, Transfer);
  return Text;
}

// Bytes written before a failure stay in Body; the caller has to discard them.
void TIdHTTP::Get(const std::string& URL, TStream& Body) {
  TTransfer Transfer(this);
  Transfer.Stream = &Body;
  Perform(URL, Transfer);
}

void TIdHTTP::Perform(const std::string& URL, TTransfer& Transfer) {
  std::unique_ptr<CURL, TCurlFree> Curl(curl_easy_init());
  if (!Curl) throw EIdHTTPError("Could not create an HTTP session");
  CURL* C = Curl.get();
  Transfer.Curl = C;
  char ErrorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(C, CURLOPT_URL, URL.c_str());
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorText);
  // Keeps libcurl from using signals for timeouts, which is not thread-safe; requests run on
  // worker threads.
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_USERAGENT, FUserAgent.c_str());
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, MaxRedirects);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!FCertificateFile.empty()) {
    curl_easy_setopt(C, CURLOPT_CAINFO, FCertificateFile.c_str());
    // Without this a built-in certificate directory could still be consulted beside the given
    // file.
    curl_easy_setopt(C, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &TTransfer::Write);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Transfer);
  curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &TTransfer::Header);
  curl_easy_setopt(C, CURLOPT_HEADERDATA, &Transfer);
  curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, &TTransfer::Progress);
  curl_easy_setopt(C, CURLOPT_XFERINFODATA, &Transfer);
  // Progress is not called at all unless this is switched off.
  curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);

  const CURLcode Code = curl_easy_perform(C);
  // Comes before the test of Code: a callback's failure shows there just as a general write or
  // abort error, which would hide the real cause.
  if (Transfer.Error) std::rethrow_exception(Transfer.Error);
  if (Code != CURLE_OK) throw EIdHTTPError(ErrorText[0] != '\0' ? ErrorText : curl_easy_strerror(Code));
  long Status = 0;
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  if (Status / 100 != 2)
    throw EIdHTTPProtocolException(Transfer.StatusLine.empty() ? Format("HTTP status %d", {Status})
                                                               : Transfer.StatusLine,
                                   static_cast<int32_t>(Status));
  // An empty body still begins and ends.
  Transfer.Begin();
}
