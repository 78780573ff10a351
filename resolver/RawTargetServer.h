// cpp-httplib's server, taught to take the program's queries. The program puts the page
// address into the query unencoded, so a request target may hold a second "?" or a space,
// which cpp-httplib answers with 400. This server hands cpp-httplib a request line with those
// bytes escaped, then gives the handlers the target exactly as it came (Request::target).
//
// One request per connection (answered with "Connection: close"); Range headers ignored, so
// every body goes out whole; a listen backlog wide enough for bursts of clients. Same threading
// rules as httplib::Server.
#pragma once

#include <httplib.h>

class TRawTargetServer : public httplib::Server {
 public:
  // After bind_to_port or bind_to_any_port: lets the kernel queue SOMAXCONN connections
  // instead of cpp-httplib's 5, so a burst waits in the queue rather than on SYN retries.
  void WidenBacklog();

  // Timeouts for each wait on the socket, in seconds.
  void SetTimeouts(int ReadSeconds, int WriteSeconds);

 private:
  bool process_and_close_socket(socket_t Sock) override;

  int ReadTimeout = 10;
  int WriteTimeout = 60;
};

// The request line that cpp-httplib can parse for Line (without its CR LF): in the target
// (between the first and the last space) each space becomes "%20" and each "?" after the
// first "%3F". Target receives the target as it stands. Line unchanged, Target empty, when it
// has fewer than two spaces.
std::string ParsableRequestLine(const std::string& Line, std::string& Target);
