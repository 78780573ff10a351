// Both fetches against the scripted loopback peer: the request on the wire, the first wait,
// the header cut, redirects, bodies, statuses, the local file and the progress cells.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>

#include "tests/ScriptedServer.h"
#include "tests/TransferFixture.h"
#include "transfer/UnitDownload.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds from Start, measured on the steady clock so that a wall-clock change cannot skew
// the timing checks.
double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The fixed lines every request carries, in this order, between the request line and the Referer
// and Connection lines. Host has no port, though the server's port is not the default one.
const std::string kRequestHead =
    "Accept: */*\r\n"
    "UA-CPU: x86\r\n"
    "Accept-Language: zh-cn\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727)\r\n"
    "Host: 127.0.0.1\r\n";

// A 200 whose Content-Length matches Body exactly: Ok("ok") sends Content-Length: 2 followed by
// ok.
std::string Ok(const std::string& Body) {
  return Response("200 OK", {"Content-Length: " + std::to_string(Body.size())}) + Body;
}

// A 302 with an empty body that points at Location.
std::string Redirect(const std::string& Location) {
  return Response("302 Found", {"Location: " + Location, "Content-Length: 0"});
}

// --- the request on the wire ---

struct RequestCase {
  const char* Name;
  std::string Path;  // appended to "http://127.0.0.1:<port>"
  std::string Referer;
  bool KeepAlive;
  std::string Want;  // the request after the line "GET ... HTTP/1.1"; Host line included
};

// Lets gtest print a case by its name instead of as a byte dump.
void PrintTo(const RequestCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

// Each case fetches a page and compares the one request the server saw, byte for byte, with Want.
TEST_P(RequestBytes, ExactlyAsSent) {
  const RequestCase& C = GetParam();
  TScriptedServer Server({TScript().Send(Ok("ok"))});
  THTTPDownload D;
  std::string Page;
  ASSERT_TRUE(D.GetPage(Server.URL(C.Path), Page, C.Referer, C.KeepAlive));
  EXPECT_EQ(Page, "ok");
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0], C.Want);
}

// The path goes out as given, spaces, query and fragment included, and an empty path becomes /.
// KeepAlive picks the Connection line. A single-blank referer is dropped, but two blanks are sent.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestBytes,
    ::testing::Values(
        RequestCase{"no_path_no_referer_close", "", "", false,
                    "GET / HTTP/1.1\r\n" + kRequestHead + "Connection: close\r\n\r\n"},
        RequestCase{"query_referer_keep_alive", "/v/a b.flv?x=1&y=%20#frag", "http://ref/p?q", true,
                    "GET /v/a b.flv?x=1&y=%20#frag HTTP/1.1\r\n" + kRequestHead +
                        "Referer: http://ref/p?q\r\nConnection: Keep-Alive\r\n\r\n"},
        // A referer that does not sort after " " is not given.
        RequestCase{"blank_referer", "/x", " ", true,
                    "GET /x HTTP/1.1\r\n" + kRequestHead + "Connection: Keep-Alive\r\n\r\n"},
        RequestCase{
            "two_blank_referer", "/x", "  ", false,
            "GET /x HTTP/1.1\r\n" + kRequestHead + "Referer:   \r\nConnection: close\r\n\r\n"}),
    [](const ::testing::TestParamInfo<RequestCase>& Info) { return std::string(Info.param.Name); });

// --- the first wait ---

TEST(FirstWait, LateFirstBlockWithinBudget) {
  // A first block 2.5 s late still succeeds, so the page budget is longer than that.
  TScriptedServer Server({TScript().Pause(2500).Send(Ok("late"))});
  THTTPDownload D;
  std::string Page;
  EXPECT_TRUE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "late");
}

// When the peer never answers, the page fetch fails after 5.1 to 7.5 seconds and Page keeps its
// old text.
TEST(FirstWait, SilentPeerEndsWithinPageBudget) {
  TScriptedServer Server({TScript().StaySilent()});
  THTTPDownload D;
  std::string Page = "before";
  auto Start = Clock::now();
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", true));
  double Took = SecondsSince(Start);
  EXPECT_EQ(Page, "before");
  EXPECT_GE(Took, 5.1);
  EXPECT_LT(Took, 7.5);
}

