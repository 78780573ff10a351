// The resolving service's pure parts: what it finds in a page, the titles it gives, the page
// address it reads from a query, its command line, its relay tokens. No network.
#include <gtest/gtest.h>

#include <set>

#include "resolver/Charset.h"
#include "resolver/CommandLine.h"
#include "resolver/Extractor.h"
#include "resolver/NestingGuard.h"
#include "resolver/RawTargetServer.h"
#include "resolver/Resolve.h"
#include "resolver/Titles.h"
#include "resolver/TokenStore.h"
#include "resolver/Url.h"

namespace {

const std::string Page = "http://site.test/dir/page.html?id=7";

// Collects only the Url of each file ScanPage finds, in the order found; From is the page address
// that relative references resolve against.
std::vector<std::string> Found(const std::string& Html, const std::string& From = Page) {
  std::vector<std::string> Urls;
  for (const TFoundFile& F : ScanPage(Html, From).Files) Urls.push_back(F.Url);
  return Urls;
}

struct ScanCase {
  const char* Name;
  std::string Html;
  std::vector<std::string> Urls;
};

// Lets gtest show a case by its Name instead of dumping its fields.
void PrintTo(const ScanCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsTheFilesInPageOrder) {
  EXPECT_EQ(Found(GetParam().Html), GetParam().Urls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scan,
    ::testing::Values(
        ScanCase{
            "video src, relative", "<video src='v.mp4'></video>", {"http://site.test/dir/v.mp4"}},
        ScanCase{"video data-src and data-video-src",
                 "<video data-src='/a.mp4'></video><video data-video-src='//cdn.test/b.webm'>",
                 {"http://site.test/a.mp4", "http://cdn.test/b.webm"}},
        ScanCase{"only the first source of a video, not its fallback link",
                 "<video><source src='a.webm'><source src='a.mp4'>"
                 "<a href='other.mp4'>download</a></video>",
                 {"http://site.test/dir/a.webm"}},
        ScanCase{"src wins over source",
                 "<video src='x.mp4'><source src='y.mp4'></video>",
                 {"http://site.test/dir/x.mp4"}},
        ScanCase{"an unusable src falls back to source",
                 "<video src='blob:http://site.test/1'><source src='y.mp4'></video>",
                 {"http://site.test/dir/y.mp4"}},
        ScanCase{"meta tags by property and by name",
                 "<meta property='og:video' content='/1.mp4'>"
                 "<meta property='og:video:url' content='/2.mp4'>"
                 "<meta name='og:video:secure_url' content='https://s.test/3.mp4'>"
                 "<meta name='twitter:player:stream' content='/4.mp4'>"
                 "<meta property='og:image' content='/no.jpg'>",
                 {"http://site.test/1.mp4", "http://site.test/2.mp4", "https://s.test/3.mp4",
                  "http://site.test/4.mp4"}},
        ScanCase{"JSON-LD object, @graph, arrays, nested",
                 R"(<script type="application/ld+json">
                      {"@type":"VideoObject","contentUrl":"/j1.mp4"}</script>
                    <script type="application/ld+json">{"@graph":[
                      {"@type":"Person","contentUrl":"/no.mp4"},
                      {"@type":["VideoObject"],"contentUrl":["/j2.mp4","/j3.mp4"]}]}</script>
                    <script type="application/ld+json">[{"@type":"NewsArticle",
                      "video":{"@type":"VideoObject","contentUrl":"/j4.mp4"}}]</script>
                    <script type="application/ld+json">[{"@type":"schema:VideoObject",
                      "contentUrl":"/j5.mp4"},{"@type":"https://schema.org/VideoObject",
                      "contentUrl":"/j6.mp4"},{"@type":"MyVideoObject","contentUrl":"/no.mp4"}]
                    </script>
                    <script type="application/ld+json">{broken</script>
                    <script>{"@type":"VideoObject","contentUrl":"/not-ld.mp4"}</script>)",
                 {"http://site.test/j1.mp4", "http://site.test/j2.mp4", "http://site.test/j3.mp4",
                  "http://site.test/j4.mp4", "http://site.test/j5.mp4", "http://site.test/j6.mp4"}},
        ScanCase{"links with video extensions, any case, query kept, fragment cut",
                 "<a href='a.MP4?t=1#x'>1</a><a href='b.html'>2</a><a href='c.mkv'>3</a>"
                 "<a href='d.mp4.html'>4</a><a href='/e.ts'>5</a><a href='mailto:x.mp4'>6</a>"
                 "<a href='javascript:play(\"f.mp4\")'>7</a><a href='g.php?file=x.mp4'>8</a>",
                 {"http://site.test/dir/a.MP4?t=1", "http://site.test/dir/c.mkv",
                  "http://site.test/e.ts"}},
        ScanCase{"every extension",
                 "<a href=1.mp4></a><a href=2.m4v></a><a href=3.webm></a><a href=4.flv></a>"
                 "<a href=5.f4v></a><a href=6.mov></a><a href=7.mkv></a><a href=8.avi></a>"
                 "<a href=9.wmv></a><a href=10.3gp></a><a href=11.ogv></a><a href=12.ts></a>",
                 {"http://site.test/dir/1.mp4", "http://site.test/dir/2.m4v",
                  "http://site.test/dir/3.webm", "http://site.test/dir/4.flv",
                  "http://site.test/dir/5.f4v", "http://site.test/dir/6.mov",
                  "http://site.test/dir/7.mkv", "http://site.test/dir/8.avi",
                  "http://site.test/dir/9.wmv", "http://site.test/dir/10.3gp",
                  "http://site.test/dir/11.ogv", "http://site.test/dir/12.ts"}},
        ScanCase{
            "page order across kinds, duplicates once",
            "<a href='/l.mp4'>x</a><video src='/v.mp4'></video>"
            "<meta property='og:video' content='/v.mp4'><a href='../l.mp4'>y</a>"
            "<a href='v.mp4#t=3'>z</a>",
            {"http://site.test/l.mp4", "http://site.test/v.mp4", "http://site.test/dir/v.mp4"}},
        ScanCase{"<base href> rules, also before it, first one only",
                 "<video src='a.mp4'></video><base href='http://other.test/m/'>"
                 "<base href='http://third.test/'><a href='b.flv'>b</a>",
                 {"http://other.test/m/a.mp4", "http://other.test/m/b.flv"}},
        ScanCase{"relative <base href>",
                 "<base href='/x/'><video src='v.mp4'></video>",
                 {"http://site.test/x/v.mp4"}},
        ScanCase{"white space, spaces and non-ASCII in references",
                 "<video src=' \n/a b.mp4\t'></video><a href='/\xE4\xB8\xAD.mp4'>c</a>",
                 {"http://site.test/a%20b.mp4", "http://site.test/%e4%b8%ad.mp4"}},
        ScanCase{"no file", "<html><body><p>hello</p><a href='x.html'>x</a></body></html>", {}},
        ScanCase{"not HTML at all", std::string("\x00\xFF\xFE garbage <<<", 14), {}}));

TEST(Scan, TitlesAndDeclaredCharset) {
  TPageScan S = ScanPage(
      "<html><head><meta charset='GBK'><title>A &amp; B</title>"
      "<meta property='og:title' content='Og'><title>second</title></head>"
      "<body><svg><title>svg</title></svg></body></html>",
      Page);
  // The first head title counts, with its entity decoded; the later title and the one inside svg
  // are ignored.
  EXPECT_EQ(S.Title, "A & B");
  EXPECT_EQ(S.OgTitle, "Og");
  // The declared charset is returned lowercased, from a meta charset or from an http-equiv
  // Content-Type.
  EXPECT_EQ(S.Charset, "gbk");
  EXPECT_EQ(ScanPage("<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>", Page)
                .Charset,
            "gb2312");
}

TEST(Scan, HostileNestingIsRefusedBeforeTheParserRuns) {
  auto Nested = [](const std::string& Open, int Times) {
    std::string Html;
    for (int I = 0; I < Times; ++I) Html += Open;
    return Html + "<video src='deep.mp4'></video>";
  };
  for (const char* Open : {"<span>", "<b>", "<div class=x>"}) {
    // 200000 unclosed openers of each kind must be refused as too deep with no file found, while
    // 3000 nested divs still scan and find the file.
    TPageScan S = ScanPage(Nested(Open, 200000), Page);
    EXPECT_TRUE(S.TooDeep) << Open;
    EXPECT_TRUE(S.Files.empty());
  }
  TPageScan Fine = ScanPage(Nested("<div>", 3000), Page);
  EXPECT_FALSE(Fine.TooDeep);
  EXPECT_EQ(Fine.Files.size(), 1u);
}

TEST(Scan, NestingEstimateCountsOnlyElementsThatNeedAnEndTag) {
  std::string Flat;
  for (int I = 0; I < 5000; ++I)
    Flat += "<li><p>x<br><img src=a><svg><path d='M0'/></svg><a href=y>z</a><!-- <div> -->";
  Flat += "<script>for (;;) s += '<div>';</script><style>a<b{}</style>";
  EXPECT_EQ(EstimatedNestingDepth(Flat), 1u);  // one <svg> or <a> at a time
  // Tag names match case-insensitively, so DIV nests inside div; the deepest point is div, DIV,
  // span, for 3.
  EXPECT_EQ(EstimatedNestingDepth("<div><DIV><span></span></div></div><b>"), 3u);
  EXPECT_EQ(EstimatedNestingDepth("<div><div"), 1u);  // an unfinished tag ends the count
}

TEST(Titles, OneLineWithoutControls) {
  // Runs of white space and control bytes, DEL and 0x01 among them, collapse to single spaces and
  // are trimmed at both ends.
  EXPECT_EQ(OneLine("  a \t\r\n b\x0B\x0C"
                    "c\x7F\x01 "),
            "a b c");
  // The UTF-8 forms of NEL, NBSP and LS count as white space; slashes and other non-ASCII text are
  // kept.
  EXPECT_EQ(OneLine("x\xC2\x85y\xC2\xA0z\xE2\x80\xA8w"), "x y z w");  // NEL, NBSP, LS
  EXPECT_EQ(OneLine("AC/DC \xE4\xB8\x8A"), "AC/DC \xE4\xB8\x8A");
  // PageTitle takes its first argument unless that is blank after OneLine, and otherwise the
  // second.
  EXPECT_EQ(PageTitle(" \n", "  Page  "), "Page");
  EXPECT_EQ(PageTitle("Og", "Page"), "Og");
}

TEST(Titles, NumberedWhenSeveralAndNamedAfterTheFileWhenUntitled) {
  EXPECT_EQ(EntryTitle("T", "http://h/a.mp4", 0, 1), "T");
  // With several entries each is numbered from one, so index 1 of 3 becomes "T - 2".
  EXPECT_EQ(EntryTitle("T", "http://h/a.mp4", 1, 3), "T - 2");
  // An untitled entry is named after the file: the last path segment percent-decoded, with its
  // extension and the query dropped.
  EXPECT_EQ(EntryTitle("", "http://h/d/%E4%B8%AD%20x.mp4?q", 0, 1), "\xE4\xB8\xAD x");
  EXPECT_EQ(EntryTitle("", "http://h/d/%FF.mp4", 0, 1), "%FF");  // not UTF-8 once decoded
  // With no file name the title falls back to "video", still numbered because there are two
  // entries.
  EXPECT_EQ(EntryTitle("", "http://h/", 0, 2), "video - 1");
}

TEST(Query, PageAddressIsEverythingAfterTheKwKey) {
  // Everything after the first kw key is taken whole, including its own & and a later kw=.
  EXPECT_EQ(PageAddressFromQuery("flag=&format=&kw=http://s.test/p?a=1&b=2&kw=3"),
            "http://s.test/p?a=1&b=2&kw=3");
  EXPECT_EQ(PageAddressFromQuery("kw=http://x/ y\xB0"), "http://x/ y\xB0");
  // akw is a different key, so only the real kw counts.
  EXPECT_EQ(PageAddressFromQuery("flag=&akw=1&kw=http://x/"), "http://x/");
  EXPECT_EQ(PageAddressFromQuery("flag=&format="), "");
  // A form-encoded value is decoded, with + as a space.
  EXPECT_EQ(PageAddressFromQuery("flag=&format=&kw=http%3A%2F%2Fs.test%2Fp%3Fa%3D1+2"),
            "http://s.test/p?a=1 2");  // a plain form's encoding
}

TEST(Query, RequestLinesWithTheProgramsRawAddressesBecomeParsable) {
  struct Case {
    std::string Line, Parsable, Target;
  };
  for (const Case& C : {
           // Only the second and later ? and the spaces in the target are encoded, so the line
           // parses while Target keeps the raw text.
           Case{"GET /parse.php?kw=http://h/p?a=1&b=2 HTTP/1.1",
                "GET /parse.php?kw=http://h/p%3Fa=1&b=2 HTTP/1.1",
                "/parse.php?kw=http://h/p?a=1&b=2"},
           Case{"GET /parse.php?kw=http://h/a b?c HTTP/1.1",
                "GET /parse.php?kw=http://h/a%20b%3Fc HTTP/1.1", "/parse.php?kw=http://h/a b?c"},
           Case{"GET / HTTP/1.1", "GET / HTTP/1.1", "/"},
           Case{"GARBAGE", "GARBAGE", ""},
       }) {
    std::string Target = "stale";
    EXPECT_EQ(ParsableRequestLine(C.Line, Target), C.Parsable);
    EXPECT_EQ(Target, C.Target);
  }
}

TEST(Url, ResolveRefusesWhatIsNoWebAddress) {
  // Blank references and any scheme other than http and https give no address.
  for (const char* Ref : {"", "  ", "javascript:x()", "data:video/mp4;base64,AA",
                          "file:///etc/passwd", "ftp://h/v.mp4", "gopher://h/1"})
    EXPECT_FALSE(ResolveHttpUrl(Page, Ref)) << Ref;
  // The scheme is lowercased, but the host and path keep their case.
  EXPECT_EQ(ResolveHttpUrl(Page, "HTTPS://H.test/A.mp4"), "https://H.test/A.mp4");
  EXPECT_EQ(UrlScheme("FTP://h/x"), "ftp");
  // Space, <, the double quote, 0x85 and DEL are encoded with uppercase hex.
  EXPECT_EQ(EncodeUnsafeBytes("a b<\"\x85\x7F"), "a%20b%3C%22%85%7F");
  // Malformed escapes such as %zz and a truncated %4 stay as they are; only %41 is decoded.
  EXPECT_EQ(PercentDecode("%41%zz%4"), "A%zz%4");
}

TEST(Charset, LegacyPagesBecomeUtf8) {
  // The parameter name matches in any case, and the quoted value comes back unquoted and
  // lowercased.
  EXPECT_EQ(CharsetOf("text/html; Charset=\"GBK\""), "gbk");
  EXPECT_EQ(ToUtf8("\xD6\xD0\xCE\xC4", "text/html; charset=gb2312"), "\xE4\xB8\xAD\xE6\x96\x87");
  // A byte invalid in GBK becomes U+FFFD, EF BF BD in UTF-8, and the rest converts around it.
  EXPECT_EQ(ToUtf8("a\xFF"
                   "b",
                   "text/html; charset=gbk"),
            "a\xEF\xBF\xBD"
            "b");
  // An unknown charset, or none declared, leaves the bytes unchanged.
  EXPECT_EQ(ToUtf8("\xD6\xD0", "text/html; charset=no-such-charset"), "\xD6\xD0");
  EXPECT_EQ(ToUtf8("\xD6\xD0", "text/html"), "\xD6\xD0");
}

TEST(CommandLine, FlagsAndFaults) {
  const char* Argv[] = {"r",         "--listen", "0.0.0.0",   "--port=0",
                        "--ca-file", "/c.pem",   "--threads", "8"};
  TCommandLine C;
  std::string Error;
  // Flags are taken both as "--flag value" and "--flag=value"; port 0 is accepted.
  ASSERT_TRUE(ParseCommandLine(8, Argv, C, Error)) << Error;
  EXPECT_EQ(C.Listen, "0.0.0.0");
  EXPECT_EQ(C.Port, 0);
  EXPECT_EQ(C.CaFile, "/c.pem");
  EXPECT_EQ(C.Threads, 8);
  EXPECT_FALSE(C.Help);

  struct Bad {
    std::vector<const char*> Argv;
    std::string Error;
  };
  // 70000 is above the highest port, "8x" has trailing text, and threads must be at least one;
  // each failure must set exactly this message.
  for (const Bad& B : {Bad{{"r", "--port", "70000"}, "bad value for --port: 70000"},
                       Bad{{"r", "--port", "8x"}, "bad value for --port: 8x"},
                       Bad{{"r", "--port"}, "--port needs a value"},
                       Bad{{"r", "--verbose"}, "unknown argument: --verbose"},
                       Bad{{"r", "--threads=0"}, "bad value for --threads: 0"}}) {
    TCommandLine Out;
    EXPECT_FALSE(ParseCommandLine(int(B.Argv.size()), B.Argv.data(), Out, Error));
    EXPECT_EQ(Error, B.Error);
  }
}

TEST(Tokens, RandomIssuedOnlyAndExpiring) {
  using namespace std::chrono;
  // Tokens live 24 hours and at most 3 are kept at a time.
  TTokenStore Store(hours(24), 3);
  // The start is placed 1000 hours after the clock's epoch, so the test runs on fixed times and
  // not on the real clock.
  auto T0 = TTokenStore::TClock::time_point{} + hours(1000);
  std::set<std::string> Seen;
  for (int I = 0; I < 3; ++I) {
    std::string Token = Store.Issue({"https://h/" + std::to_string(I), "http://p/"}, T0);
    // Each token is 32 lowercase hex characters, and the three issued must all differ.
    EXPECT_EQ(Token.size(), 32u);
    EXPECT_EQ(Token.find_first_not_of("0123456789abcdef"), std::string::npos);
    Seen.insert(Token);
  }
  EXPECT_EQ(Seen.size(), 3u);
  std::string Any = *Seen.begin();
  std::optional<TRelayTarget> Target = Store.Find(Any, T0 + hours(23));
  ASSERT_TRUE(Target);
  EXPECT_EQ(Target->Referer, "http://p/");
  // A token is found at 23 hours but not at exactly 24, so a token expires once its full lifetime
  // has passed.
  EXPECT_FALSE(Store.Find(Any, T0 + hours(24)));
  EXPECT_FALSE(Store.Find(std::string(32, '0'), T0));

  // Over capacity, the oldest token goes first.
  std::string Fourth = Store.Issue({"https://h/4", ""}, T0 + seconds(1));
  int Alive = 0;
  for (const std::string& T : Seen) Alive += Store.Find(T, T0 + seconds(2)).has_value();
  EXPECT_EQ(Alive, 2);
  EXPECT_TRUE(Store.Find(Fourth, T0 + seconds(2)));
}

}  // namespace
