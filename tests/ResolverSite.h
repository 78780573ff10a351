// The loopback site that the resolving service's tests resolve: pages of every kind served
// by nginx, once over http and once over https with a CA made for the test.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "RealServers.h"
#include "resolver/Service.h"

struct TResolverSite {
  static constexpr int64_t BigSize = 64 << 20;

  TResolverSite() : Root("velmora-site"), Plain(Options(Root)), Tls(TlsOptions(Root)) {}

  TTempDir Root;
  TNginxServer Plain, Tls;

  // The access log of Server once it holds Needle (nginx logs a request after its end).
  static std::string LogWith(const TNginxServer& Server, const std::string& Needle) {
    std::string Log;
    for (int I = 0; I < 500; ++I) {
      Log = ReadTextFile(Server.AccessLogPath());
      if (Log.find(Needle) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Log;
  }

 private:
  static void MakeFiles(const TTempDir& R) {
    WriteTextFile(R / "video.html",
                  "<html><head><title>  A  clip\n</title></head><body>"
                  "<video src='clip.mp4'></video></body></html>");
    mkdir((R / "sub").c_str(), 0755);
    WriteTextFile(R / "sub/rel.html", "<video><source src='v.mp4'></video>");
    WriteTextFile(R / "kinds.html", R"(<html><head><title>Page</title>
      <meta property="og:title" content="Kinds &amp; more">
      <meta property="og:video" content="/og.mp4"></head><body>
      <video data-src="v1.webm"></video>
      <a href="/og.mp4">same again</a><a href="file.flv?x=1">a link</a>
      <script type="application/ld+json">{"@graph":[{"@type":"VideoObject",
        "contentUrl":"https://cdn.test/ld.mp4"}]}</script></body></html>)");
    // "中文" in GBK, declared only in the page.
    WriteTextFile(R / "gbk.html",
                  "<meta charset='gbk'><title>\xD6\xD0\xCE\xC4</title><video src='g.mp4'>");
    WriteTextFile(R / "none.html", "<html><title>nothing</title><p>no film here</p></html>");
    WriteTextFile(R / "data.txt", "<video src='x.mp4'></video>");
    std::string Big = "<video src='big.mp4'></video><!--";
    Big.append(9 << 20, 'x');
    WriteTextFile(R / "big.html", Big + "-->");
    MakeRandomFile(R / "clip.mp4", 100000, 1);
    mkdir((R / "raw").c_str(), 0755);
    MakeRandomFile(R / "raw/film.mkv", 1000, 2);
    MakeRandomFile(R / "big.mp4", BigSize, 3);
  }

  static constexpr const char* Config =
      "location = /moved { return 302 /sub/rel.html; }\n"
      "location = /loop { return 302 /loop; }\n"
      "location = /toftp { return 302 ftp://127.0.0.1/v.mp4; }\n"
      "location /raw/ { types { } default_type application/octet-stream; }\n";

  static TNginxOptions Options(const TTempDir& R) {
    MakeFiles(R);
    return {.DocumentRoot = R.Path(), .ServerConfig = Config};
  }
  static TNginxOptions TlsOptions(const TTempDir& R) {
    return {.DocumentRoot = R.Path(), .ServerConfig = Config, .Tls = true};
  }
};

// A test suite that resolves the site: one site for the whole suite, and the options that let
// a service trust its https half.
class ResolverSiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Site = new TResolverSite; }
  static void TearDownTestSuite() {
    delete Site;
    Site = nullptr;
  }

  static TServiceOptions Options() {
    TServiceOptions O;
    O.Fetch.CaFile = Site->Tls.CaFile();
    return O;
  }

  static inline TResolverSite* Site = nullptr;
};