// The file fetch waits longer, 10 to 12.5 seconds, and then leaves no file and no window events.
TEST(FirstWait, SilentPeerEndsWithinFileBudget) {
  TScriptedServer Server({TScript().StaySilent()});
  TTempDir Dir;
  TRecordingUi Ui;
  TDownloadRecord Record;
  Record.InitRecord(&Ui, Server.URL(), Dir.Path("f"));
  THTTPDownload D;
  auto Start = Clock::now();
  EXPECT_FALSE(D.DownloadToFile(Record, Server.URL(), Dir.Path("f"), "", true));
  double Took = SecondsSince(Start);
  EXPECT_GE(Took, 10.0);
  EXPECT_LT(Took, 12.5);
  EXPECT_FALSE(FileExists(Dir.Path("f")));
  EXPECT_TRUE(Ui.Events.empty());
}

// A closing peer answers every receive at once with 0: only the 300 ms pauses spend the
// budget, 18 receives in all.
TEST(FirstWait, ClosingPeerFailsWhenBudgetSpent) {
  TScriptedServer Server({TScript().Close()});
  THTTPDownload D;
  std::string Page;
  auto Start = Clock::now();
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
  double Took = SecondsSince(Start);
  // Allowed window: 19 × 0.3 = 5.7 seconds, up to 7.2 seconds.
  EXPECT_GE(Took, 19 * 0.3);
  EXPECT_LT(Took, 19 * 0.3 + 1.5);
}

// The wait budget is the fetch's, not the attempt's: a slow redirect leaves less for the next.
TEST(FirstWait, BudgetSharedAcrossRedirects) {
  // The first server spends 3 s before redirecting to a silent target. 3 s plus a fresh 5.1 s
  // budget would exceed the 7.5 s bound, so ending earlier shows the budget was shared.
  TScriptedServer Target({TScript().StaySilent()});
  TScriptedServer Server({TScript().Pause(3000).Send(Redirect(Target.URL("/next")))});
  THTTPDownload D;
  std::string Page;
  auto Start = Clock::now();
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
  double Took = SecondsSince(Start);
  EXPECT_EQ(Target.ConnectionCount(), 1u);
  EXPECT_LT(Took, 7.5);
}

// --- the header ---

TEST(Header, SplitOverTwoBlocksFails) {
  // The head is cut mid-header and the rest comes 700 ms later. The fetch fails instead of joining
  // the blocks, and Page is left alone.
  TScriptedServer Server(
      {TScript().Send("HTTP/1.1 200 OK\r\nContent-Le").Pause(700).Send("ngth: 2\r\n\r\nok")});
  THTTPDownload D;
  std::string Page = "before";
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "before");
}

TEST(Header, StatusLineMissingFails) {
  // A reply that does not start with an HTTP status line fails, even though it has a blank line
  // and a body.
  TScriptedServer Server({TScript().Send("HELLO\r\n\r\nbody")});
  THTTPDownload D;
  std::string Page;
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
}

// --- statuses ---

struct StatusCase {
  const char* Status;
  bool Accepted;
};

class Statuses : public ::testing::TestWithParam<StatusCase> {};

