#pragma once
// The HTTP client of the online formula update, over libcurl: a GET into a
// string or a stream with a user agent, redirects followed, transfer
// progress with the announced total and cancellation from the progress
// event. Only HTTPS is spoken, with the peer's certificate and host name
// verified, on the first request and on every redirect.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

KX_DECLARE_EXCEPTION(EIdHTTPError, Exception);

// The final status of a transfer was not 2xx. Its message is the response's
// status line ("HTTP/1.1 404 Not Found").
class EIdHTTPProtocolException : public EIdHTTPError {
public:
  EIdHTTPProtocolException(const std::string& Message, int32_t ErrorCode)
      : EIdHTTPError(Message), FErrorCode(ErrorCode) {}
  int32_t GetErrorCode() const { return FErrorCode; }

private:
  int32_t FErrorCode;
};

class TIdHTTP : public TObject {
public:
  static constexpr long MaxRedirects = 5;

  TIdHTTP();
  ~TIdHTTP() override;
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  void SetUserAgent(const std::string& Value) { FUserAgent = Value; }
  // Trust anchors in place of the system's (a PEM file); empty for the
  // system's. Verification itself is never switched off.
  void SetCertificateFile(const std::string& Value) { FCertificateFile = Value; }
  // Percent-encodes every byte but the unreserved ones.
  static std::string Escape(const std::string& Text);

  // The body of URL, at most MaxSize bytes (more is an error).
  std::string Get(const std::string& URL, int64_t MaxSize);
  // Writes the body of URL into Body as it arrives.
  void Get(const std::string& URL, TStream& Body);

  // Called once as the body of the final response begins, with the total it
  // announced (0 when it announced none, as a chunked reply does).
  std::function<void(int64_t Total)> OnWorkBegin;
  // Called as bytes arrive and periodically while the transfer waits, with
  // the bytes of the body so far. An exception it raises (EAbort to
  // cancel) ends the transfer and passes to the caller of Get.
  std::function<void(int64_t Done)> OnWork;

private:
  struct TTransfer;
  void Perform(const std::string& URL, TTransfer& Transfer);

  std::string FUserAgent;
  std::string FCertificateFile;
};
