// The real-server fixtures themselves, checked with curl, so that tests built on them can
// trust what they serve.
#include "RealServers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs curl with Args; returns its exit status, and what it printed in Output.
int Curl(const TTempDir& Dir, std::vector<std::string> Args, std::string* Output = nullptr) {
  // Prepends curl with -s, so progress and error text stay out of the captured output, and
  // --max-time 30, so a silent server fails the call instead of hanging the test; with -o sending
  // the body to a file, the captured text is only what -w prints.
  Args.insert(Args.begin(), {"curl", "-s", "--max-time", "30"});
  const std::string Log = Dir / "curl.out";
  // Empties the log before each run, because the same Dir and file name are used by every call in
  // a test and Output must hold only this call's text.
  WriteTextFile(Log, "");
  int Status = RunCommand(Args, Log);
  if (Output) *Output = ReadTextFile(Log);
  return Status;
}

class RealServers : public ::testing::Test {
 protected:
  void SetUp() override {
    // An odd size of 3 MiB plus 17 bytes, from seed 7, so the file does not end on a megabyte
    // boundary and a short or padded copy shows up as a difference.
    MakeRandomFile(Root / "clip.mp4", 3 * 1024 * 1024 + 17, 7);
    WriteTextFile(Root / "page.html", "<title>x</title>");
  }
  // The served root and the download directory are kept apart, so a download can never overwrite
  // the file it is compared against.
  TTempDir Root{"velmora-root"};
  TTempDir Out{"velmora-out"};
};

TEST_F(RealServers, NginxServesFilesWithTheirTypesAndStopsCleanly) {
  std::string ErrorLog;
  uint16_t Port = 0;
  {
    TNginxServer Nginx({.DocumentRoot = Root.Path()});
    Port = Nginx.Port();
    ErrorLog = Nginx.ErrorLogPath();
    EXPECT_EQ(Nginx.Origin(), "http://127.0.0.1:" + std::to_string(Port));
    // A server started without Tls has no CA file, and its origin is plain http.
    EXPECT_TRUE(Nginx.CaFile().empty());

    std::string Said;
    ASSERT_EQ(
        Curl(Out,
             {"-o", Out / "clip.mp4", "-w", "%{http_code} %{content_type}", Nginx.URL("/clip.mp4")},
             &Said),
        0);
    // Said holds only the -w text, "code type", because the body went to the -o file.
    EXPECT_EQ(Said, "200 video/mp4");
    EXPECT_EQ(DescribeFileDifference(Root / "clip.mp4", Out / "clip.mp4"), "");

    ASSERT_EQ(
        Curl(Out,
             {"-o", "/dev/null", "-w", "%{http_code} %{content_type}", Nginx.URL("/page.html")},
             &Said),
        0);
    EXPECT_EQ(Said, "200 text/html");
    // Without -f, curl exits 0 on a 404 as well, so the status comes from %{http_code} and not
    // from the exit code.
    ASSERT_EQ(Curl(Out, {"-o", "/dev/null", "-w", "%{http_code}", Nginx.URL("/none")}, &Said), 0);
    EXPECT_EQ(Said, "404");
    // The access log records the request line and status, so a test can check what reached nginx
    // and what nginx answered.
    EXPECT_NE(ReadTextFile(Nginx.AccessLogPath()).find("\"GET /none HTTP/1.1\" 404"),
              std::string::npos);
  }
  // Once the server is destroyed, its port no longer accepts connections and its error log has
  // been removed.
  EXPECT_FALSE(LoopbackPortAccepts(Port));
  EXPECT_FALSE(PathExists(ErrorLog));
}

TEST_F(RealServers, NginxTakesExtraServerConfig) {
  // ServerConfig is added to nginx's server block, and nginx expands $server_port itself, so the
  // redirect points back at this server's own port.
  TNginxServer Nginx({.DocumentRoot = Root.Path(),
                      .ServerConfig = "location = /a { return 302 "
                                      "http://127.0.0.1:$server_port/clip.mp4; }"});
  std::string Said;
  ASSERT_EQ(
      Curl(Out, {"-o", "/dev/null", "-w", "%{http_code} %{redirect_url}", Nginx.URL("/a")}, &Said),
      0);
  // Without -L, curl does not follow the 302, and %{redirect_url} reports the address the Location
  // header named.
  EXPECT_EQ(Said, "302 " + Nginx.URL("/clip.mp4"));
}

TEST_F(RealServers, NginxThatCannotStartThrowsItsOwnError) {
  try {
    // An unknown directive stops nginx from starting; the constructor must throw rather than hand
    // back a server, and FAIL reports the port if it does not.
    TNginxServer Nginx({.DocumentRoot = Root.Path(), .ServerConfig = "no_such_directive on;"});
    FAIL() << "started on port " << Nginx.Port();
  } catch (const std::runtime_error& E) {
    // The exception text must carry nginx's own error message, so a failed start can be diagnosed
    // from the test output.
    EXPECT_NE(std::string(E.what()).find("unknown directive \"no_such_directive\""),
              std::string::npos)
        << E.what();
  }
}