// Each status sends a four-byte body with a Content-Range. Of these cases, 200 and 260 write the
// file; 206, 404 and 500 leave no file, no events and both sizes zero.
TEST_P(Statuses, OnlyTwoHundredAndTwoSixtyAccepted) {
  const StatusCase& C = GetParam();
  TScriptedServer Server({TScript().Send(
      Response(C.Status, {"Content-Length: 4", "Content-Range: bytes 0-3/10"}) + "body")});
  TTempDir Dir;
  TRecordingUi Ui;
  TDownloadRecord Record;
  Record.InitRecord(&Ui, Server.URL(), Dir.Path("f"));
  THTTPDownload D;
  EXPECT_EQ(D.DownloadToFile(Record, Server.URL("/f"), Dir.Path("f"), "", true), C.Accepted);
  EXPECT_EQ(FileExists(Dir.Path("f")), C.Accepted);
  if (C.Accepted) {
    EXPECT_EQ(ReadFile(Dir.Path("f")), "body");
  } else {
    EXPECT_TRUE(Ui.Events.empty());
    EXPECT_EQ(Record.VideoSize, 0);
    EXPECT_EQ(Record.ReceivedSize, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Statuses,
                         ::testing::Values(StatusCase{"200 OK", true}, StatusCase{"260 X", true},
                                           StatusCase{"206 Partial", false},
                                           StatusCase{"404 Not Found", false},
                                           StatusCase{"500 Error", false}));

// The page fetch also fails on 404, and the error body does not reach Page.
TEST(Statuses, PageFetchFailsOn404AndKeepsPage) {
  TScriptedServer Server(
      {TScript().Send(Response("404 Not Found", {"Content-Length: 4"}) + "gone")});
  THTTPDownload D;
  std::string Page;
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "");
}

// --- redirects ---

TEST(Redirects, TwoFollowedToFinalBody) {
  // Three connections: two redirects and the final answer. Each request goes to the path the
  // previous Location named.
  TScriptedServer Server({TScript().Send(Redirect("/second")), TScript().Send(Redirect("/third")),
                          TScript().Send(Ok("final"))});
  THTTPDownload D;
  std::string Page = "old";
  EXPECT_TRUE(D.GetPage(Server.URL("/first"), Page, "", false));
  EXPECT_EQ(Page, "final");
  auto Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 3u);
  EXPECT_TRUE(Requests[1].starts_with("GET /second HTTP/1.1\r\n"));
  EXPECT_TRUE(Requests[2].starts_with("GET /third HTTP/1.1\r\n"));
}

// A redirect left unfollowed: the page fetch reports success and keeps its page; the file
// fetch has no file to show for it and fails, leaving the record and its row alone.
void ExpectNotFollowed(const std::vector<TScript>& Scripts, size_t Connections) {
  {
    // Each half uses a fresh server with the same scripts, so both fetches meet the same replies
    // from the first connection on.
    TScriptedServer Server(Scripts);
    THTTPDownload D;
    std::string Page = "old";
    EXPECT_TRUE(D.GetPage(Server.URL("/1"), Page, "", false));
    EXPECT_EQ(Page, "old");
    EXPECT_EQ(Server.ConnectionCount(), Connections);
  }
  {
    TScriptedServer Server(Scripts);
    TTempDir Dir;
    TRecordingUi Ui;
    TDownloadRecord Record;
    Record.InitRecord(&Ui, Server.URL("/1"), Dir.Path("f"));
    THTTPDownload D;
    EXPECT_FALSE(D.DownloadToFile(Record, Server.URL("/1"), Dir.Path("f"), "", true));
    EXPECT_FALSE(FileExists(Dir.Path("f")));
    EXPECT_TRUE(Ui.Events.empty());
    EXPECT_EQ(Server.ConnectionCount(), Connections);
  }
}

// Two redirects are followed and the third, to /4, is not. That makes three connections, and the
// Ok is never sent.
TEST(Redirects, ThirdNotFollowed) {
  ExpectNotFollowed({TScript().Send(Redirect("/2")), TScript().Send(Redirect("/3")),
                     TScript().Send(Redirect("/4")), TScript().Send(Ok("never"))},
                    3);
}

// A 301 without Location is not followed: only one connection is made.
TEST(Redirects, MissingLocationNotFollowed) {
  ExpectNotFollowed(
      {TScript().Send(Response("301 Moved", {"Content-Length: 0"})), TScript().Send(Ok("never"))},
      1);
}

