// Helpers for the resolving service's tests: the service run in-process on a free loopback
// port, a raw client for it, and its reply read with the program's record pattern.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "job/VideoReply.h"
#include "platform/PerlRegEx.h"
#include "resolver/Service.h"

struct TReadReply {
  std::vector<std::string> Titles, Addresses;
};

// Every record of Reply as the program's record pattern takes it.
inline TReadReply ReadReplyRecords(const std::string& Reply) {
  TReadReply Out;
  TPerlRegEx Records;
  Records.SetSubject(Reply);
  Records.SetRegEx(VideoRecordPattern);
  while (Records.MatchAgain()) {
    Out.Titles.push_back(Records.Groups(2));
    Out.Addresses.push_back(Records.Groups(3));
  }
  return Out;
}

// The service on 127.0.0.1 and a port the system chose, from construction to destruction.
// Create and destroy on one thread.
class TServiceUnderTest {
 public:
  explicit TServiceUnderTest(TServiceOptions Options) : Service(WithoutLog(Options)) {
    Port = Service.Bind("127.0.0.1", 0);
    if (Port > 0) Runner = std::thread([this] { Service.Run(); });
  }
  ~TServiceUnderTest() {
    Service.Stop();
    if (Runner.joinable()) Runner.join();
  }

  int Port = -1;
  TService Service;

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(Port); }

  // GET Target (sent byte for byte) on a fresh connection; null when no answer came.
  httplib::Result Get(const std::string& Target) const {
    httplib::Client C("127.0.0.1", Port);
    C.set_url_encode(false);
    C.set_connection_timeout(10);
    C.set_read_timeout(60);
    return C.Get(Target);
  }

  // The reply to the program's query for PageUrl.
  std::string Parse(const std::string& PageUrl) const {
    httplib::Result R = Get("/parse.php?flag=&format=&kw=" + PageUrl);
    return R ? R->body : "<no answer>";
  }

 private:
  static TServiceOptions WithoutLog(TServiceOptions O) {
    O.Log = false;
    return O;
  }
  std::thread Runner;
};
