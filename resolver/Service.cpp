/*
 * Runs the HTTP service on a TRawTargetServer subclass, so handlers see raw request targets. The
 * constructor sizes the thread pool, sets socket timeouts and options, and installs the routes.
 * /parse.php reads kw= from the raw query, resolves the page, and hands each https file to
 * Store.Issue, building a relay address that points back at this service. /relay/<token> looks the
 * token up in the same Store, opens the upstream file and streams it through ServeRelay, logging
 * when the provider is released. Bind, Run and Stop pass straight to the server, and one static
 * mutex keeps log lines whole.
 */
#include "resolver/Service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "resolver/CurlHandle.h"
#include "resolver/HomePage.h"
#include "resolver/RawTargetServer.h"
#include "resolver/Resolve.h"
#include "resolver/Titles.h"
#include "resolver/Upstream.h"
#include "resolver/Url.h"

// Defined here so the header only needs a forward declaration.
class TService::TServer : public TRawTargetServer {};

namespace {

using TClock = std::chrono::steady_clock;

long long MillisSince(TClock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count();
}

// This service as the client reached it, for addresses that point back at it.
std::string SelfAddress(const httplib::Request& Req) {
  std::string Host =
      Req.local_addr.find(':') != std::string::npos ? "[" + Req.local_addr + "]" : Req.local_addr;
  return "http://" + Host + ":" + std::to_string(Req.local_port);
}

std::string RelayFileName(const std::string& FileUrl) {
  std::string Name = LastSegment(UrlPath(FileUrl));
  // Falls back to "video" when the path has no last segment.
  return Name.empty() ? "video" : Name;
}

std::string RawQuery(const httplib::Request& Req) {
  size_t Mark = Req.target.find('?');
  // Req.target holds the raw bytes, so everything after the first "?" comes back, including an
  // unencoded page address with its own "?".
  return Mark == std::string::npos ? std::string() : Req.target.substr(Mark + 1);
}

// What one relay answer keeps between the provider's calls. Chunk and the upstream's buffer
// trade places on every read, so both keep their capacity instead of growing anew.
struct TRelayState {
  // Counts bytes accepted by the sink, reported when the provider is released.
  int64_t Sent = 0;
  std::string Chunk;
};

void ServeRelay(const std::shared_ptr<TUpstream>& Up, httplib::Response& Res,
                std::function<void(bool, int64_t)> Finished) {
  auto State = std::make_shared<TRelayState>();
  // Captures State, so the byte count is still there when Finished runs after the last provider
  // call.
  auto Release = [State, Finished](bool Success) { Finished(Success, State->Sent); };
  std::string Type = Up->ContentType().empty() ? "application/octet-stream" : Up->ContentType();
  // A known length gives a fixed-length body. Otherwise the body runs until the connection closes.
  if (Up->Length() >= 0) {
    // Ranges are cleared before routing, so the provider is asked from offset 0 onwards.
    Res.set_content_provider(
        size_t(Up->Length()), Type,
        [Up, State](size_t, size_t Length, httplib::DataSink& Sink) {
          if (!Up->Read(State->Chunk)) return false;  // the upstream ended short or failed
          // Never passes the length the provider still expects, so bytes beyond the declared
          // length are dropped.
          size_t Take = std::min(State->Chunk.size(), Length);
          if (!Sink.write(State->Chunk.data(), Take)) return false;
          State->Sent += int64_t(Take);
          return true;
        },
        Release);
  } else {
    // No length: the body runs until the connection closes (every connection of this server
    // closes after one answer), never in chunked framing.
    Res.set_content_provider(
        Type,
        [Up, State](size_t, httplib::DataSink& Sink) {
          if (!Up->Read(State->Chunk)) {
            // Read returning false with no Error means the upstream ended normally, so the body is
            // finished. With an Error, the transfer is cut short.
            if (!Up->Error().empty()) return false;
            Sink.done();
            return true;
          }
          State->Sent += int64_t(State->Chunk.size());
          return Sink.write(State->Chunk.data(), State->Chunk.size());
        },
        Release);
  }
}

}  // namespace

