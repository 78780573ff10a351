// A scripted TCP peer on 127.0.0.1 for tests of HTTP clients.
//
// The server listens on a port the system picks (Port()) and accepts connections one after
// another on its own thread; connection i plays Scripts[i]. Unless the script says
// SkipRequest(), it first reads the request up to and including its blank line ("\r\n\r\n";
// also stops when the peer closes), and records those bytes (Requests()[i]). Then it plays
// the steps in order. A script that runs out of steps closes the connection gracefully.
// A script with SkipRequest() records "", and so do connections beyond the last script,
// which are accepted and closed at once.
//
// Every wait inside the server (reading, sending, pauses, silence) ends promptly when the
// server is destroyed, so the destructor returns within a bounded time whatever the client
// does. A send that the client refuses (it closed) ends that connection's script.
//
// Threads: construct, query and destroy from one test thread; Requests() and
// ConnectionCount() may be called while the server runs.
// Failures: the constructor throws std::runtime_error when it cannot listen.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TScript {
 public:
  // Sends these bytes.
  TScript& Send(std::string Bytes);
  // Sends Count pseudo-random bytes from Seed (see GeneratedBytes), never all held at once.
  TScript& SendGenerated(uint64_t Count, uint64_t Seed);
  // Waits Ms milliseconds.
  TScript& Pause(int Ms);
  // Closes gracefully (FIN); later steps are not played.
  TScript& Close();
  // Closes with a reset (RST); later steps are not played.
  TScript& Reset();
  // Keeps the connection open and sends nothing until the server is destroyed.
  TScript& StaySilent();
  // Plays the steps without reading the request first (its bytes stay unread).
  TScript& SkipRequest();

  struct TStep {
    enum TKind { kSend, kSendGenerated, kPause, kClose, kReset, kStaySilent } Kind;
    std::string Bytes{};
    uint64_t Count = 0;
    uint64_t Seed = 0;
    int Ms = 0;
  };
  std::vector<TStep> Steps;
  bool ReadRequest = true;
};

// Bytes [Offset, Offset + Count) of the pseudo-random stream of Seed; random access, so a
// test can check a large file piece by piece. The stream holds zero bytes like any other.
std::string GeneratedBytes(uint64_t Seed, uint64_t Offset, size_t Count);

class TScriptedServer {
 public:
  explicit TScriptedServer(std::vector<TScript> Scripts);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  uint16_t Port() const { return ListenPort; }
  // "http://127.0.0.1:<port>" followed by Path.
  std::string URL(const std::string& Path = "/") const;
  // The request bytes recorded per accepted connection, in order of acceptance.
  std::vector<std::string> Requests() const;
  size_t ConnectionCount() const;

 private:
  enum class TWait { kReady, kTimeout, kStop };
  void Run();
  void Play(int Fd, const TScript& Script, std::string& Request);
  bool ReadRequestBytes(int Fd, std::string& Request);
  bool SendAll(int Fd, const char* Data, size_t Length);
  TWait WaitFor(int Fd, short Events, int TimeoutMs);

  std::vector<TScript> Scripts;
  int ListenFd = -1;
  int WakeFd = -1;  // eventfd: readable once the server is being destroyed
  uint16_t ListenPort = 0;
  mutable std::mutex Lock;
  std::vector<std::string> Recorded;
  std::thread Worker;
};
