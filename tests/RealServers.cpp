/*
 * Starts nginx or Python's http.server as a child process on a loopback port and returns only once
 * that child answers TCP connections. For nginx, the constructor makes certificates once if TLS is
 * asked for. It then loops: pick a free port, write a configuration naming it, start nginx, and
 * wait until nginx's own pid file appears and the port accepts. Another process can grab the
 * chosen port between its release and nginx's bind, so "Address already in use" leads to a new
 * port, up to ten times. http.server instead binds port 0 and reports its port, which is read from
 * its output.
 */
#include "RealServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Deadline for each server start: TryStart and the http.server constructor poll in 10 ms steps
// until this much time has passed.
constexpr auto kStartTimeout = 10s;
// How many ports nginx is tried on. Only an address-in-use exit uses up an attempt; every other
// start failure throws at once.
constexpr int kPortAttempts = 10;

const char* const kNginx = "/usr/sbin/nginx";

// Self-contained so that a test sees the same types whatever /etc/nginx holds.
const char* const kTypes = R"(  types {
    text/html html htm;
    text/plain txt;
    text/css css;
    application/javascript js;
    application/json json;
    image/png png;
    image/jpeg jpg jpeg;
    video/mp4 mp4 m4v f4v;
    video/webm webm;
    video/x-flv flv;
    video/quicktime mov;
    video/x-matroska mkv;
    video/x-msvideo avi;
    video/x-ms-wmv wmv;
    video/3gpp 3gp;
    video/ogg ogv;
    video/mp2t ts;
  }
  default_type application/octet-stream;
)";

// Wraps a path in double quotes so nginx reads a path that contains spaces as one argument.
std::string Quoted(const std::string& Path) {
  return "\"" + Path + "\"";
}

sockaddr_in LoopbackAddress(uint16_t Port) {
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return A;
}

// Keeps the end of a log, where the latest error is. For example, a 5000-character log becomes
// "..." followed by its characters 3000 to 4999.
std::string Tail(const std::string& Text) {
  constexpr size_t kMax = 2000;
  return Text.size() > kMax ? "..." + Text.substr(Text.size() - kMax) : Text;
}

// Runs one openssl command with all its output in openssl.log. On a nonzero result it throws,
// naming the subcommand (Args[0], such as "req" or "x509") and quoting the log's end.
void RunOpenssl(const TTempDir& Dir, const std::vector<std::string>& Args) {
  std::vector<std::string> Argv{"openssl"};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  const std::string Log = Dir / "openssl.log";
  if (RunCommand(Argv, Log, 30s) != 0)
    throw std::runtime_error("openssl " + Args[0] + " failed: " + Tail(ReadTextFile(Log)));
}

std::string PythonProgram() {
  // Debian's interpreter first: a user's PATH may hold one without http.server's options.
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The port from http.server's first line, "Serving HTTP on 127.0.0.1 port 40123 (...".
uint16_t PortFromBanner(const std::string& Output) {
  const std::string Key = " port ";
  size_t At = Output.find(Key);
  // A missing newline after the key means the banner line may still be half written. Returning 0
  // then avoids reading " port 401" as port 401 while "40123" is still being written.
  if (At == std::string::npos || Output.find('\n', At) == std::string::npos) return 0;
  unsigned long Port = std::strtoul(Output.c_str() + At + Key.size(), nullptr, 10);
  // 0 means "not yet", so the caller keeps polling. Numbers that do not fit a port are treated the
  // same way.
  return Port > 0 && Port <= 65535 ? uint16_t(Port) : 0;
}

}  // namespace

// The kernel picks a free port for the bind to port 0, and getsockname reads it back. The socket
// is then closed, so nothing holds the port until the caller binds it.
uint16_t FindFreeLoopbackPort() {
  int S = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (S < 0) throw std::runtime_error("socket failed");
  sockaddr_in A = LoopbackAddress(0);
  socklen_t Len = sizeof A;
  if (bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    close(S);
    throw std::runtime_error("cannot bind a loopback port");
  }
  close(S);
  return ntohs(A.sin_port);
}