TService::TService(TServiceOptions Opts)
    : Options(std::move(Opts)), Server(std::make_unique<TServer>()) {
  // Curl is set up before the pool can start any request on another thread.
  EnsureCurlReady();
  int Threads = Options.Threads;
  // The pool gets Options.Threads workers.
  Server->new_task_queue = [Threads] { return new httplib::ThreadPool(size_t(Threads)); };
  Server->SetTimeouts(10, 60);
  // cpp-httplib would also set SO_REUSEPORT, letting a second service share the port
  // unnoticed; a port that is taken must fail the start instead.
  Server->set_socket_options([](socket_t Sock) {
    int Yes = 1;
    // Only SO_REUSEADDR is set, so a restart can bind a port whose old connections linger.
    setsockopt(Sock, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
  });
  Route();
}

TService::~TService() {
  Stop();
}

int TService::Bind(const std::string& Address, int Port) {
  int Bound = Port;
  // Port 0 takes the port chosen by bind_to_any_port, which is -1 on failure. A failed
  // bind_to_port also gives -1.
  if (Port == 0)
    Bound = Server->bind_to_any_port(Address);
  else if (!Server->bind_to_port(Address, Port))
    Bound = -1;
  // The backlog is widened only after a successful bind, when the listening socket exists.
  if (Bound > 0) Server->WidenBacklog();
  return Bound;
}

bool TService::Run() {
  return Server->listen_after_bind();
}

void TService::Stop() {
  Server->stop();
}

void TService::Log(const std::string& Line) {
  if (!Options.Log) return;
  // A static mutex shared by every TService, so lines from different pool threads never
  // interleave.
  static std::mutex Lock;
  std::lock_guard<std::mutex> Guard(Lock);
  std::fprintf(stderr, "%s\n", Line.c_str());
}

void TService::Route() {
  Server->Get("/", [](const httplib::Request&, httplib::Response& Res) {
    Res.set_content(HomePageHtml(), "text/html; charset=utf-8");
  });

  Server->Get("/parse.php", [this](const httplib::Request& Req, httplib::Response& Res) {
    TClock::time_point Start = TClock::now();
    std::string Page = PageAddressFromQuery(RawQuery(Req));
    std::string Self = SelfAddress(Req);
    TResolution R =
        ResolvePage(Page, Options.Fetch, [&](const std::string& File, const std::string& From) {
          // The /relay/ route only matches a token of 32 lowercase hex digits followed by an
          // optional path. The trailing file name is ignored when the address is served.
          return Self + "/relay/" + Store.Issue({File, From}) + "/" + RelayFileName(File);
        });
    // The time covers parsing the query, fetching and scanning.
    std::string Took = " (" + std::to_string(MillisSince(Start)) + " ms)";
    if (R.Entries.empty()) {
      Res.set_content(WriteEmptyReply(R.Reason), "text/plain; charset=utf-8");
      Log("parse " + OneLine(Page) + " -> no file: " + OneLine(R.Reason) + Took);
    } else {
      Res.set_content(WriteReply(R.Entries), "text/plain; charset=utf-8");
      Log("parse " + OneLine(Page) + " -> " + std::to_string(R.Entries.size()) + " files" + Took);
    }
  });

  Server->Get("/relay/([0-9a-f]{32})(/.*)?", [this](const httplib::Request& Req,
                                                    httplib::Response& Res) {
    TClock::time_point Start = TClock::now();
    // Group 1 of the route's pattern is the token.
    std::string Token = Req.matches[1];
    std::optional<TRelayTarget> Target = Store.Find(Token);
    // Only the first 8 characters of the token go into the log.
    std::string Tag = "relay " + Token.substr(0, 8) + "… ";
    if (!Target) {
      Res.status = 404;
      Res.set_content("unknown or expired relay address\n", "text/plain; charset=utf-8");
      Log(Tag + "-> 404 unknown token");
      return;
    }
    Tag += Target->Url;
    std::string Error;
    std::shared_ptr<TUpstream> Up = TUpstream::Open(*Target, Options.Fetch, Error);
    // An upstream that opened but answered outside 2xx is also turned into a 502.
    if (Up && Up->Status() / 100 != 2)
      Error = "the file's server answered HTTP " + std::to_string(Up->Status());
    if (!Up || !Error.empty()) {
      Res.status = 502;
      Res.set_content(Error + "\n", "text/plain; charset=utf-8");
      Log(Tag + " -> 502 " + OneLine(Error));
      return;
    }
    // Tag, Start and Up are captured by value because the body streams after this handler returns.
    // Holding Up keeps the upstream open until the provider is released.
    ServeRelay(Up, Res, [this, Tag, Start, Up](bool Success, int64_t Sent) {
      Log(Tag + " -> " + std::to_string(Sent) + " bytes" +
          (Success ? ""
                   : ", cut short: " + OneLine(Up->Error().empty() ? "client gone" : Up->Error())) +
          " (" + std::to_string(MillisSince(Start)) + " ms)");
    });
  });

  // /parse.php and /relay/ log their own richer line; every other request gets this one.
  Server->set_logger([this](const httplib::Request& Req, const httplib::Response& Res) {
    // A /relay/ request with an unknown token also matches the route, so its 404 is logged only
    // once, by the handler.
    bool Relayed = Req.matches.size() > 1;  // only the relay's route has groups
    if (Req.path != "/parse.php" && !Relayed)
      Log(Req.method + " " + OneLine(Req.target) + " -> " + std::to_string(Res.status));
  });

  Server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& Res, std::exception_ptr) {
        // Any exception becomes a 500 with a fixed text; its details are not sent.
        Res.status = 500;
        Res.set_content("internal error\n", "text/plain; charset=utf-8");
      });
}
