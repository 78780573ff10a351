/*
 * Looks a host name up for IPv4 addresses and returns one as dotted text, or the name itself when
 * nothing is found.
 */
#include "platform/NameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::string ResolveIPv4(const std::string& HostName) noexcept {
  try {
    // Every early return hands back this unchanged name.
    std::string Result = HostName;
    // A name with a zero byte in it would be looked up cut short: it names nothing.
    if (HostName.find('\0') != std::string::npos) return Result;
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* List = nullptr;
    if (getaddrinfo(HostName.c_str(), nullptr, &Hints, &List) != 0) return Result;
    for (addrinfo* Entry = List; Entry != nullptr; Entry = Entry->ai_next) {
      if (Entry->ai_family != AF_INET || Entry->ai_addr == nullptr) continue;
      char Text[INET_ADDRSTRLEN];
      const auto* Address = reinterpret_cast<const sockaddr_in*>(Entry->ai_addr);
      if (inet_ntop(AF_INET, &Address->sin_addr, Text, sizeof Text) != nullptr) Result = Text;
    }
    freeaddrinfo(List);
    return Result;
  } catch (...) {
    return HostName;
  }
}
