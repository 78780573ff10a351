// A blocking IPv4 TCP connection, closed exactly once (by Close or the destructor).
//
// One thread uses a socket at a time. Failures are results, never exceptions; a peer that
// has gone away never raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TTcpSocket {
 public:
  TTcpSocket() = default;
  ~TTcpSocket() { Close(); }
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Connects to the dotted IPv4 Address at Port, closing any earlier connection first.
  // False when Address is no dotted IPv4 text or the socket cannot be created or connected.
  bool Connect(const std::string& Address, uint16_t Port);
  // One send of up to Length bytes: the number sent, or -1 on an error.
  int64_t Send(const char* Data, size_t Length);
  // One receive, blocking until data or the peer's close: bytes received, 0 when the peer
  // closed, -1 on an error.
  int Receive(char* Buffer, size_t Length);
  // Like Receive, but waits at most TimeoutMs (0: only what is there already); -1 also when
  // nothing arrived in time.
  int ReceiveWithin(char* Buffer, size_t Length, int TimeoutMs);
  void Close();
  bool IsOpen() const { return Fd >= 0; }

 private:
  int Fd = -1;
};
