/*
 * Provides a loopback TCP server whose worker thread accepts connections one at a time and plays
 * the i-th TScript on the i-th connection. Test code builds each script by chaining calls that
 * append steps. Run reserves a slot in Recorded for each connection, and Play fills it with the
 * request bytes read before the steps run. Every blocking point polls an eventfd too: the
 * destructor makes it readable and never drains it, so every pending and later wait returns kStop.
 */
#include "tests/ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

// A stateless mixer: the same input always gives the same 64-bit word. A word of the stream can
// therefore be computed from its index alone, without generating the words before it.
uint64_t SplitMix(uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

// SendGenerated builds and sends at most this many bytes at a time, whatever Count is.
constexpr size_t kGeneratedChunk = 64 * 1024;

}  // namespace

// Byte Position is byte Position % 8 of word Position / 8, taken from the low end. For Offset 5
// and Count 6, word 0 supplies positions 5 to 7 and word 1 supplies positions 8 to 10. Any slicing
// therefore matches one long call.
std::string GeneratedBytes(uint64_t Seed, uint64_t Offset, size_t Count) {
  std::string Out(Count, '\0');
  uint64_t Word = 0;
  for (size_t I = 0; I < Count; ++I) {
    uint64_t Position = Offset + I;
    // The word is computed at the first byte, which may fall mid-word, and again at every
    // 8-aligned position.
    if (I == 0 || Position % 8 == 0) Word = SplitMix(Seed * 0x100000001B3ull + Position / 8);
    Out[I] = static_cast<char>(Word >> (8 * (Position % 8)));
  }
  return Out;
}

TScript& TScript::Send(std::string Bytes) {
  Steps.push_back({TStep::kSend, std::move(Bytes)});
  return *this;
}

TScript& TScript::SendGenerated(uint64_t Count, uint64_t Seed) {
  Steps.push_back({TStep::kSendGenerated, {}, Count, Seed});
  return *this;
}

TScript& TScript::Pause(int Ms) {
  Steps.push_back({TStep::kPause, {}, 0, 0, Ms});
  return *this;
}

TScript& TScript::Close() {
  Steps.push_back({TStep::kClose});
  return *this;
}

TScript& TScript::Reset() {
  Steps.push_back({TStep::kReset});
  return *this;
}

TScript& TScript::StaySilent() {
  Steps.push_back({TStep::kStaySilent});
  return *this;
}

// A flag rather than a step, so its place in the chain does not matter.
TScript& TScript::SkipRequest() {
  ReadRequest = false;
  return *this;
}

TScriptedServer::TScriptedServer(std::vector<TScript> ScriptList) : Scripts(std::move(ScriptList)) {
  ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = 0;
  socklen_t Length = sizeof Address;
  // If any setup step fails, whatever was opened is closed before throwing; no thread exists yet.
  if (ListenFd < 0 || WakeFd < 0 ||
      bind(ListenFd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      listen(ListenFd, 16) != 0 ||
      getsockname(ListenFd, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    if (ListenFd >= 0) close(ListenFd);
    if (WakeFd >= 0) close(WakeFd);
    throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
  }
  ListenPort = ntohs(Address.sin_port);
  // The thread starts last, after ListenPort is set and both descriptors are valid.
  Worker = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  uint64_t One = 1;
  // The eventfd counter is never read, so it stays readable; the thread sees kStop at whatever
  // wait it is in. The descriptors are closed only after join, so the worker never polls a closed
  // descriptor.
  [[maybe_unused]] ssize_t Written = write(WakeFd, &One, sizeof One);
  Worker.join();
  close(ListenFd);
  close(WakeFd);
}

std::string TScriptedServer::URL(const std::string& Path) const {
  return "http://127.0.0.1:" + std::to_string(ListenPort) + Path;
}

// Returns a copy taken under the lock, so the caller can use it while the worker keeps appending.
std::vector<std::string> TScriptedServer::Requests() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Recorded;
}

size_t TScriptedServer::ConnectionCount() const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Recorded.size();
}

