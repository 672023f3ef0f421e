#pragma once
// A local HTTPS server for the tests of the online formula update: no test
// reaches the network.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The test CA ("ca.pem", the trust anchor to give the client), the server's
// certificate and key.
inline const std::string HttpsData = std::string(KX_TEST_DATA_DIR) + "/ui/https/";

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

