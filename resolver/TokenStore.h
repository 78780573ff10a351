// The relay's tokens: each a 128-bit random id issued for exactly one upstream file, valid
// for a fixed time. Thread-safe: any thread may call any member at any time.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct TRelayTarget {
  std::string Url;      // the upstream file address
  std::string Referer;  // sent upstream; empty for none
};

class TTokenStore {
 public:
  using TClock = std::chrono::steady_clock;

  // Tokens live for Lifetime; beyond Capacity live tokens the oldest are dropped.
  explicit TTokenStore(std::chrono::seconds Lifetime = std::chrono::hours(24),
                       size_t Capacity = 200000);

  // A new token for Target: 32 lower-case hex digits. Throws when randomness fails.
  std::string Issue(TRelayTarget Target, TClock::time_point Now = TClock::now());

  // The target of Token if this store issued it and it is younger than Lifetime.
  std::optional<TRelayTarget> Find(const std::string& Token,
                                   TClock::time_point Now = TClock::now()) const;

 private:
  struct TIssued {
    TRelayTarget Target;
    TClock::time_point Issued;
  };
  void DropStale(TClock::time_point Now);

  const std::chrono::seconds Lifetime;
  const size_t Capacity;
  mutable std::mutex Lock;
  std::unordered_map<std::string, TIssued> Tokens;
  std::deque<std::string> Order;  // oldest first
};