// Host line without the port, the new port taken; "//" and "/" forms resolved.
TEST(Redirects, PortChangeAndRelativeForms) {
  // The first redirect uses the //host:port form to switch to Target's port. Target then redirects
  // with a path-only form, and the Host line still has no port.
  TScriptedServer Target({TScript().Send(Redirect("/rel?a=1")), TScript().Send(Ok("there"))});
  TScriptedServer Server(
      {TScript().Send(Redirect("//127.0.0.1:" + std::to_string(Target.Port()) + "/abs"))});
  THTTPDownload D;
  std::string Page;
  EXPECT_TRUE(D.GetPage(Server.URL("/start"), Page, "", true));
  EXPECT_EQ(Page, "there");
  auto Requests = Target.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_TRUE(Requests[0].starts_with("GET /abs HTTP/1.1\r\n"));
  EXPECT_TRUE(Requests[1].starts_with("GET /rel?a=1 HTTP/1.1\r\n"));
  EXPECT_NE(Requests[1].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
}

TEST(Redirects, UnusableLocationFailsWithoutRequest) {
  // An ftp Location cannot be fetched. The fetch fails, Page stays, and no second connection is
  // made.
  TScriptedServer Server({TScript().Send(Redirect("ftp://127.0.0.1/x")), TScript().Send(Ok("no"))});
  THTTPDownload D;
  std::string Page = "old";
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "old");
  EXPECT_EQ(Server.ConnectionCount(), 1u);
}

// --- addresses and connections ---

TEST(Connection, AddressThatDoesNotFitSendsNothing) {
  // https and a relative address are both turned down before connecting, so the server sees no
  // connection at all.
  TScriptedServer Server({TScript().Send(Ok("no"))});
  THTTPDownload D;
  std::string Page;
  std::string Https = "https://127.0.0.1:" + std::to_string(Server.Port()) + "/";
  EXPECT_FALSE(D.GetPage(Https, Page, "", false));
  EXPECT_FALSE(D.GetPage("/relative", Page, "", false));
  EXPECT_EQ(Server.ConnectionCount(), 0u);
}

TEST(Connection, RefusedFails) {
  uint16_t Port;
  { Port = TScriptedServer({}).Port(); }  // a port nobody listens on any more
  THTTPDownload D;
  std::string Page;
  EXPECT_FALSE(D.GetPage("http://127.0.0.1:" + std::to_string(Port) + "/", Page, "", false));
}

// A peer that resets the connection while the request is still going out: the send
// reports an error and the fetch ends instead of looping.
TEST(Connection, SendErrorEndsFetch) {
  // The server does not read the request and resets the connection. The 32 MiB referer (32 << 20
  // bytes) keeps the send going when the reset arrives.
  TScriptedServer Server({TScript().SkipRequest().Reset()});
  THTTPDownload D;
  std::string Page;
  std::string HugeReferer(32 << 20, 'r');
  auto Start = Clock::now();
  EXPECT_FALSE(D.GetPage(Server.URL(), Page, HugeReferer, false));
  EXPECT_LT(SecondsSince(Start), 10.0);
}

// --- page bodies ---

TEST(PageBody, WithoutLengthUntilClose) {
  // With no Content-Length, the body is everything until the peer closes, joined from three
  // blocks.
  TScriptedServer Server({TScript()
                              .Send(Response("200 OK") + "first ")
                              .Pause(100)
                              .Send("second ")
                              .Pause(100)
                              .Send("third")});
  THTTPDownload D;
  std::string Page = "old";
  EXPECT_TRUE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "first second third");
}

TEST(PageBody, ZeroBytesKeptAndCounted) {
  // The length constructor keeps the zero bytes that a C string would cut off.
  std::string Body("a\0b\0\0c", 6);
  std::string Rest("d\0e", 3);
  TScriptedServer Server({TScript()
                              .Send(Response("200 OK", {"Content-Length: 9"}) + Body)
                              .Pause(100)
                              .Send(Rest)
                              .StaySilent()});
  // Six bytes come with the head and three more 100 ms later. Content-Length 9 is then reached,
  // although the peer never closes.
  THTTPDownload D;
  std::string Page;
  EXPECT_TRUE(D.GetPage(Server.URL(), Page, "", true));  // ends at the length, not the close
  EXPECT_EQ(Page, Body + Rest);
}

TEST(PageBody, EarlyCloseKeepsWhatArrived) {
  // A page shorter than its Content-Length still succeeds with what came, unlike the file fetch
  // below.
  TScriptedServer Server({TScript().Send(Response("200 OK", {"Content-Length: 100"}) + "part")});
  THTTPDownload D;
  std::string Page;
  EXPECT_TRUE(D.GetPage(Server.URL(), Page, "", false));
  EXPECT_EQ(Page, "part");
}

// --- file bodies ---

