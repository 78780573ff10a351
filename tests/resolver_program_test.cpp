// The program and its bundled resolving service together: the program's own client asks the
// service, reads its reply and downloads the files, plain and through the https relay; and
// the service as the executable that the program starts.
#include <gtest/gtest.h>

#include <csignal>

#include "ResolverSite.h"
#include "ResolverSupport.h"
#include "job/UnitDownloadJob.h"
#include "tests/FakeJobUi.h"

namespace {

class ResolverWithProgram : public ResolverSiteTest {
 protected:
  // The address the program is given for the service: its origin followed by /parse.php.
  std::string ServiceURL() const { return Service.Origin() + "/parse.php"; }

  // Runs the whole job for PageURL, saving a single file as Out/Name.
  std::vector<FakeJobUi::Row> DownloadOne(const std::string& PageURL, const std::string& Name) {
    FakeJobUi Ui;
    // The fake UI is set up to answer the save prompt with Out/Name, so the job runs to its end
    // without a person.
    Ui.Answer(FakeJobUi::SaveAs(Out / Name));
    DownloadJobProc(Ui, PageURL, ServiceURL());
    return Ui.Rows();
  }

  TServiceUnderTest Service{Options()};
  TTempDir Out{"velmora-out"};
};

TEST_F(ResolverWithProgram, TheProgramReadsEveryEntryTheServiceSends) {
  FakeJobUi Ui;
  std::string Title;
  int32_t Count = 0;
  std::string FileURL;
  // The page address carries its own query (a=1&b=2), which has to reach the site intact inside
  // the service query.
  QueryVideoFiles(Ui, ServiceURL(), Site->Plain.URL("/kinds.html?a=1&b=2"), Title, Count, FileURL);
  ASSERT_EQ(Count, 4);
  std::vector<TFileListRow> Rows = Ui.FileList();
  ASSERT_EQ(Rows.size(), 4u);
  EXPECT_EQ(Rows[0].Caption, "Kinds & more - 1.mp4");
  EXPECT_EQ(Rows[0].URL, Site->Plain.URL("/og.mp4"));
  EXPECT_EQ(Rows[1].Caption, "Kinds & more - 2.webm");
  EXPECT_EQ(Rows[2].Caption, "Kinds & more - 3.flv");
  EXPECT_EQ(Rows[2].URL, Site->Plain.URL("/file.flv?x=1"));
  EXPECT_EQ(Rows[3].Caption, "Kinds & more - 4.mp4");
  // The fourth entry's file is on the https site, so the program is given a relay address on the
  // service rather than the file itself.
  EXPECT_EQ(Rows[3].URL.rfind(Service.Origin() + "/relay/", 0), 0u);
  // Title and FileURL end up holding the last entry read.
  EXPECT_EQ(Title, "Kinds & more - 4");
  EXPECT_EQ(FileURL, Rows[3].URL);
}

TEST_F(ResolverWithProgram, APlainPageResolvesAndItsFileDownloads) {
  std::vector<FakeJobUi::Row> Rows = DownloadOne(Site->Plain.URL("/video.html"), "a.mp4");
  ASSERT_EQ(Rows.size(), 1u);
  // Column 0 holds the row's status text, column 4 the address the file came from.
  EXPECT_EQ(Rows[0].SubItems[0], "完成");
  EXPECT_EQ(Rows[0].SubItems[4], Site->Plain.URL("/clip.mp4"));
  EXPECT_EQ(DescribeFileDifference(Site->Root / "clip.mp4", Out / "a.mp4"), "");
}

TEST_F(ResolverWithProgram, AnHttpsPageAndFileDownloadThroughTheRelay) {
  std::vector<FakeJobUi::Row> Rows = DownloadOne(Site->Tls.URL("/video.html"), "b.mp4");
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].SubItems[0], "完成");
  // Column 1 holds "100000", the 100000-byte length the TLS site sends for clip.mp4.
  EXPECT_EQ(Rows[0].SubItems[1], "100000");
  EXPECT_EQ(Rows[0].SubItems[4].rfind(Service.Origin() + "/relay/", 0), 0u);
  EXPECT_EQ(DescribeFileDifference(Site->Root / "clip.mp4", Out / "b.mp4"), "");
}

