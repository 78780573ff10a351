#include "transfer/HttpAttempt.h"

#include <chrono>
#include <string_view>

#include "platform/Sleep.h"
#include "transfer/HttpAddress.h"
#include "transfer/HttpRequest.h"

namespace {

constexpr int kFirstWaitPause = 300;  // ms
constexpr int kRedirectBudget = 2;

}  // namespace

TAttemptOutcome THttpAttempts::Run(const std::string& URL, const std::string& Referer,
                                   bool KeepAlive) {
  THttpAddress Address;
  if (!SplitHttpAddress(URL, Address)) return TAttemptOutcome::kFailed;
  int RedirectBudget = kRedirectBudget;
  for (;;) {
    if (!Attempt(Address, Referer, KeepAlive)) {
      Socket.Close();
      return TAttemptOutcome::kFailed;
    }
    uint16_t Status = Owner.Header.StatusCode;
    if (Status == 200 || Status == 260) return TAttemptOutcome::kAccepted;
    if (Status != 301 && Status != 302) {
      Socket.Close();
      return TAttemptOutcome::kFailed;
    }
    --RedirectBudget;
    const std::string& Location = Owner.Header.Location;
    if (!IsGiven(Location) || RedirectBudget < 0) return TAttemptOutcome::kRedirectNotFollowed;
    // A target we cannot address ends the fetch: no request goes to a stale host.
    THttpAddress Next;
    Socket.Close();
    if (!RedirectTarget(Address, Location, Next)) return TAttemptOutcome::kFailed;
    Address = std::move(Next);
  }
}

// One request and its response header; false when the attempt yields no parsed header.
bool THttpAttempts::Attempt(const THttpAddress& Address, const std::string& Referer,
                            bool KeepAlive) {
  std::string IPv4 = Owner.ResolveHost(Address.Host);
  if (!Socket.Connect(IPv4, Address.Port)) return false;
  if (!SendRequest(Socket, BuildRequest(Address, Referer, KeepAlive))) return false;
  FirstBlockLength = FirstWait();
  if (FirstBlockLength <= 0) return false;
  return CutHeader();
}

// Receives the first block. Each receive waits at most for what is left of the budget, and
// that wait counts against it like the pauses, so a silent peer cannot hold the fetch.
int THttpAttempts::FirstWait() {
  Buffer.fill(0);
  Sleep(kFirstWaitPause);
  int Length;
  do {
    auto Start = std::chrono::steady_clock::now();
    Length = Socket.ReceiveWithin(Buffer.data(), Buffer.size(), WaitBudget);
    auto Waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - Start);
    Sleep(kFirstWaitPause);
    WaitBudget -= kFirstWaitPause + static_cast<int>(Waited.count());
  } while (Length <= 0 && WaitBudget >= 0);
  return Length;
}

// The whole header must stand in the first block, before any zero byte.
bool THttpAttempts::CutHeader() {
  std::string_view Block(Buffer.data(), static_cast<size_t>(FirstBlockLength));
  Block = Block.substr(0, Block.find('\0'));
  size_t BlankLine = Block.find("\r\n\r\n");
  if (BlankLine == std::string_view::npos) return false;
  Owner.ParseHeader(std::string(Block.substr(0, BlankLine + 2)));
  BodyOffset = static_cast<int>(BlankLine + 4);
  return true;
}
