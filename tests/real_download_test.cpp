// The transfer against real servers: nginx (HTTP/1.1, keep-alive, sendfile, its own redirects)
// and Python's http.server (HTTP/1.0, closes after the body).
#include "RealServers.h"
#include "transfer/UnitDownload.h"

#include <gtest/gtest.h>

namespace {

// A queue row that keeps the last text of each cell and counts the updates.
class TTextRow : public TQueueRow {
 public:
  void SetSubItem(int Index, const std::string& Text) override {
    ASSERT_TRUE(Index >= 0 && Index < 3) << Index;
    Cells[Index] = Text;
    ++Updates[Index];
  }
  std::string Cells[3];
  int Updates[3] = {};
};

constexpr int64_t kBig = 64 << 20;
constexpr int64_t kSmall = 5 * 1000 * 1000 + 3;

class RealDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeRandomFile(Root / "clip.bin", kSmall, 11);
    WriteTextFile(Root / "page.html",
                  "<html><title>页面</title>\n" + std::string(9000, 'x') + "\n");
  }

  bool Download(const std::string& URL) {
    Record.ListItem = &Row;
    THTTPDownload Http;
    return Http.DownloadToFile(Record, URL, Target, "", true);
  }

  // The record and row of a fetch that never accepted a response.
  void ExpectUntouched() {
    EXPECT_FALSE(PathExists(Target));
    EXPECT_EQ(Record.VideoSize, 0);
    EXPECT_EQ(Record.ReceivedSize, 0);
    EXPECT_EQ(Row.Updates[1] + Row.Updates[2], 0);
  }

  // The record and row after Source arrived whole; each block is at most 4097 bytes and is
  // followed by a progress update.
  void ExpectComplete(const std::string& Source, int64_t Size) {
    EXPECT_EQ(DescribeFileDifference(Source, Target), "");
    EXPECT_EQ(Record.VideoSize, Size);
    EXPECT_EQ(Record.ReceivedSize, Size);
    EXPECT_EQ(Row.Cells[1], std::to_string(Size));
    EXPECT_EQ(Row.Cells[2], std::to_string(Size));
    EXPECT_EQ(Row.Updates[1], 1);
    EXPECT_GE(Row.Updates[2], (Size + 4096) / 4097);
  }

  TTempDir Root{"velmora-root"};
  TTempDir Out{"velmora-out"};
  std::string Target = Out / "video.bin";
  TTextRow Row;
  TDownloadRecord Record;
};

TEST_F(RealDownload, NginxSixtyFourMiBArriveByteIdentical) {
  MakeRandomFile(Root / "big.bin", kBig, 64);
  TNginxServer Nginx({.DocumentRoot = Root.Path()});
  ASSERT_TRUE(Download(Nginx.URL("/big.bin")));
  ExpectComplete(Root / "big.bin", kBig);
}

TEST_F(RealDownload, PythonHttp10DownloadArrivesByteIdentical) {
  TPythonHttpServer Python(Root.Path());
  ASSERT_TRUE(Download(Python.URL("/clip.bin")));
  ExpectComplete(Root / "clip.bin", kSmall);
}

// nginx's own redirects: absolute ones carry the port, "absolute_redirect off" sends a bare
// path.
const char* const kRedirects = R"(
    location = /one { return 302 http://127.0.0.1:$server_port/clip.bin; }
    location = /two { return 302 http://127.0.0.1:$server_port/one; }
    location = /three { return 302 http://127.0.0.1:$server_port/two; }
    location = /moved { return 301 http://127.0.0.1:$server_port/one; }
    location = /relative { absolute_redirect off; return 302 /one; }
    location = /gone { return 302 http://127.0.0.1:$server_port/none.bin; }
)";

struct RedirectCase {
  const char* Path;
  bool Arrives;  // else the fetch fails and leaves no file
};

void PrintTo(const RedirectCase& C, std::ostream* Os) {
  *Os << C.Path;
}

class RealRedirect : public RealDownload, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RealRedirect, NginxChain) {
  TNginxServer Nginx({.DocumentRoot = Root.Path(), .ServerConfig = kRedirects});
  const RedirectCase& C = GetParam();
  EXPECT_EQ(Download(Nginx.URL(C.Path)), C.Arrives);
  if (C.Arrives)
    ExpectComplete(Root / "clip.bin", kSmall);
  else
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Chains, RealRedirect,
                         ::testing::Values(RedirectCase{"/one", true}, RedirectCase{"/two", true},
                                           RedirectCase{"/moved", true},
                                           RedirectCase{"/relative", true},
                                           RedirectCase{"/three", false},
                                           RedirectCase{"/gone", false}),
                         [](const auto& Info) { return std::string(Info.param.Path + 1); });

TEST_F(RealDownload, NginxNotFoundFailsWithoutFile) {
  TNginxServer Nginx({.DocumentRoot = Root.Path()});
  EXPECT_FALSE(Download(Nginx.URL("/none.bin")));
  ExpectUntouched();
}

// Header names are matched as written: http.server's "Content-type" line names no type.
TEST_F(RealDownload, PageFetchFromBothServers) {
  const std::string Expected = ReadTextFile(Root / "page.html");
  TNginxServer Nginx({.DocumentRoot = Root.Path()});
  TPythonHttpServer Python(Root.Path());
  const struct {
    std::string URL, ContentType;
  } Cases[] = {{Nginx.URL("/page.html"), "text/html"}, {Python.URL("/page.html"), ""}};
  for (const auto& C : Cases) {
    for (bool KeepAlive : {true, false}) {
      std::string Page;
      THTTPDownload Http;
      EXPECT_TRUE(Http.GetPage(C.URL, Page, "", KeepAlive)) << C.URL;
      EXPECT_EQ(Page, Expected) << C.URL << " keep-alive " << KeepAlive;
      EXPECT_EQ(Http.Header.ContentType, C.ContentType) << C.URL;
    }
  }
}

}  // namespace