class FileFetch : public ::testing::Test {
 protected:
  // Points the record at the server's /v and the file at Name in the private directory, then runs
  // one file fetch. Path is kept for the checks.
  bool Fetch(TScriptedServer& Server, const std::string& Name = "video.flv") {
    Path = Dir.Path(Name);
    Record.InitRecord(&Ui, Server.URL("/v"), Path);
    THTTPDownload D;
    return D.DownloadToFile(Record, Server.URL("/v"), Path, "", true);
  }
  TTempDir Dir;
  TRecordingUi Ui;
  TDownloadRecord Record;
  std::string Path;
};

// The first block holds the whole body: one write, one cell each, no further receive (the
// peer stays silent, so a further receive would hang).
TEST_F(FileFetch, WholeBodyInFirstBlock) {
  // Cell 1 is the size and cell 2 the received count. Both are 10 here, and the record holds the
  // same numbers.
  TScriptedServer Server({TScript().Send(Ok("0123456789")).StaySilent()});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), "0123456789");
  EXPECT_EQ(Ui.Cell(1), std::vector<std::string>{"10"});
  EXPECT_EQ(Ui.Cell(2), std::vector<std::string>{"10"});
  EXPECT_EQ(Record.VideoSize, 10);
  EXPECT_EQ(Record.ReceivedSize, 10);
}

TEST_F(FileFetch, WithoutLengthUntilClose) {
  // Without a length, cell 1 shows 0 and VideoSize stays 0. The file gets all 50000 generated
  // bytes, up to the close.
  TScriptedServer Server({TScript().Send(Response("200 OK")).Pause(100).SendGenerated(50000, 7)});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), GeneratedBytes(7, 0, 50000));
  EXPECT_EQ(Ui.Cell(1), std::vector<std::string>{"0"});
  EXPECT_EQ(Ui.Cell(2).back(), "50000");
  EXPECT_EQ(Record.VideoSize, 0);
}

// The peer closes after 600 of 1000 bytes. The fetch fails, but the file keeps the 600 bytes and
// the record keeps both sizes.
TEST_F(FileFetch, EarlyCloseFailsAndKeepsWhatArrived) {
  TScriptedServer Server(
      {TScript().Send(Response("200 OK", {"Content-Length: 1000"})).SendGenerated(600, 3)});
  EXPECT_FALSE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), GeneratedBytes(3, 0, 600));
  EXPECT_EQ(Record.VideoSize, 1000);
  EXPECT_EQ(Record.ReceivedSize, 600);
}

TEST_F(FileFetch, ResetWithoutLengthFails) {
  // A reset ends the fetch with failure even when no length was announced.
  TScriptedServer Server({TScript().Send(Response("200 OK") + "some").Pause(200).Reset()});
  EXPECT_FALSE(Fetch(Server));
}

// An empty body still creates an empty file and shows 0 in both cells.
TEST_F(FileFetch, ZeroLengthBody) {
  TScriptedServer Server({TScript().Send(Ok(""))});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_TRUE(FileExists(Path));
  EXPECT_EQ(ReadFile(Path), "");
  EXPECT_EQ(Ui.Cell(1), std::vector<std::string>{"0"});
  EXPECT_EQ(Ui.Cell(2), std::vector<std::string>{"0"});
}

// Blocks are written whole: bytes beyond Content-Length that came with them stay.
TEST_F(FileFetch, MoreThanLengthInOneBlock) {
  // Content-Length says 3, but nine bytes arrive in one block; all nine, zero byte included, are
  // written and counted.
  std::string Body("abc\0defgh", 9);
  TScriptedServer Server({TScript().Send(Response("200 OK", {"Content-Length: 3"}) + Body)});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), Body);
  EXPECT_EQ(Record.ReceivedSize, 9);
}