#ifndef VELMORA_RESOLVER_PATH
#error "VELMORA_RESOLVER_PATH must name the velmora-resolver executable"
#endif

// The executable on a free port; the port is read from its first line of output.
class TResolverProcess {
 public:
  explicit TResolverProcess(std::vector<std::string> Args) {
    // The executable's path comes from the build through VELMORA_RESOLVER_PATH and goes in front
    // of the caller's flags.
    Args.insert(Args.begin(), VELMORA_RESOLVER_PATH);
    Process = std::make_unique<TChildProcess>(Args, Dir / "out.txt");
    const std::string Mark = "listening on 127.0.0.1 port ";
    // Polls every 10 ms for up to 1000 rounds, about ten seconds, and stops early if the process
    // exits; Port stays -1 if the line never appears.
    for (int I = 0; I < 1000 && Process->Running(); ++I) {
      std::string Said = Output();
      if (size_t At = Said.find(Mark);
          At != std::string::npos && Said.find('\n', At) != Said.npos) {
        // std::stoi stops at the first non-digit, so the rest of the line does not matter.
        Port = std::stoi(Said.substr(At + Mark.size()));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string Output() const { return ReadTextFile(Dir / "out.txt"); }

  TTempDir Dir{"velmora-resolver"};
  std::unique_ptr<TChildProcess> Process;
  int Port = -1;
};

TEST_F(ResolverWithProgram, TheExecutableServesUntilAskedToStop) {
  // --port 0 lets the service pick a free port, and --ca-file gives it the test site's CA so it
  // can read the TLS page.
  TResolverProcess R({"--port", "0", "--ca-file", Site->Tls.CaFile()});
  ASSERT_GT(R.Port, 0) << R.Output();
  FakeJobUi Ui;
  std::string Title;
  int32_t Count = 0;
  std::string FileURL;
  std::string Service = "http://127.0.0.1:" + std::to_string(R.Port) + "/parse.php";
  QueryVideoFiles(Ui, Service, Site->Tls.URL("/video.html"), Title, Count, FileURL);
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(Title, "A clip");

  // SIGTERM must end the service within five seconds with exit code 0, and it must first have
  // logged the parse it served.
  ASSERT_EQ(kill(R.Process->Pid(), SIGTERM), 0);
  ASSERT_TRUE(R.Process->WaitFor(std::chrono::seconds(5)));
  EXPECT_EQ(R.Process->ExitCode(), 0);
  EXPECT_NE(R.Output().find("parse " + Site->Tls.URL("/video.html") + " -> 1 files ("),
            std::string::npos)
      << R.Output();
}

TEST_F(ResolverWithProgram, TheExecutableExplainsItsFlagsAndRefusesBadOnes) {
  TTempDir Dir{"velmora-resolver"};
  // --help exits 0 and must name each of the three flags with its value.
  EXPECT_EQ(RunCommand({VELMORA_RESOLVER_PATH, "--help"}, Dir / "help.txt"), 0);
  for (const char* Flag : {"--listen ADDR", "--port N", "--ca-file FILE"})
    EXPECT_NE(ReadTextFile(Dir / "help.txt").find(Flag), std::string::npos) << Flag;
  // A bad flag value exits with 2 and names the flag and the value.
  EXPECT_EQ(RunCommand({VELMORA_RESOLVER_PATH, "--port", "x"}, Dir / "bad.txt"), 2);
  EXPECT_NE(ReadTextFile(Dir / "bad.txt").find("bad value for --port: x"), std::string::npos);

  TResolverProcess Taken({"--port", "0"});
  ASSERT_GT(Taken.Port, 0);
  // A second instance on a port already in use must exit with 1 instead of serving.
  EXPECT_EQ(RunCommand({VELMORA_RESOLVER_PATH, "--port", std::to_string(Taken.Port)},
                       Dir / "taken.txt", std::chrono::seconds(10)),
            1);
  EXPECT_NE(ReadTextFile(Dir / "taken.txt").find("cannot listen on 127.0.0.1 port"),
            std::string::npos);
}

}  // namespace
