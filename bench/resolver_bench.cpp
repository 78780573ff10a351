// The resolving service's figures: how long /parse.php takes for a 1 MiB page with 500 video
// links (and how much of it is the page scan), and the https relay's throughput as a ratio to
// curl fetching the same file straight from the server. Both against nginx on loopback; the
// service runs in this process.
//
//   resolver_bench [--runs N] [--size-mib N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "RealServers.h"
#include "bench/Median.h"
#include "resolver/Extractor.h"
#include "resolver/Service.h"
#include "tests/ResolverSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double SecondsOf(F&& Work) {
  auto Start = Clock::now();
  Work();
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// About 1 MiB of ordinary markup: 500 video links among paragraphs and other links.
std::string BigPage() {
  std::string Html = "<!DOCTYPE html><html><head><title>Bench</title></head><body>\n";
  for (int I = 0; Html.size() < (1 << 20) - 4096; ++I) {
    std::string N = std::to_string(I);
    if (I < 500) Html += "<div class='item'><a href='/videos/clip" + N + ".mp4'>clip " + N + "</a>";
    Html +=
        "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. <a href='/page" +
        N + ".html'>more</a></p>";
    if (I < 500) Html += "</div>\n";
  }
  return Html + "</body></html>\n";
}

std::string Curl(const TTempDir& Dir, std::vector<std::string> Args) {
  Args.insert(Args.begin(), {"curl", "-s", "-S", "--max-time", "600"});
  WriteTextFile(Dir / "curl.out", "");  // the child appends
  if (RunCommand(Args, Dir / "curl.out", std::chrono::seconds(600)) != 0)
    throw std::runtime_error("curl failed: " + ReadTextFile(Dir / "curl.out"));
  return ReadTextFile(Dir / "curl.out");
}

}  // namespace

int main(int Argc, char** Argv) {
  int Runs = 9, SizeMiB = 256;
  for (int I = 1; I + 1 < Argc; I += 2) {
    if (!std::strcmp(Argv[I], "--runs")) Runs = std::atoi(Argv[I + 1]);
    if (!std::strcmp(Argv[I], "--size-mib")) SizeMiB = std::atoi(Argv[I + 1]);
  }
  try {
    TTempDir Root("velmora-bench-site"), Work("velmora-bench");
    const std::string Page = BigPage();
    WriteTextFile(Root / "page.html", Page);
    MakeRandomFile(Root / "big.mp4", int64_t(SizeMiB) << 20, 11);
    TNginxServer Plain({.DocumentRoot = Root.Path()});
    TNginxServer Tls({.DocumentRoot = Root.Path(), .Tls = true});

    TServiceOptions Options;
    Options.Fetch.CaFile = Tls.CaFile();
    TServiceUnderTest Service(Options);
    if (Service.Port <= 0) throw std::runtime_error("the service could not listen");
    const std::string Query = Service.Origin() + "/parse.php?flag=&format=&kw=";

    std::vector<double> Resolve, Scan;
    for (int I = 0; I < Runs; ++I) {
      // curl's own clock, so that starting the curl process is not counted.
      std::string Took = Curl(
          Work, {"-o", Work / "reply.txt", "-w", "%{time_total}", Query + Plain.URL("/page.html")});
      Resolve.push_back(std::stod(Took));
      std::string Reply = ReadTextFile(Work / "reply.txt");
      if (ReadReplyRecords(Reply).Addresses.size() != 500)
        throw std::runtime_error("expected 500 records: " + Reply.substr(0, 300));
      Scan.push_back(SecondsOf([&] { ScanPage(Page, Plain.URL("/page.html")); }));
    }
    std::printf(
        "resolve: %zu KiB page, 500 video links: median %.1f ms per request "
        "(page scan alone %.1f ms), %d runs\n",
        Page.size() >> 10, Median(Resolve) * 1e3, Median(Scan) * 1e3, Runs);

    std::string Reply = Curl(Work, {Query + Tls.URL("/big.mp4")});
    const std::vector<std::string> Addresses = ReadReplyRecords(Reply).Addresses;
    if (Addresses.empty()) throw std::runtime_error("no relay address: " + Reply);
    const std::string Relay = Addresses.front();
    std::vector<double> Direct, Relayed;
    for (int I = 0; I < std::max(3, Runs / 3); ++I) {
      Direct.push_back(SecondsOf([&] {
        Curl(Work, {"--cacert", Tls.CaFile(), "-o", "/dev/null", Tls.URL("/big.mp4")});
      }));
      Relayed.push_back(SecondsOf([&] { Curl(Work, {"-o", "/dev/null", Relay}); }));
    }
    double MiB = SizeMiB;
    std::printf(
        "relay: %d MiB over https: curl direct %.0f MiB/s, through the relay %.0f MiB/s, "
        "ratio %.2f (medians of %zu)\n",
        SizeMiB, MiB / Median(Direct), MiB / Median(Relayed), Median(Direct) / Median(Relayed),
        Direct.size());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "resolver_bench: %s\n", E.what());
    return 1;
  }
  return 0;
}