// A blocking connect. On loopback a port with no listener is refused at once, so each poll costs
// little.
bool LoopbackPortAccepts(uint16_t Port) {
  int S = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (S < 0) return false;
  sockaddr_in A = LoopbackAddress(Port);
  bool Ok = connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  close(S);
  return Ok;
}

// ---------------------------------------------------------------------------- nginx

TNginxServer::TNginxServer(TNginxOptions Options) : Options_(std::move(Options)) {
  // Certificates do not depend on the port, so they are made once, before the port loop.
  if (Options_.Tls) MakeCertificates();
  for (int Attempt = 0; Attempt < kPortAttempts; ++Attempt) {
    // Each attempt takes a fresh port, because the previous one was just found taken.
    Port_ = FindFreeLoopbackPort();
    // TryStart returns false only for an address-in-use exit. Any other failure throws out of the
    // constructor.
    if (TryStart(MakeConfig())) return;
  }
  throw std::runtime_error("nginx: no free loopback port after " + std::to_string(kPortAttempts) +
                           " attempts");
}

// Stops nginx in the destructor body, before members are destroyed and the temporary directory
// holding its logs is removed.
TNginxServer::~TNginxServer() {
  if (Process_) Process_->Stop();
}

std::string TNginxServer::Origin() const {
  return std::string(Options_.Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port_);
}

// daemon off and master_process off keep nginx as one foreground process. Its pid is then the
// child's pid, which TryStart checks and Stop signals. The temp paths put every file nginx writes
// inside the private directory.
std::string TNginxServer::MakeConfig() const {
  const std::string D = Dir_.Path();
  std::string C;
  C += "daemon off;\nmaster_process off;\n";
  C += "pid " + Quoted(D + "/nginx.pid") + ";\n";
  C += "error_log " + Quoted(ErrorLogPath()) + " notice;\n";
  C += "events { worker_connections 1024; }\n";
  C += "http {\n";
  C += "  access_log " + Quoted(AccessLogPath()) + " combined;\n";
  for (const char* Kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    C += "  " + std::string(Kind) + "_temp_path " + Quoted(D + "/" + Kind) + ";\n";
  C += "  sendfile on;\n";
  C += kTypes;
  C += "  server {\n";
  // With TLS the same listen line gains "ssl"; the certificate directives below point to the files
  // MakeCertificates wrote.
  C += "    listen 127.0.0.1:" + std::to_string(Port_) + (Options_.Tls ? " ssl" : "") + ";\n";
  C += "    server_name localhost;\n";
  C += "    root " + Quoted(Options_.DocumentRoot) + ";\n";
  if (Options_.Tls) {
    C += "    ssl_certificate " + Quoted(D + "/server.pem") + ";\n";
    C += "    ssl_certificate_key " + Quoted(D + "/server.key") + ";\n";
  }
  // Inserted as given, after root and inside the server block, so callers can add locations or
  // override types for a subtree.
  C += Options_.ServerConfig + "\n";
  C += "  }\n}\n";
  return C;
}

// Truncating the error log means the address-in-use search below sees only this attempt's text.
// Removing the pid file means a file left by an earlier attempt's nginx cannot match the new pid.
bool TNginxServer::TryStart(const std::string& Config) {
  const std::string ConfPath = Dir_ / "nginx.conf";
  const std::string PidPath = Dir_ / "nginx.pid";
  WriteTextFile(ConfPath, Config);
  WriteTextFile(ErrorLogPath(), "");
  unlink(PidPath.c_str());

  Process_ = std::make_unique<TChildProcess>(
      std::vector<std::string>{kNginx, "-p", Dir_.Path() + "/", "-c", ConfPath, "-e",
                               ErrorLogPath()},
      Dir_ / "nginx.out");
  // nginx writes its pid file only after it has bound the listening socket, so the pid file
  // proves the port is ours, not another process's.
  const std::string MyPid = std::to_string(Process_->Pid()) + "\n";
  // A pid file written by a process that is still running, but not yet accepting, keeps the loop
  // going until both conditions hold.
  const auto End = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < End) {
    // If the child has exited, its error log and stdout are searched together because nginx may
    // report a bind failure in either. A bind failure returns false so the caller retries on
    // another port.
    if (!Process_->Running()) {
      std::string Log = ReadTextFile(ErrorLogPath()) + ReadTextFile(Dir_ / "nginx.out");
      if (Log.find("Address already in use") != std::string::npos) return false;
      throw std::runtime_error("nginx did not start (" + Process_->ExitDescription() +
                               "): " + Tail(Log));
    }
    // The pid file must hold exactly this child's pid and a newline, and the port must accept.
    // Either check alone could succeed because of another process.
    if (ReadTextFile(PidPath) == MyPid && LoopbackPortAccepts(Port_)) return true;
    std::this_thread::sleep_for(10ms);
  }
  // A constructor that throws runs no destructor, so the child is stopped here before the
  // exception leaves.
  Process_->Stop();
  throw std::runtime_error("nginx did not accept connections within 10 s: " +
                           Tail(ReadTextFile(ErrorLogPath())));
}

