// The resolving service over HTTP against a loopback site served by nginx (plain and TLS):
// each kind of page, the failures, the https relay, and many clients at once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "ResolverSite.h"
#include "ResolverSupport.h"

namespace {

class ResolverService : public ResolverSiteTest {
 protected:
  // Fetches a relay (or any) address from the service into a file; returns the response.
  httplib::Result FetchToFile(const std::string& Address, const std::string& Path) {
    // The address must start with the service's origin; what follows it is sent as the request
    // path.
    std::string Prefix = Service.Origin();
    EXPECT_EQ(Address.rfind(Prefix, 0), 0u) << Address;
    httplib::Client C("127.0.0.1", Service.Port);
    // URL encoding is off, so the path is sent exactly as the service wrote it.
    C.set_url_encode(false);
    C.set_read_timeout(60);
    std::ofstream Out(Path, std::ios::binary);
    // The body is streamed into the file as it arrives; returning false when a write fails stops
    // the transfer.
    return C.Get(Address.substr(Prefix.size()), [&](const char* Data, size_t Length) {
      Out.write(Data, std::streamsize(Length));
      return bool(Out);
    });
  }

  // These point into the shared site, so its root and servers can be named briefly in each test.
  TTempDir* Root = &Site->Root;
  TNginxServer* Plain = &Site->Plain;
  TNginxServer* Tls = &Site->Tls;
  TServiceUnderTest Service{Options()};
  TTempDir Out{"velmora-out"};
};

TEST_F(ResolverService, AVideoPageResolvesToItsFile) {
  httplib::Result R = Service.Get("/parse.php?flag=&format=&kw=" + Plain->URL("/video.html"));
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  EXPECT_EQ(R->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  // The reply is sent with a Content-Length equal to its body size rather than in chunks.
  EXPECT_EQ(R->get_header_value("Content-Length"), std::to_string(R->body.size()));
  EXPECT_EQ(R->body,
            "<$>\r\n<N>A clip\r\n<P>video\r\n<U>" + Plain->URL("/clip.mp4") + "\r\n<C>\r\n");
}

TEST_F(ResolverService, EveryKindOfReferenceInPageOrderOnceEach) {
  TReadReply Got = ReadReplyRecords(Service.Parse(Plain->URL("/kinds.html")));
  ASSERT_EQ(Got.Addresses.size(), 4u);
  EXPECT_EQ(Got.Addresses[0], Plain->URL("/og.mp4"));
  EXPECT_EQ(Got.Addresses[1], Plain->URL("/v1.webm"));
  EXPECT_EQ(Got.Addresses[2], Plain->URL("/file.flv?x=1"));
  EXPECT_EQ(Got.Addresses[3].rfind(Service.Origin() + "/relay/", 0), 0u);  // https goes relayed
  EXPECT_EQ(Got.Addresses[3].substr(Got.Addresses[3].size() - 7), "/ld.mp4");
  EXPECT_EQ(Got.Titles, (std::vector<std::string>{"Kinds & more - 1", "Kinds & more - 2",
                                                  "Kinds & more - 3", "Kinds & more - 4"}));
}

TEST_F(ResolverService, ARedirectedPageResolvesAgainstWhereItLanded) {
  // /moved redirects, and the file's relative reference is resolved against the address the page
  // was finally read from.
  TReadReply Got = ReadReplyRecords(Service.Parse(Plain->URL("/moved")));
  EXPECT_EQ(Got.Addresses, std::vector<std::string>{Plain->URL("/sub/v.mp4")});
  // The page has no title, so the entry is named after its file, v.
  EXPECT_EQ(Got.Titles, std::vector<std::string>{"v"});  // untitled: named after the file
}

TEST_F(ResolverService, ALegacyCharsetPageGivesUtf8Titles) {
  TReadReply Got = ReadReplyRecords(Service.Parse(Plain->URL("/gbk.html")));
  EXPECT_EQ(Got.Titles, std::vector<std::string>{"\xE4\xB8\xAD\xE6\x96\x87"});
  EXPECT_EQ(Got.Addresses, std::vector<std::string>{Plain->URL("/g.mp4")});
}

// A video address is listed as the file itself without its body being read; film.mkv counts
// through its extension even though served as octet-stream.
TEST_F(ResolverService, AVideoAddressIsItsOwnEntryAndItsBodyIsNotRead) {
  EXPECT_EQ(ReadReplyRecords(Service.Parse(Plain->URL("/big.mp4"))).Addresses,
            std::vector<std::string>{Plain->URL("/big.mp4")});
  EXPECT_EQ(ReadReplyRecords(Service.Parse(Plain->URL("/raw/film.mkv"))).Addresses,
            std::vector<std::string>{Plain->URL("/raw/film.mkv")});  // octet-stream + .mkv
  std::string Log = TResolverSite::LogWith(*Plain, "GET /big.mp4 HTTP/1.1\" 200 ");
  size_t At = Log.find("GET /big.mp4 HTTP/1.1\" 200 ");
  ASSERT_NE(At, std::string::npos) << Log;
  // 27 is the length of the searched text, so the substring begins at nginx's bytes-sent number;
  // stoll stops at the following space.
  EXPECT_LT(std::stoll(Log.substr(At + 27)), 16 << 20) << "bytes sent for a 64 MiB file";
}

TEST_F(ResolverService, ThePageAddressGoesUpstreamWithItsOwnQuery) {
  // The page's own query, with its own kw=3, must reach the site unchanged.
  TReadReply Got = ReadReplyRecords(Service.Parse(Plain->URL("/video.html?a=1&b=2&kw=3")));
  EXPECT_EQ(Got.Addresses.size(), 1u);
  EXPECT_NE(TResolverSite::LogWith(*Plain, "GET /video.html?a=1&b=2&kw=3 ")
                .find("GET /video.html?a=1&b=2&kw=3 "),
            std::string::npos);
}

struct Refusal {
  const char* Path;  // on the plain site, or a whole address
  const char* Reason;
};

TEST_F(ResolverService, PagesWithoutFilesGiveNoRecordAndSayWhy) {
  for (const Refusal& C : {
           Refusal{"/none.html", "the page names no video file"},
           Refusal{"/data.txt", "not an HTML page (Content-Type: text/plain)"},
           Refusal{"/big.html", "the page is larger than 8 MiB"},
           Refusal{"/missing.html", "the page answered HTTP 404"},
           Refusal{"/loop", "Maximum (10) redirects followed"},
           Refusal{"/toftp", "ftp"},
           Refusal{"file:///etc/passwd", "only http and https pages are read, not file:"},
           Refusal{"ftp://127.0.0.1/v.mp4", "only http and https pages are read, not ftp:"},
           Refusal{"gopher://127.0.0.1/1", "only http and https pages are read, not gopher:"},
           Refusal{"", "no page address (kw=) given"},
       }) {
    // A leading '/' means a path on the plain site; the empty string has '\0' there and so is sent
    // as no page address.
    std::string Page = C.Path[0] == '/' ? Plain->URL(C.Path) : C.Path;
    std::string Reply = Service.Parse(Page);
    EXPECT_TRUE(ReadReplyRecords(Reply).Addresses.empty()) << Reply;
    EXPECT_NE(Reply.find(C.Reason), std::string::npos) << Page << ": " << Reply;
  }
}

TEST_F(ResolverService, AnHttpsPageAndFileComeThroughTheRelayByteForByte) {
  TReadReply Got = ReadReplyRecords(Service.Parse(Tls->URL("/video.html")));
  ASSERT_EQ(Got.Addresses.size(), 1u);
  const std::string& Relay = Got.Addresses[0];
  EXPECT_EQ(Relay.rfind(Service.Origin() + "/relay/", 0), 0u) << Relay;
  // The relay address ends in the file's name, so the program can still take its extension from
  // it.
  EXPECT_EQ(VideoExtension(Relay), ".mp4");  // the program still sees the file's extension

  httplib::Result R = FetchToFile(Relay, Out / "clip.mp4");
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  // The relay passes on the upstream length instead of switching to chunked framing.
  EXPECT_EQ(R->get_header_value("Content-Length"), "100000");
  EXPECT_FALSE(R->has_header("Transfer-Encoding"));
  EXPECT_EQ(DescribeFileDifference(Root->Path() + "/clip.mp4", Out / "clip.mp4"), "");
  // Sent upstream as a browser would, with the page as referer.
  std::string Line =
      "\"GET /clip.mp4 HTTP/1.1\" 200 100000 \"" + Tls->URL("/video.html") + "\" \"Mozilla/5.0";
  std::string Log = TResolverSite::LogWith(*Tls, Line);
  EXPECT_NE(Log.find(Line), std::string::npos) << Log;
}

TEST_F(ResolverService, ARelayStreamsA64MiBFileUnchanged) {
  TReadReply Got = ReadReplyRecords(Service.Parse(Tls->URL("/big.mp4")));
  ASSERT_EQ(Got.Addresses.size(), 1u);
  httplib::Result R = FetchToFile(Got.Addresses[0], Out / "big.mp4");
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  // 64 << 20 is 67108864 bytes, the whole file length sent up front.
  EXPECT_EQ(R->get_header_value("Content-Length"), std::to_string(64 << 20));
  EXPECT_FALSE(R->has_header("Transfer-Encoding"));
  EXPECT_EQ(DescribeFileDifference(Root->Path() + "/big.mp4", Out / "big.mp4"), "");
}

TEST_F(ResolverService, ARangeRequestGetsTheWholeFile) {
  TReadReply Got = ReadReplyRecords(Service.Parse(Tls->URL("/clip.mp4")));
  ASSERT_EQ(Got.Addresses.size(), 1u);
  httplib::Client C("127.0.0.1", Service.Port);
  // The Range header is not passed on: the relay answers 200 with the whole file, not 206 with ten
  // bytes.
  httplib::Result R =
      C.Get(Got.Addresses[0].substr(Service.Origin().size()), {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  EXPECT_EQ(R->body, ReadTextFile(Root->Path() + "/clip.mp4"));
}

TEST_F(ResolverService, AnUpstreamWithoutLengthIsRelayedUntilClose) {
  httplib::Server Upstream;  // answers in chunked framing, which the relay must not pass on
  std::string Body;
  for (int I = 0; I < 3000; ++I) Body += "chunk " + std::to_string(I) + "\n";
  Upstream.Get("/chunked", [&](const httplib::Request&, httplib::Response& Res) {
    // The upstream sends the body in pieces of at most 1000 bytes and gives no length.
    Res.set_chunked_content_provider("video/mp4", [&](size_t Offset, httplib::DataSink& Sink) {
      if (Offset >= Body.size()) {
        Sink.done();
        return true;
      }
      return Sink.write(Body.data() + Offset, std::min<size_t>(1000, Body.size() - Offset));
    });
  });
  int Port = Upstream.bind_to_any_port("127.0.0.1");
  std::thread Runner([&] { Upstream.listen_after_bind(); });
  std::string Token =
      Service.Service.Tokens().Issue({"http://127.0.0.1:" + std::to_string(Port) + "/chunked", ""});

  httplib::Result R = Service.Get("/relay/" + Token + "/chunked.mp4");
  // The upstream is stopped and its thread joined before the ASSERT, which returns early; a
  // joinable std::thread destroyed that way would end the process with std::terminate.
  Upstream.stop();
  Runner.join();
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  EXPECT_FALSE(R->has_header("Content-Length"));
  EXPECT_FALSE(R->has_header("Transfer-Encoding"));
  // Without a length or chunks, the relay marks the connection to close, and the body ends when it
  // closes.
  EXPECT_EQ(R->get_header_value("Connection"), "close");
  EXPECT_EQ(R->body, Body);
}

TEST_F(ResolverService, TheRelayIsNoOpenProxy) {
  // An unissued token of the right form, a malformed one and an uppercase one must all be answered
  // 404, so the relay only fetches addresses it has itself issued.
  for (const std::string& Path :
       {"/relay/" + std::string(32, 'a') + "/v.mp4", std::string("/relay/xyz/v.mp4"),
        "/relay/" + std::string(32, 'A') + "/v.mp4"}) {
    httplib::Result R = Service.Get(Path);
    ASSERT_TRUE(R);
    EXPECT_EQ(R->status, 404) << Path;
  }
  // An issued token whose file is gone says so instead of sending a body.
  std::string Token = Service.Service.Tokens().Issue({Tls->URL("/gone.mp4"), ""});
  httplib::Result R = Service.Get("/relay/" + Token + "/gone.mp4");
  ASSERT_TRUE(R);
  // An upstream error becomes 502 with a text naming the upstream status, not a relayed error
  // body.
  EXPECT_EQ(R->status, 502);
  EXPECT_EQ(R->body, "the file's server answered HTTP 404\n");
}

TEST_F(ResolverService, TwoHundredClientsAtOnceAreAllAnswered) {
  std::atomic<int> Answered{0};
  std::vector<std::thread> Clients;
  // 200 threads each run one full parse at once, and every one must get back its single record.
  for (int I = 0; I < 200; ++I)
    Clients.emplace_back([&] {
      if (ReadReplyRecords(Service.Parse(Plain->URL("/video.html"))).Addresses.size() == 1)
        ++Answered;
    });
  for (std::thread& T : Clients) T.join();
  EXPECT_EQ(Answered, 200);
}

TEST_F(ResolverService, TheHomePageExplainsAndOffersTheForm) {
  httplib::Result R = Service.Get("/");
  ASSERT_TRUE(R);
  EXPECT_EQ(R->status, 200);
  EXPECT_EQ(R->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The home page must carry the Chinese heading "视频地址解析" and the English name, and a form that
  // sends kw to /parse.php.
  for (const char* Part :
       {"视频地址解析", "video address resolver", "action=\"/parse.php\"", "name=\"kw\""})
    EXPECT_NE(R->body.find(Part), std::string::npos) << Part;
}

}  // namespace
