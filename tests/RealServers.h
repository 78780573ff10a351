// Real web servers for tests and benchmarks, each a child process listening on 127.0.0.1
// with a port the system chose, all its files (configuration, logs, pid, certificates) in a
// private temporary directory.
//
// A constructor returns once the server accepts connections, or throws std::runtime_error
// with the server's own error text. The destructor stops the server (SIGTERM, SIGKILL after
// 5 s) and removes its directory; the document root belongs to the caller.
// Threads: create and destroy a server on one thread, which must outlive it (the server is
// killed when that thread ends); the accessors may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TestFiles.h"

struct TNginxOptions {
  std::string DocumentRoot = {};  // served at "/"
  // Extra directives inside the server block, e.g.
  // "location = /a { return 302 http://127.0.0.1:$server_port/b; }".
  std::string ServerConfig = {};
  // HTTPS with a certificate for 127.0.0.1 and localhost, signed by a CA made for this server
  // (see CaFile()).
  bool Tls = false;
};

// Debian's nginx (/usr/sbin/nginx) as a single foreground process. Files are served with
// their length; .html is text/html, the usual video extensions have their video/* type, and
// anything else is application/octet-stream. The access log has the "combined" format.
class TNginxServer {
 public:
  explicit TNginxServer(TNginxOptions Options);
  ~TNginxServer();
  TNginxServer(const TNginxServer&) = delete;
  TNginxServer& operator=(const TNginxServer&) = delete;

  uint16_t Port() const { return Port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a final "/".
  std::string Origin() const;
  // Origin() + Path; Path begins with "/".
  std::string URL(const std::string& Path) const { return Origin() + Path; }
  // PEM file of the CA that signed the server's certificate; empty without TLS.
  const std::string& CaFile() const { return CaFile_; }
  std::string AccessLogPath() const { return Dir_ / "access.log"; }
  std::string ErrorLogPath() const { return Dir_ / "error.log"; }

 private:
  bool TryStart(const std::string& Config);  // false when the port was taken meanwhile
  std::string MakeConfig() const;
  void MakeCertificates();

  TNginxOptions Options_;
  TTempDir Dir_{"velmora-nginx"};
  uint16_t Port_ = 0;
  std::string CaFile_;
  std::unique_ptr<TChildProcess> Process_;
};

// Python's http.server ("python3 -m http.server"), serving a directory. It answers HTTP/1.0
// and closes the connection after each response.
class TPythonHttpServer {
 public:
  explicit TPythonHttpServer(const std::string& DocumentRoot);
  ~TPythonHttpServer();
  TPythonHttpServer(const TPythonHttpServer&) = delete;
  TPythonHttpServer& operator=(const TPythonHttpServer&) = delete;

  uint16_t Port() const { return Port_; }
  std::string Origin() const;
  std::string URL(const std::string& Path) const { return Origin() + Path; }

 private:
  TTempDir Dir_{"velmora-python"};
  uint16_t Port_ = 0;
  std::unique_ptr<TChildProcess> Process_;
};

// A loopback port that was free a moment ago (bound to port 0, then released).
uint16_t FindFreeLoopbackPort();

// Whether a TCP connection to 127.0.0.1:Port is accepted.
bool LoopbackPortAccepts(uint16_t Port);
