#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/SettingsTestSupport.h"
#include "ui/UiUpdateFormulas.h"

namespace {

const std::string HttpsData = std::string(KX_TEST_DATA_DIR) + "/ui/https/";

// An HTTPS server on 127.0.0.1 with the test CA's certificate, one
// connection at a time. A handler writes the whole reply; paths without one
// answer 404.
class THttpsServer {
public:
  using THandler = std::function<void(SSL* Ssl)>;

  THttpsServer() {
    FContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(FContext, (HttpsData + "server.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(FContext, (HttpsData + "server.key").c_str(), SSL_FILETYPE_PEM);
    FListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    listen(FListener, 8);
    socklen_t Length = sizeof Address;
    getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length);
    Port = ntohs(Address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~THttpsServer() {
    Stopping = true;
    FThread.join();
    close(FListener);
    SSL_CTX_free(FContext);
  }

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(Port) + "/"; }
  void On(const std::string& PathPrefix, THandler Handler) {
    std::lock_guard Guard(FLock);
    FHandlers[PathPrefix] = std::move(Handler);
  }
  static void Send(SSL* Ssl, const std::string& Bytes) { SSL_write(Ssl, Bytes.data(), static_cast<int>(Bytes.size())); }
  static THandler Reply(const std::string& Status, const std::string& Body) {
    return [=](SSL* Ssl) {
      Send(Ssl, "HTTP/1.1 " + Status + "\r\nContent-Length: " + std::to_string(Body.size()) +
                    "\r\nConnection: close\r\n\r\n" + Body);
    };
  }

  // Ends the connection with a reset instead of TLS's close and TCP's FIN,
  // as a dropped connection does.
  static void Reset(SSL* Ssl) {
    const linger Abortive{1, 0};
    setsockopt(SSL_get_fd(Ssl), SOL_SOCKET, SO_LINGER, &Abortive, sizeof Abortive);
    SSL_set_quiet_shutdown(Ssl, 1);
  }

  int Port = 0;
  std::atomic<bool> Stopping{false};
  std::atomic<int> Requests{0};

private:
  void Serve() {
    while (!Stopping) {
      pollfd P{FListener, POLLIN, 0};
      if (poll(&P, 1, 50) <= 0) continue;
      const int Client = accept(FListener, nullptr, nullptr);
      if (Client < 0) continue;
      SSL* Ssl = SSL_new(FContext);
      SSL_set_fd(Ssl, Client);
      if (SSL_accept(Ssl) == 1) {
        std::string Request;
        char Buffer[4096];
        while (Request.find("\r\n\r\n") == std::string::npos) {
          const int Got = SSL_read(Ssl, Buffer, sizeof Buffer);
          if (Got <= 0) break;
          Request.append(Buffer, static_cast<size_t>(Got));
        }
        ++Requests;
        const size_t Start = Request.find(' ') + 1;
        const std::string Path = Request.substr(Start, Request.find(' ', Start) - Start);
        THandler Handler = Reply("404 Not Found", "no such page");
        {
          std::lock_guard Guard(FLock);
          for (const auto& [Prefix, H] : FHandlers)
            if (Path.rfind(Prefix, 0) == 0) Handler = H;
        }
        Handler(Ssl);
        SSL_shutdown(Ssl);
      }
      SSL_free(Ssl);
      close(Client);
    }
  }

  SSL_CTX* FContext;
  int FListener;
  std::thread FThread;
  std::mutex FLock;
  std::map<std::string, THandler> FHandlers;
};

std::string ReadDownload(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

template <class F>
bool WaitForDownload(F Done) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class DownloadFormulasThread : public ::testing::Test {
protected:
  ~DownloadFormulasThread() override {
    // The threads free themselves; none may outlive the server.
    EXPECT_TRUE(WaitForDownload([] { return TDownloadFormulasThread::GetLiveCount() == 0; }));
  }

  struct TOutcome {
    TDownloadFormulasStatus Status;
    std::string ErrorText;
    double Progress;
  };

  TOutcome Run(TDownloadFormulasMode Mode, const std::string& SingleFile = "") {
    auto* Thread = new TDownloadFormulasThread(Server.Url());
    Thread->AfterConstruction();
    Thread->SetMode(Mode);
    Thread->SetSingleFile(SingleFile);
    Thread->SetTargetFile(Target);
    Thread->SetCertificateFile(HttpsData + "ca.pem");
    IndexUrl = Thread->GetIndexURL();
    Thread->Start();
    EXPECT_TRUE(WaitForDownload([&] { return Thread->GetStatus() > dsDownloading; }));
    TOutcome Outcome{Thread->GetStatus(), Thread->GetErrorText(), Thread->GetProgress()};
    Thread->Terminate();
    return Outcome;
  }

  void Index(const std::string& Text) { Server.On("/formuladb-v", THttpsServer::Reply("200 OK", Text)); }

  TTempConfigHome Home;
  THttpsServer Server;
  std::string Target = Home.Folder + "/Kxdb.tmp";
  std::string IndexUrl;
};

TEST_F(DownloadFormulasThread, FetchesThePackageTheIndexNames) {
  const std::string Package(300000, 'p');
  Index("\r\n  " + Server.Url() + "full.zip\r\n\r\n\t" + Server.Url() + "month.zip\n" + Server.Url() +
        "week.zip\n" + Server.Url() + "single/%S\n");
  Server.On("/month.zip", THttpsServer::Reply("200 OK", Package));
  const TOutcome Outcome = Run(dmMonthly);
  EXPECT_EQ(Outcome.Status, dsSuccess) << Outcome.ErrorText;
  EXPECT_EQ(Outcome.ErrorText, "");
  EXPECT_DOUBLE_EQ(Outcome.Progress, 1.0);
  EXPECT_EQ(ReadDownload(Target), Package);
  EXPECT_EQ(IndexUrl.substr(0, Server.Url().size() + 11), Server.Url() + "formuladb-v");
}

TEST_F(DownloadFormulasThread, ReportsFailuresWithTheAddressInUse) {
  const std::string Lines = Server.Url() + "full.zip\n" + Server.Url() + "m\n" + Server.Url() + "w\n";
  const struct {
    const char* Name;
    std::string Index;
    std::string Error;
  } Cases[] = {
      {"three lines", Lines, "Formula database URL not found\r"},
      {"http line", "http://127.0.0.1/full.zip\nhttps://a\nhttps://b\nhttps://c\n",
       "Formula database URL not found\r"},
      {"404", Lines + "https://s/%s\n", "HTTP/1.1 404 Not Found\r" + Server.Url() + "full.zip"},
  };
  for (const auto& Case : Cases) {
    Index(Case.Index);
    const TOutcome Outcome = Run(dmFull);
    EXPECT_EQ(Outcome.Status, dsError) << Case.Name;
    const std::string Expected = Case.Error.back() == '\r' ? Case.Error + IndexUrl : Case.Error;
    EXPECT_EQ(Outcome.ErrorText, Expected) << Case.Name;
  }
}

TEST_F(DownloadFormulasThread, PackageRepliesBeyondAPlainBody) {
  Index(Server.Url() + "full.zip\n" + Server.Url() + "m\n" + Server.Url() + "w\n" + Server.Url() + "s\n");
  const std::string Url = Server.Url();
  const struct {
    const char* Name;
    THttpsServer::THandler Package;
    TDownloadFormulasStatus Status;
    double Progress;
    // A word of libcurl's message, which comes before "\r" and the package's
    // address; empty where libcurl words it by where it noticed the fault.
    std::string Error;
  } Cases[] = {
      // A reply without a total: the download succeeds, its progress stays 0.
      {"chunked",
       [](SSL* Ssl) {
         THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                 "5\r\nfirst\r\n6\r\nsecond\r\n0\r\n\r\n");
       },
       dsSuccess, 0.0, ""},
      {"redirect loop",
       [Url](SSL* Ssl) {
         THttpsServer::Send(Ssl, "HTTP/1.1 302 Found\r\nLocation: " + Url +
                                     "full.zip\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       },
       dsError, 0.0, "redirects"},
      // Half of the announced body, all of it written, then the reset.
      {"reset mid-body",
       [this](SSL* Ssl) {
         THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'x'));
         WaitForDownload([this] {
           std::error_code Error;
           const auto Size = std::filesystem::file_size(Target, Error);
           return !Error && Size == 50000;
         });
         THttpsServer::Reset(Ssl);
       },
       dsError, 0.5, ""},
  };
  for (const auto& Case : Cases) {
    Server.On("/full.zip", Case.Package);
    const TOutcome Outcome = Run(dmFull);
    EXPECT_EQ(Outcome.Status, Case.Status) << Case.Name << ": " << Outcome.ErrorText;
    EXPECT_EQ(Outcome.Progress, Case.Progress) << Case.Name;
    if (Case.Status == dsSuccess) {
      EXPECT_EQ(Outcome.ErrorText, "") << Case.Name;
      EXPECT_EQ(ReadDownload(Target), "firstsecond") << Case.Name;
    } else {
      const std::string Tail = "\r" + Url + "full.zip";
      ASSERT_GT(Outcome.ErrorText.size(), Tail.size()) << Case.Name;
      EXPECT_EQ(Outcome.ErrorText.substr(Outcome.ErrorText.size() - Tail.size()), Tail) << Case.Name;
      EXPECT_NE(Outcome.ErrorText.find(Case.Error), std::string::npos) << Case.Name << ": " << Outcome.ErrorText;
    }
  }
  // The reset left half of the package behind; the next download replaces
  // all of it, even with less.
  ASSERT_EQ(ReadDownload(Target), std::string(50000, 'x'));
  Server.On("/full.zip", THttpsServer::Reply("200 OK", "PK short"));
  EXPECT_EQ(Run(dmFull).Status, dsSuccess);
  EXPECT_EQ(ReadDownload(Target), "PK short");
}

TEST_F(DownloadFormulasThread, SingleFileRedirectWithoutLocationIsNotFound) {
  Index(Server.Url() + "f\n" + Server.Url() + "m\n" + Server.Url() + "w\n" + Server.Url() + "single/%s\n");
  Server.On("/single/", THttpsServer::Reply("302 Found", ""));
  EXPECT_EQ(Run(dmSingleFile, "Missing.kxm").Status, dsFileNotFound);
  const int Before = Server.Requests;
  EXPECT_EQ(Run(dmSingleFile, "../Escape.kxm").Status, dsFileNotFound);
  EXPECT_EQ(Server.Requests, Before);
}

TEST_F(DownloadFormulasThread, TerminateCancelsTheTransfer) {
  Index(Server.Url() + "full.zip\n" + Server.Url() + "m\n" + Server.Url() + "w\n" + Server.Url() + "s\n");
  Server.On("/full.zip", [this](SSL* Ssl) {
    THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'x'));
    WaitForDownload([this] { return Server.Stopping.load(); });
  });
  auto* Thread = new TDownloadFormulasThread(Server.Url());
  Thread->AfterConstruction();
  Thread->SetTargetFile(Target);
  Thread->SetCertificateFile(HttpsData + "ca.pem");
  Thread->Start();
  ASSERT_TRUE(WaitForDownload([&] { return Thread->GetProgress() > 0; }));
  EXPECT_EQ(Thread->GetStatus(), dsDownloading);
  EXPECT_DOUBLE_EQ(Thread->GetProgress(), 0.001);
  Thread->Terminate();
  // The thread ends while the server still holds the transfer open.
  EXPECT_TRUE(WaitForDownload([] { return TDownloadFormulasThread::GetLiveCount() == 0; }));
}

}  // namespace