TEST_F(FileFetch, ProgressCellsStepByBlock) {
  // 3 × 4097 + 1234 = 13525 bytes, so 3 full blocks of 4097 and a partial one.
  const int Size = 3 * 4097 + 1234;
  TScriptedServer Server({TScript()
                              .Send(Response("200 OK", {"Content-Length: " + std::to_string(Size)}))
                              .Pause(50)
                              .SendGenerated(Size, 11)});
  EXPECT_TRUE(Fetch(Server));
  std::string File = ReadFile(Path);
  EXPECT_EQ(File, GeneratedBytes(11, 0, Size));
  // Size once, before any progress; then progress after every block.
  ASSERT_FALSE(Ui.Events.empty());
  EXPECT_EQ(Ui.Events.front(), (TUiEvent{TUiEvent::kCell, 1, std::to_string(Size)}));
  EXPECT_EQ(Ui.Cell(1).size(), 1u);
  std::vector<std::string> Progress = Ui.Cell(2);
  // (13525 + 4096) / 4097 = 4, i.e. Size / 4097 rounded up. Fewer cells would mean some step moved
  // more than one block.
  ASSERT_GE(Progress.size(), static_cast<size_t>((Size + 4096) / 4097));
  int64_t Previous = 0;
  for (size_t I = 0; I < Progress.size(); ++I) {
    int64_t Now = std::stoll(Progress[I]);
    if (I > 0) {
      // Progress rises strictly, each step is at most one 4097-byte block, and the last step
      // equals the file size.
      EXPECT_GT(Now, Previous);
    }
    EXPECT_LE(Now - Previous, 4097);
    Previous = Now;
  }
  EXPECT_EQ(Progress.back(), std::to_string(File.size()));
  EXPECT_EQ(Record.ReceivedSize, static_cast<int64_t>(File.size()));
}

TEST_F(FileFetch, ExistingLongerFileReplaced) {
  // A 100000-byte file already at the path must end up truncated to the new five bytes, not
  // overwritten in place.
  WriteFile(Dir.Path("video.flv"), std::string(100000, 'x'));
  TScriptedServer Server({TScript().Send(Ok("short"))});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), "short");
}

// A redirect to the real location: only the final response shows.
TEST_F(FileFetch, RedirectShowsOnlyFinalResponse) {
  // The 302 carries its own five-byte body. Both bodies are five bytes, so only the file content
  // shows that the moved body was dropped.
  TScriptedServer Server(
      {TScript().Send(Response("302 Found", {"Location: /real", "Content-Length: 5"}) + "moved"),
       TScript().Send(Ok("video"))});
  EXPECT_TRUE(Fetch(Server));
  EXPECT_EQ(ReadFile(Path), "video");
  EXPECT_EQ(Ui.Cell(1), std::vector<std::string>{"5"});
  EXPECT_EQ(Ui.Cell(2), std::vector<std::string>{"5"});
}

TEST_F(FileFetch, PathThatCannotBeCreatedFails) {
  TScriptedServer Server({TScript().Send(Ok("data")), TScript().Send(Ok("data"))});
  // A path inside a missing directory fails and creates nothing. Then a path that is itself a
  // directory fails too.
  EXPECT_FALSE(Fetch(Server, "missing-dir/video.flv"));
  EXPECT_FALSE(FileExists(Path));
  ASSERT_EQ(mkdir(Dir.Path("a-dir").c_str(), 0755), 0);
  EXPECT_FALSE(Fetch(Server, "a-dir"));  // a directory in the way
}

TEST(FileFetchErrors, WriteFailureFails) {
  // /dev/full opens but fails every write, so this fetch fails at the write. The test is skipped
  // where the device does not exist.
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TScriptedServer Server({TScript().Send(Ok("data"))});
  TRecordingUi Ui;
  TDownloadRecord Record;
  THTTPDownload D;
  EXPECT_FALSE(D.DownloadToFile(Record, Server.URL(), "/dev/full", "", true));
}

// The stop flag ends the receive loop after the first block; what arrived stays.
TEST_F(FileFetch, StopFlagEndsAfterFirstBlock) {
  TScriptedServer Server(
      {TScript().Send(Response("200 OK", {"Content-Length: 100"}) + "head").StaySilent()});
  // With the flag set, the fetch stops after the first block and still reports success. The four
  // bytes that arrived stay in the file.
  StopRequested = true;
  bool Result = Fetch(Server);
  StopRequested = false;
  EXPECT_TRUE(Result);
  EXPECT_EQ(ReadFile(Path), "head");
  EXPECT_EQ(Record.ReceivedSize, 4);
}

}  // namespace