// With Fd < 0 only the wake descriptor is polled, which turns a timed wait into an interruptible
// pause. A stop takes priority over readiness. A poll error other than EINTR is treated as a stop.
TScriptedServer::TWait TScriptedServer::WaitFor(int Fd, short Events, int TimeoutMs) {
  pollfd Fds[2] = {{WakeFd, POLLIN, 0}, {Fd, Events, 0}};
  int Count = Fd >= 0 ? 2 : 1;
  for (;;) {
    int Rc = poll(Fds, Count, TimeoutMs);
    if (Rc < 0 && errno == EINTR) continue;
    if (Rc < 0 || (Fds[0].revents & POLLIN)) return TWait::kStop;
    return Rc == 0 ? TWait::kTimeout : TWait::kReady;
  }
}

void TScriptedServer::Run() {
  for (size_t Index = 0;; ++Index) {
    // An infinite wait: only a new connection or the destructor ends it.
    if (WaitFor(ListenFd, POLLIN, -1) != TWait::kReady) return;
    int Fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (Fd < 0) continue;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      // The slot is added before any script runs. Recorded.size() therefore counts every accepted
      // connection, and connections beyond the last script keep an empty request.
      Recorded.emplace_back();
    }
    if (Index < Scripts.size()) {
      std::string Request;
      Play(Fd, Scripts[Index], Request);
    }
    // A plain close sends FIN, unless a Reset step set a zero linger timeout, in which case this
    // close sends RST.
    close(Fd);
  }
}

void TScriptedServer::Play(int Fd, const TScript& Script, std::string& Request) {
  if (Script.ReadRequest) {
    bool Complete = ReadRequestBytes(Fd, Request);
    {
      std::lock_guard<std::mutex> Guard(Lock);
      // Recorded even when incomplete, so a test can inspect what a client sent before it gave up.
      Recorded.back() = Request;
    }
    if (!Complete) return;
  }
  for (const TScript::TStep& Step : Script.Steps) {
    switch (Step.Kind) {
      case TScript::TStep::kSend:
        if (!SendAll(Fd, Step.Bytes.data(), Step.Bytes.size())) return;
        break;
      case TScript::TStep::kSendGenerated:
        // Offsets run from Sent, so the peer receives exactly GeneratedBytes(Seed, 0, Count) in
        // pieces of at most kGeneratedChunk bytes.
        for (uint64_t Sent = 0; Sent < Step.Count;) {
          size_t Chunk =
              static_cast<size_t>(std::min<uint64_t>(kGeneratedChunk, Step.Count - Sent));
          std::string Bytes = GeneratedBytes(Step.Seed, Sent, Chunk);
          if (!SendAll(Fd, Bytes.data(), Bytes.size())) return;
          Sent += Chunk;
        }
        break;
      case TScript::TStep::kPause:
        // Only the wake descriptor is polled, so a timeout is the normal end; only a stop ends the
        // script.
        if (WaitFor(-1, 0, Step.Ms) == TWait::kStop) return;
        break;
      case TScript::TStep::kClose:
        return;
      case TScript::TStep::kReset: {
        // Linger on with a zero timeout makes the close in Run discard unsent data and send RST.
        linger Linger{1, 0};
        setsockopt(Fd, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
        return;
      }
      case TScript::TStep::kStaySilent:
        WaitFor(-1, 0, -1);
        return;
    }
  }
}

// Reads until the blank line that ends the request; false when the server is stopping or
// the peer went away before it.
bool TScriptedServer::ReadRequestBytes(int Fd, std::string& Request) {
  // The whole accumulated text is searched each round, so a "\r\n\r\n" split across two recv calls
  // is still found. Bytes after it stay in Request and are recorded too.
  char Buffer[4096];
  while (Request.find("\r\n\r\n") == std::string::npos) {
    if (WaitFor(Fd, POLLIN, -1) != TWait::kReady) return false;
    ssize_t N = recv(Fd, Buffer, sizeof Buffer, 0);
    // Accepted sockets are non-blocking, so EAGAIN only means the poll woke early; the loop polls
    // again.
    if (N < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (N <= 0) return false;
    Request.append(Buffer, static_cast<size_t>(N));
  }
  return true;
}

bool TScriptedServer::SendAll(int Fd, const char* Data, size_t Length) {
  size_t Done = 0;
  while (Done < Length) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in the
    // test process.
    ssize_t N = send(Fd, Data + Done, Length - Done, MSG_NOSIGNAL);
    if (N > 0) {
      Done += static_cast<size_t>(N);
    } else if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (WaitFor(Fd, POLLOUT, -1) != TWait::kReady) return false;
    } else {
      return false;
    }
  }
  return true;
}
