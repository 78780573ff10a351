// The HTTP side of the service: /parse.php, /relay/<token>/<name> and the home page, served
// by cpp-httplib's thread pool.
//
// Lifetime: Bind, then Run on one thread (it blocks); Stop from any thread ends Run. The
// object must outlive Run.
#pragma once

#include <memory>
#include <string>

#include "resolver/FetchOptions.h"
#include "resolver/TokenStore.h"

struct TServiceOptions {
  TFetchOptions Fetch;
  int Threads = 64;
  bool Log = true;  // one line per request on stderr
};

class TService {
 public:
  explicit TService(TServiceOptions Options);
  ~TService();
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // Binds Address:Port; Port 0 takes a free one. Returns the bound port, or -1.
  int Bind(const std::string& Address, int Port);
  // Serves until Stop. False when not bound or the server failed.
  bool Run();
  // Ends Run: no new connection is taken; requests in progress finish. Any thread.
  void Stop();

  TTokenStore& Tokens() { return Store; }

 private:
  class TServer;
  void Route();
  void Log(const std::string& Line);

  TServiceOptions Options;
  TTokenStore Store;
  std::unique_ptr<TServer> Server;
};
