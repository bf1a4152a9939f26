// A lighttpd of the test's own: serves the .cgi programs of one folder
// through mod_cgi on 127.0.0.1 at a free port, in the foreground, stopped
// when the object goes. And a small HTTP/1.0 client for it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/cgi_run.h"
#include "support/process.h"

namespace webdir::testing {

inline constexpr const char* kLighttpd = "/usr/sbin/lighttpd";

// A port that nothing listens on right now.
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct HttpResponse {
  int status = 0;     // 0 when no response came
  std::string body;   // after the header
  std::string error;  // what went wrong on the wire
};

// One request (GET when `body` is empty, else a form POST); the connection
// closes after the response.
inline HttpResponse HttpRequest(int port, const std::string& target, const std::string& body = "") {
  HttpResponse response;
  int fd = Connect(port);
  if (fd < 0) {
    response.error = "cannot connect";
    return response;
  }
  timeval timeout{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string request =
      (body.empty() ? "GET " : "POST ") + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (!body.empty()) {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  for (size_t sent = 0; sent < request.size();) {
    ssize_t put = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) {
      response.error = "send failed";
      ::close(fd);
      return response;
    }
    sent += static_cast<size_t>(put);
  }
  std::string raw;
  char chunk[65536];
  for (;;) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0) break;
    if (got < 0) {
      response.error = "receive failed or timed out";
      break;
    }
    raw.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  size_t headerEnd = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.0 ") != 0 && raw.compare(0, 9, "HTTP/1.1 ") != 0) {
    if (response.error.empty()) response.error = "no status line";
    return response;
  }
  response.status = std::atoi(raw.c_str() + 9);
  if (headerEnd != std::string::npos) response.body = raw.substr(headerEnd + 4);
  return response;
}

class Lighttpd {
 public:
  // Serves `docRoot` (its .cgi files run as CGI programs); the
  // configuration and the error log go to `workDir`. `extraConfig` is
  // added to the configuration as it is.
  Lighttpd(const std::string& workDir, const std::string& docRoot, std::string extraConfig = "")
      : workDir_(workDir), extraConfig_(std::move(extraConfig)) {
    for (int attempt = 0; attempt < 5 && !server_; ++attempt) Start(docRoot);
  }
  ~Lighttpd() { Stop(); }
  Lighttpd(const Lighttpd&) = delete;
  Lighttpd& operator=(const Lighttpd&) = delete;

  static bool Installed() { return ::access(kLighttpd, X_OK) == 0; }
  bool Running() const { return server_ != nullptr; }
  int Port() const { return port_; }
  std::string ErrorLog() const { return ReadFile(workDir_ + "/lighttpd-error.log"); }

 private:
  void Start(const std::string& docRoot) {
    port_ = FreePort();
    const std::string config = workDir_ + "/lighttpd.conf";
    WriteFile(config, "server.document-root = \"" + docRoot +
                          "\"\n"
                          "server.bind = \"127.0.0.1\"\n"
                          "server.port = " +
                          std::to_string(port_) +
                          "\n"
                          "server.modules = (\"mod_cgi\")\n"
                          "cgi.assign = (\".cgi\" => \"\")\n"
                          "server.max-connections = 512\n"
                          "server.errorlog = \"" +
                          workDir_ + "/lighttpd-error.log\"\n" + extraConfig_);
    Launch launch;
    launch.program = kLighttpd;
    launch.argv = {kLighttpd, "-D", "-f", config};
    launch.logFile = workDir_ + "/lighttpd.out";
    auto server = std::make_unique<Child>(launch);
    // Ready when it accepts a connection; given up when it has exited.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (server->Ended()) return;
      int fd = Connect(port_);
      if (fd >= 0) {
        ::close(fd);
        server_ = std::move(server);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Stop() {
    if (server_) server_->Stop(SIGTERM);
    server_.reset();
  }

  std::string workDir_;
  std::string extraConfig_;
  std::unique_ptr<Child> server_;  // set while it runs
  int port_ = 0;
};

}  // namespace webdir::testing