// Two nginx servers and one Python server run at once, and each must have been given a different
// port.
TEST_F(RealServers, ServersSideBySideGetTheirOwnPorts) {
  TNginxServer A({.DocumentRoot = Root.Path()});
  TNginxServer B({.DocumentRoot = Root.Path()});
  TPythonHttpServer C(Root.Path());
  EXPECT_NE(A.Port(), B.Port());
  EXPECT_NE(A.Port(), C.Port());
  EXPECT_NE(B.Port(), C.Port());
}

TEST_F(RealServers, NginxTlsIsVerifiedWithItsOwnCa) {
  TNginxServer Nginx({.DocumentRoot = Root.Path(), .Tls = true});
  ASSERT_FALSE(Nginx.CaFile().empty());
  EXPECT_EQ(Nginx.Origin(), "https://127.0.0.1:" + std::to_string(Nginx.Port()));

  // --cacert makes curl trust only the server's own CA, so this download proves the certificate
  // chains to it.
  ASSERT_EQ(Curl(Out, {"--cacert", Nginx.CaFile(), "-o", Out / "clip.mp4", Nginx.URL("/clip.mp4")}),
            0);
  EXPECT_EQ(DescribeFileDifference(Root / "clip.mp4", Out / "clip.mp4"), "");

  const std::string Port = std::to_string(Nginx.Port());
  std::string Said;
  EXPECT_EQ(Curl(Out,
                 {"--cacert", Nginx.CaFile(), "--resolve", "localhost:" + Port + ":127.0.0.1", "-o",
                  "/dev/null", "-w", "%{http_code}", "https://localhost:" + Port + "/page.html"},
                 &Said),
            0);
  EXPECT_EQ(Said, "200");
  // Without the CA the certificate must not pass, or the tests would prove nothing.
  EXPECT_NE(Curl(Out, {"-o", "/dev/null", Nginx.URL("/page.html")}), 0);
}

TEST_F(RealServers, PythonServerAnswersHttp10AndStopsCleanly) {
  uint16_t Port = 0;
  {
    TPythonHttpServer Python(Root.Path());
    Port = Python.Port();
    // -D writes the response headers to their own file, so the status line can be checked apart
    // from the body.
    ASSERT_EQ(Curl(Out, {"-o", Out / "clip.mp4", "-D", Out / "header", Python.URL("/clip.mp4")}),
              0);
    // rfind(..., 0) == 0 tests that the header file starts with the HTTP/1.0 status line.
    EXPECT_EQ(ReadTextFile(Out / "header").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(DescribeFileDifference(Root / "clip.mp4", Out / "clip.mp4"), "");
  }
  EXPECT_FALSE(LoopbackPortAccepts(Port));
}

TEST(TestFiles, RandomFilesAreSeededAndDifferencesNamed) {
  TTempDir Dir;
  // Files a and b use the same seed and so must be byte for byte equal; c uses another seed and
  // must differ.
  MakeRandomFile(Dir / "a", 3 << 20, 1);
  MakeRandomFile(Dir / "b", 3 << 20, 1);
  MakeRandomFile(Dir / "c", 3 << 20, 2);
  MakeRandomFile(Dir / "short", 5, 1);
  EXPECT_EQ(DescribeFileDifference(Dir / "a", Dir / "b"), "");
  EXPECT_EQ(DescribeFileDifference(Dir / "a", Dir / "c").rfind("first difference at byte ", 0), 0u);
  // 3 << 20 is 3145728, the size named in the message for files of different lengths.
  EXPECT_EQ(DescribeFileDifference(Dir / "a", Dir / "short"),
            Dir / "a" + " has 3145728 bytes, " + Dir / "short" + " has 5");
  // A missing file still gives a non-empty description, so a comparison never passes when one side
  // is absent.
  EXPECT_NE(DescribeFileDifference(Dir / "a", Dir / "missing"), "");

  // A change in the last megabyte is found at its exact place.
  std::FILE* F = std::fopen((Dir / "b").c_str(), "r+b");
  ASSERT_NE(F, nullptr);
  // (2 << 20) + 12345 is byte 2109497, inside the third and last megabyte of the 3 MiB file.
  std::fseek(F, (2 << 20) + 12345, SEEK_SET);
  int Old = std::fgetc(F);
  // The C standard requires a seek between a read and a write on an update stream; without it, the
  // fputc is not guaranteed to land at the byte just read.
  std::fseek(F, (2 << 20) + 12345, SEEK_SET);
  // Flipping the lowest bit always changes the byte, whatever value the random file held there.
  std::fputc(Old ^ 1, F);
  std::fclose(F);
  EXPECT_EQ(DescribeFileDifference(Dir / "a", Dir / "b"),
            "first difference at byte " + std::to_string((2 << 20) + 12345));
}

}  // namespace
