/*
 * Wraps one POSIX TCP socket descriptor. Connect opens it, Send and Receive retry a call
 * interrupted by a signal, and ReceiveWithin polls before it receives. Close resets the descriptor
 * to -1, so every later call returns -1.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

bool TTcpSocket::Connect(const std::string& Address, uint16_t Port) {
  Close();
  sockaddr_in Peer{};
  Peer.sin_family = AF_INET;
  Peer.sin_port = htons(Port);
  // inet_pton returns 1 only for valid dotted IPv4 text, so a host name is refused here, before
  // any socket exists.
  if (inet_pton(AF_INET, Address.c_str(), &Peer.sin_addr) != 1) return false;
  Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  int Rc;
  do {
    Rc = connect(Fd, reinterpret_cast<const sockaddr*>(&Peer), sizeof Peer);
  } while (Rc != 0 && errno == EINTR);
  if (Rc != 0) {
    Close();
    return false;
  }
  return true;
}

int64_t TTcpSocket::Send(const char* Data, size_t Length) {
  if (Fd < 0) return -1;
  for (;;) {
    ssize_t N = send(Fd, Data, Length, MSG_NOSIGNAL);
    if (N >= 0 || errno != EINTR) return N;
  }
}

int TTcpSocket::Receive(char* Buffer, size_t Length) {
  if (Fd < 0) return -1;
  for (;;) {
    ssize_t N = recv(Fd, Buffer, Length, 0);
    if (N >= 0 || errno != EINTR) return static_cast<int>(N);
  }
}

int TTcpSocket::ReceiveWithin(char* Buffer, size_t Length, int TimeoutMs) {
  if (Fd < 0) return -1;
  pollfd Entry{Fd, POLLIN, 0};
  int Rc;
  do {
    // A negative timeout becomes 0, so it only checks for data already waiting instead of blocking
    // without limit.
    Rc = poll(&Entry, 1, TimeoutMs < 0 ? 0 : TimeoutMs);
  } while (Rc < 0 && errno == EINTR);
  // A timeout (poll returns 0) and a poll error both come back as -1, and the caller cannot tell
  // them apart.
  if (Rc <= 0) return -1;
  return Receive(Buffer, Length);
}

void TTcpSocket::Close() {
  if (Fd >= 0) {
    close(Fd);
    Fd = -1;
  }
}
