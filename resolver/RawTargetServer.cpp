/*
 * Lets cpp-httplib serve request targets that hold raw spaces or a second "?". Each accepted
 * socket is wrapped in a TRequestStream, which at construction reads up to the first newline. It
 * replaces that line in its buffer with ParsableRequestLine's escaped form and keeps the raw
 * target. process_request then parses the escaped bytes from the stream, and its callback puts the
 * raw target back into the Request before the handlers see it. Reads drain the buffer before
 * touching the socket, writes go straight to the socket, and the socket is shut down and closed
 * after one request.
 */
#include "resolver/RawTargetServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Retries poll after a signal interrupts it, restarting the full timeout. It returns false on
// timeout and on error.
bool WaitFor(int Fd, short Events, int Seconds) {
  pollfd P{Fd, Events, 0};
  int Result;
  do {
    Result = poll(&P, 1, Seconds * 1000);
  } while (Result < 0 && errno == EINTR);
  return Result > 0;
}

// For an address family other than IPv4 or IPv6, Ip ends up empty and Port is left as it was.
void AddressOf(const sockaddr_storage& A, std::string& Ip, int& Port) {
  char Text[INET6_ADDRSTRLEN] = "";
  if (A.ss_family == AF_INET) {
    auto& V4 = reinterpret_cast<const sockaddr_in&>(A);
    inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof Text);
    Port = ntohs(V4.sin_port);
  } else if (A.ss_family == AF_INET6) {
    auto& V6 = reinterpret_cast<const sockaddr_in6&>(A);
    inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof Text);
    Port = ntohs(V6.sin6_port);
  }
  Ip = Text;
}

// A connected socket whose first line is replaced by ParsableRequestLine's.
class TRequestStream : public httplib::Stream {
 public:
  TRequestStream(int Fd, int ReadSeconds, int WriteSeconds)
      : Fd(Fd), ReadSeconds(ReadSeconds), WriteSeconds(WriteSeconds) {
    ReadRequestLine();
  }

  const std::string& Target() const { return RawTarget; }

  // Bytes still in the buffer count as readable without polling the socket.
  bool is_readable() const override {
    return Pos < Buffer.size() || WaitFor(Fd, POLLIN, ReadSeconds);
  }
  bool is_writable() const override { return WaitFor(Fd, POLLOUT, WriteSeconds); }

  // Returns at most what is buffered, so the caller may get fewer than Size bytes even when more
  // are on the socket.
  ssize_t read(char* Out, size_t Size) override {
    if (Pos == Buffer.size() && !Fill()) return -1;
    size_t Take = std::min(Size, Buffer.size() - Pos);
    std::copy_n(Buffer.data() + Pos, Take, Out);
    Pos += Take;
    return ssize_t(Take);
  }

  ssize_t write(const char* Data, size_t Size) override {
    if (!is_writable()) return -1;
    ssize_t Sent;
    do {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. send
      // may send fewer than Size bytes, and the count is returned as is.
      Sent = send(Fd, Data, Size, MSG_NOSIGNAL);
    } while (Sent < 0 && errno == EINTR);
    return Sent;
  }

  void get_remote_ip_and_port(std::string& Ip, int& Port) const override {
    sockaddr_storage A{};
    socklen_t Len = sizeof A;
    if (getpeername(Fd, reinterpret_cast<sockaddr*>(&A), &Len) == 0) AddressOf(A, Ip, Port);
  }
  void get_local_ip_and_port(std::string& Ip, int& Port) const override {
    sockaddr_storage A{};
    socklen_t Len = sizeof A;
    if (getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) == 0) AddressOf(A, Ip, Port);
  }
  socket_t socket() const override { return Fd; }

 private:
  // Appends what the socket has next; false at its end, on an error or a time-out.
  bool Fill() {
    // The buffer is reset only once it has been fully handed on, so unread bytes are kept.
    if (Pos == Buffer.size()) {
      Buffer.clear();
      Pos = 0;
    }
    if (!WaitFor(Fd, POLLIN, ReadSeconds)) return false;
    char Chunk[16384];
    ssize_t Got;
    do {
      Got = recv(Fd, Chunk, sizeof Chunk, 0);
    } while (Got < 0 && errno == EINTR);
    // A return of 0 means the peer closed the connection.
    if (Got <= 0) return false;
    Buffer.append(Chunk, size_t(Got));
    return true;
  }

  void ReadRequestLine() {
    size_t End;
    // Reads until a newline appears or 65536 bytes are buffered. If there is no newline or reading
    // fails, the buffer is left as read and RawTarget stays empty, so cpp-httplib parses the
    // original bytes.
    while ((End = Buffer.find('\n')) == std::string::npos && Buffer.size() < 65536)
      if (!Fill()) return;
    if (End == std::string::npos) return;
    // A trailing CR is left out of the line, so the replacement leaves the CR LF and any later
    // bytes in place.
    size_t LineEnd = End > 0 && Buffer[End - 1] == '\r' ? End - 1 : End;
    std::string Line = ParsableRequestLine(Buffer.substr(0, LineEnd), RawTarget);
    Buffer.replace(0, LineEnd, Line);
  }

  int Fd;
  int ReadSeconds, WriteSeconds;
  std::string Buffer;  // read but not yet handed on, from Pos
  size_t Pos = 0;
  std::string RawTarget;
};

}  // namespace

std::string ParsableRequestLine(const std::string& Line, std::string& Target) {
  size_t First = Line.find(' '), Last = Line.rfind(' ');
  // First equals Last when the line holds exactly one space.
  if (First == std::string::npos || First == Last) {
    Target.clear();
    return Line;
  }
  Target = Line.substr(First + 1, Last - First - 1);
  std::string Escaped;
  bool SeenQuery = false;
  for (char C : Target) {
    if (C == ' ') {
      Escaped += "%20";
    } else if (C == '?' && SeenQuery) {
      Escaped += "%3F";
    } else {
      SeenQuery = SeenQuery || C == '?';
      Escaped += C;
    }
  }
  // substr(Last) keeps the last space and the protocol version.
  return Line.substr(0, First + 1) + Escaped + Line.substr(Last);
}

void TRawTargetServer::WidenBacklog() {
  ::listen(svr_sock_, SOMAXCONN);
}

void TRawTargetServer::SetTimeouts(int ReadSeconds, int WriteSeconds) {
  ReadTimeout = ReadSeconds;
  WriteTimeout = WriteSeconds;
}

// The socket is shut down and closed here whether or not the request succeeded.
bool TRawTargetServer::process_and_close_socket(socket_t Sock) {
  bool Ok;
  {
    TRequestStream Stream(Sock, ReadTimeout, WriteTimeout);
    bool Closed = false;
    Ok = process_request(Stream, true, Closed, [&](httplib::Request& Req) {
      // Puts back the target exactly as it came, so handlers see the unescaped bytes. An empty
      // Target leaves cpp-httplib's own parse in place.
      if (!Stream.Target().empty()) Req.target = Stream.Target();
      Req.ranges.clear();  // bodies go out whole, streamed once; HTTP lets a server ignore Range
    });
  }
  shutdown(Sock, SHUT_RDWR);
  close(Sock);
  return Ok;
}
