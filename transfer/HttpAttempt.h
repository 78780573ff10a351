// The attempt loop shared by both fetches: split the address, resolve, connect, send the
// request, wait for the first block of the reply, cut and parse its header, and act on the
// status (accept, follow a redirect with a new attempt, or fail).
//
// One THttpAttempts serves one fetch on the calling thread. It owns the socket of the
// current attempt and the receive buffer, which the fetch goes on using for the body.
#pragma once

#include <array>
#include <string>

#include "platform/TcpSocket.h"
#include "transfer/HttpAddress.h"
#include "transfer/UnitDownload.h"

constexpr int kReceiveBufferSize = 4097;
constexpr int kPageWaitBudget = 5120;   // ms
constexpr int kFileWaitBudget = 10000;  // ms

enum class TAttemptOutcome {
  kAccepted,             // status 200 or 260: the socket is open, the first block buffered
  kRedirectNotFollowed,  // a 301/302 without Location, or the third in a row; socket open
  kFailed,               // nothing usable; the socket is closed
};

class THttpAttempts {
 public:
  // Owner's Header receives every parsed response; Owner resolves the hosts.
  THttpAttempts(THTTPDownload& Owner, int WaitBudgetMs) : Owner(Owner), WaitBudget(WaitBudgetMs) {}

  TAttemptOutcome Run(const std::string& URL, const std::string& Referer, bool KeepAlive);

  // Valid after kAccepted or kRedirectNotFollowed: the last response's first block.
  const char* Body() const { return Buffer.data() + BodyOffset; }
  int BodyLength() const { return FirstBlockLength - BodyOffset; }
  int FirstBlockLength = 0;

  TTcpSocket Socket;
  std::array<char, kReceiveBufferSize> Buffer{};

 private:
  bool Attempt(const THttpAddress& Address, const std::string& Referer, bool KeepAlive);
  int FirstWait();
  bool CutHeader();

  THTTPDownload& Owner;
  int WaitBudget;  // ms, shared by every first wait of the fetch
  int BodyOffset = 0;
};