// Three openssl runs in a fixed order. The first makes a self-signed CA with a P-256 key. The
// second makes the server key and a request. The third has the CA sign that request with
// server.ext's extensions. -nodes leaves the keys unencrypted, so nginx loads them without a
// passphrase.
void TNginxServer::MakeCertificates() {
  const TTempDir& D = Dir_;
  const std::vector<std::string> EcKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  std::vector<std::string> Ca{"req", "-x509"};
  Ca.insert(Ca.end(), EcKey.begin(), EcKey.end());
  Ca.insert(Ca.end(), {"-keyout", D / "ca.key", "-out", D / "ca.pem", "-days", "3", "-subj",
                       "/CN=Velmora test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  RunOpenssl(D, Ca);

  std::vector<std::string> Csr{"req", "-new"};
  Csr.insert(Csr.end(), EcKey.begin(), EcKey.end());
  Csr.insert(Csr.end(),
             {"-keyout", D / "server.key", "-out", D / "server.csr", "-subj", "/CN=localhost"});
  RunOpenssl(D, Csr);

  WriteTextFile(D / "server.ext",
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "subjectKeyIdentifier=hash\n"
                "authorityKeyIdentifier=keyid,issuer\n");
  RunOpenssl(
      D, {"x509", "-req", "-in", D / "server.csr", "-CA", D / "ca.pem", "-CAkey", D / "ca.key",
          "-CAcreateserial", "-out", D / "server.pem", "-days", "3", "-extfile", D / "server.ext"});
  // Set only after all three commands succeeded, so CaFile() stays empty without TLS.
  CaFile_ = D / "ca.pem";
}

// ---------------------------------------------------------------------------- http.server

TPythonHttpServer::TPythonHttpServer(const std::string& DocumentRoot) {
  // -u turns off Python's output buffering, so the banner reaches stdout.log as soon as it is
  // printed.
  const std::string OutPath = Dir_ / "stdout.log";
  // Port 0: the server binds a free port itself and names it on its first line.
  Process_ = std::make_unique<TChildProcess>(
      std::vector<std::string>{PythonProgram(), "-u", "-m", "http.server", "0", "--bind",
                               "127.0.0.1", "--directory", DocumentRoot},
      OutPath);
  const auto End = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < End) {
    // The whole output is re-read and re-parsed each round; Port_ stays 0 until the banner line is
    // complete.
    Port_ = PortFromBanner(ReadTextFile(OutPath));
    if (Port_ != 0 && LoopbackPortAccepts(Port_)) return;
    // The port is checked before the exit test, so a server that has already announced and
    // accepted counts as started.
    if (!Process_->Running())
      throw std::runtime_error("python3 -m http.server did not start (" +
                               Process_->ExitDescription() + "): " + Tail(ReadTextFile(OutPath)));
    std::this_thread::sleep_for(10ms);
  }
  // Stopped here because the destructor does not run for an object whose constructor throws.
  Process_->Stop();
  throw std::runtime_error("python3 -m http.server did not accept connections within 10 s: " +
                           Tail(ReadTextFile(OutPath)));
}

TPythonHttpServer::~TPythonHttpServer() {
  if (Process_) Process_->Stop();
}

// http.server is started without TLS, so the scheme is always http.
std::string TPythonHttpServer::Origin() const {
  return "http://127.0.0.1:" + std::to_string(Port_);
}
