/*
 * Runs the real download thread against a local HTTPS server. A test registers an index reply and
 * mostly a package reply, then Run starts a thread, waits for a final status and copies the result
 * before ending it. The thread reads the index, picks the address for its mode and writes the body
 * to Target, so the tests compare status, error text, progress and that file. Server handlers run
 * while the test waits, which lets a test hold a transfer open or break it at a known byte.
 */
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

#include "tests/support/HttpsTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiUpdateFormulas.h"

namespace {

std::string ReadDownload(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Polls every 5 ms and gives up after 30 seconds, so a hang becomes a failed check. Done is tested
// before the clock, so a condition that already holds returns true at once.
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
    // Fraction of the announced size, from 0 to 1; it stays 0 when the server announces none.
    double Progress;
  };

  // Settings go in before Start, because the thread reads them while it runs. The index address is
  // saved here as well, since the error texts contain it and the thread is gone by the time a test
  // compares them.
  TOutcome Run(TDownloadFormulasMode Mode, const std::string& SingleFile = "") {
    auto* Thread = new TDownloadFormulasThread(Server.Url());
    Thread->AfterConstruction();
    Thread->SetMode(Mode);
    Thread->SetSingleFile(SingleFile);
    Thread->SetTargetFile(Target);
    Thread->SetCertificateFile(HttpsData + "ca.pem");
    IndexUrl = Thread->GetIndexURL();
    Thread->Start();
    // Statuses above dsDownloading are the final ones, so this wait ends on success and on failure
    // alike.
    EXPECT_TRUE(WaitForDownload([&] { return Thread->GetStatus() > dsDownloading; }));
    // Copied before Terminate: the thread frees itself afterwards, and the pointer must not be
    // used again.
    TOutcome Outcome{Thread->GetStatus(), Thread->GetErrorText(), Thread->GetProgress()};
    Thread->Terminate();
    return Outcome;
  }

  // Registers just the start of the address; what follows "formuladb-v" is left open.
  void Index(const std::string& Text) { Server.On("/formuladb-v", THttpsServer::Reply("200 OK", Text)); }

  TTempConfigHome Home;
  THttpsServer Server;
  // Built from Home, so it has to stay declared after it: members are initialised in order of
  // declaration.
  std::string Target = Home.Folder + "/Kxdb.tmp";
  std::string IndexUrl;
};

TEST_F(DownloadFormulasThread, FetchesThePackageTheIndexNames) {
  const std::string Package(300000, 'p');
  // Uneven line ends and indentation, as an index may have them. Monthly mode must take the second
  // address, the only package the server has been given here.
  Index("\r\n  " + Server.Url() + "full.zip\r\n\r\n\t" + Server.Url() + "month.zip\n" + Server.Url() +
        "week.zip\n" + Server.Url() + "single/%S\n");
  Server.On("/month.zip", THttpsServer::Reply("200 OK", Package));
  const TOutcome Outcome = Run(dmMonthly);
  EXPECT_EQ(Outcome.Status, dsSuccess) << Outcome.ErrorText;
  EXPECT_EQ(Outcome.ErrorText, "");
  EXPECT_DOUBLE_EQ(Outcome.Progress, 1.0);
  EXPECT_EQ(ReadDownload(Target), Package);
  // 11 is the length of "formuladb-v".
  EXPECT_EQ(IndexUrl.substr(0, Server.Url().size() + 11), Server.Url() + "formuladb-v");
}

TEST_F(DownloadFormulasThread, ReportsFailuresWithTheAddressInUse) {
  // Three addresses, one short of the four an index needs; the 404 case adds the fourth.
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
    // An expected text ending in "\r" is completed with the index address, known only after Run.
    // Those two cases fail on the index itself; the 404 comes from the package, so its text names
    // the package address.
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
         // Two chunks of 5 and 6 bytes, "first" and "second", then the empty chunk that ends the
         // body.
         THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                 "5\r\nfirst\r\n6\r\nsecond\r\n0\r\n\r\n");
       },
       dsSuccess, 0.0, ""},
      {"redirect loop",
       [Url](SSL* Ssl) {
         // Points back to the same address, so libcurl follows it until its redirect limit stops
         // the transfer.
         THttpsServer::Send(Ssl, "HTTP/1.1 302 Found\r\nLocation: " + Url +
                                     "full.zip\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       },
       dsError, 0.0, "redirects"},
      // Half of the announced body, all of it written, then the reset.
      {"reset mid-body",
       [this](SSL* Ssl) {
         THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(50000, 'x'));
         // Waits until the half has reached the disk; an earlier reset could discard bytes still
         // on their way and make the progress of 0.5 uncertain. A file left by an earlier case
         // cannot end the wait, as it holds 11 bytes at most. The error_code form keeps file_size
         // from throwing while Target does not exist.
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
    // Exact comparison is fine here: 0, and 50000 / 100000 = 0.5, have exact binary values.
    EXPECT_EQ(Outcome.Progress, Case.Progress) << Case.Name;
    if (Case.Status == dsSuccess) {
      EXPECT_EQ(Outcome.ErrorText, "") << Case.Name;
      EXPECT_EQ(ReadDownload(Target), "firstsecond") << Case.Name;
    } else {
      const std::string Tail = "\r" + Url + "full.zip";
      // Demands some message before the address, and keeps the subtraction below from wrapping
      // around.
      ASSERT_GT(Outcome.ErrorText.size(), Tail.size()) << Case.Name;
      EXPECT_EQ(Outcome.ErrorText.substr(Outcome.ErrorText.size() - Tail.size()), Tail) << Case.Name;
      // An empty Error is found in whatever text there is, so such a case checks the address
      // alone.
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
  // A redirect that names no target is how this test's server says that a single file does not
  // exist; the thread reports that as its own status, not as dsError.
  Server.On("/single/", THttpsServer::Reply("302 Found", ""));
  EXPECT_EQ(Run(dmSingleFile, "Missing.kxm").Status, dsFileNotFound);
  const int Before = Server.Requests;
  EXPECT_EQ(Run(dmSingleFile, "../Escape.kxm").Status, dsFileNotFound);
  // The name with a path is refused before any request goes out, even the one for the index.
  EXPECT_EQ(Server.Requests, Before);
}

TEST_F(DownloadFormulasThread, TerminateCancelsTheTransfer) {
  Index(Server.Url() + "full.zip\n" + Server.Url() + "m\n" + Server.Url() + "w\n" + Server.Url() + "s\n");
  // Sends 1000 of 1000000 bytes, hence the progress of 0.001, and then holds the connection until
  // the server shuts down.
  Server.On("/full.zip", [this](SSL* Ssl) {
    THttpsServer::Send(Ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'x'));
    WaitForDownload([this] { return Server.Stopping.load(); });
  });
  // Run would wait for a final status, which this transfer does not reach, so the thread is set up
  // by hand. No mode is set: the default one fetches the full package.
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
