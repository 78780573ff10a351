/*
 * Maps random tokens to relay targets under one mutex. Issue turns 16 random bytes into 32 hex
 * digits and records the target with its issue time. Find answers only while the token is younger
 * than Lifetime. DropStale runs before each insert and trims Order from the front.
 */
#include "resolver/TokenStore.h"

#include "resolver/SecureRandom.h"

TTokenStore::TTokenStore(std::chrono::seconds Lifetime, size_t Capacity)
    : Lifetime(Lifetime), Capacity(Capacity) {}

std::string TTokenStore::Issue(TRelayTarget Target, TClock::time_point Now) {
  unsigned char Bytes[16];
  SecureRandomBytes(Bytes, sizeof Bytes);
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Token;
  for (unsigned char B : Bytes) {
    Token += Hex[B >> 4];
    Token += Hex[B & 15];
  }
  std::lock_guard<std::mutex> Guard(Lock);
  DropStale(Now);
  Tokens[Token] = TIssued{std::move(Target), Now};
  Order.push_back(Token);
  return Token;
}

std::optional<TRelayTarget> TTokenStore::Find(const std::string& Token,
                                              TClock::time_point Now) const {
  std::lock_guard<std::mutex> Guard(Lock);
  auto It = Tokens.find(Token);
  if (It == Tokens.end() || Now - It->second.Issued >= Lifetime) return std::nullopt;
  return It->second.Target;
}

void TTokenStore::DropStale(TClock::time_point Now) {
  while (!Order.empty()) {
    auto It = Tokens.find(Order.front());
    bool Stale = It == Tokens.end() || Now - It->second.Issued >= Lifetime;
    // With Capacity 2 and two live tokens, the oldest is dropped, the size of 1 ends the loop, and
    // the insert brings the count back to 2.
    if (!Stale && Tokens.size() < Capacity) break;
    if (It != Tokens.end()) Tokens.erase(It);
    Order.pop_front();
  }
}
