// The program leaves at once when its main window closes, whatever jobs are running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/ChildProcess.h"
#include "tests/ScriptedServer.h"
#include "tests/TestFiles.h"

namespace {

using namespace std::chrono;

// Builds a full 200 response whose Content-Length is the body's byte count, e.g. a body of "abc"
// gives "Content-Length: 3", and the server closes after it.
std::string Reply(const std::string& Body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) +
         "\r\nConnection: close\r\n\r\n" + Body;
}

TEST(ProgramExit, ClosingTheMainWindowDuringADownloadEndsTheProcessAtOnce) {
  TTempDir Dir("velmora-exit");
  // The file never completes: the server sends a part, then holds the connection open.
  TScriptedServer Videos({TScript()
                              .Send("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n")
                              .SendGenerated(300000, 5)
                              .StaySilent()});
  // The service's reply carries this address, so the program's download goes to the server that
  // stalls.
  const std::string File = Videos.URL("/big.mp4");
  TScriptedServer Service({TScript().Send(Reply("<$><N>big<P>x<U>" + File + "<C>"))});
  const std::string Saved = Dir / "big.mp4";
  // Set before the child starts, so the probe program inherits the offscreen platform, the
  // service, the page and the save path.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("VELMORA_PROBE_SERVICE", Service.URL("/parse.php").c_str(), 1);
  setenv("VELMORA_PROBE_PAGE", "http://video.example/big", 1);
  setenv("VELMORA_PROBE_SAVE", Saved.c_str(), 1);

  const std::string Output = Dir / "output.txt";
  TChildProcess Program({VELMORA_PROBE_PATH}, Output);
  // The line comes after whatever Qt wrote to stderr.
  auto ClosingTime = [&]() -> long long {
    const std::string Text = ReadTextFile(Output);
    const size_t At = Text.find("closing ");
    // Reads the number after "closing " (8 characters); 0 means the line has not appeared yet.
    return At == std::string::npos ? 0 : std::atoll(Text.c_str() + At + 8);
  };
  long long ClosingNs = 0;
  const auto Deadline = steady_clock::now() + seconds(30);
  while (ClosingNs == 0 && steady_clock::now() < Deadline) {
    // Running is sampled before the output is read, so a child that wrote the line and then exited
    // is still read once before the loop breaks.
    bool Ran = Program.Running();
    ClosingNs = ClosingTime();
    if (!Ran) break;
    std::this_thread::sleep_for(milliseconds(2));
  }
  ASSERT_NE(ClosingNs, 0) << ReadTextFile(Output) << Program.ExitDescription();
  ASSERT_TRUE(Program.WaitFor(seconds(10))) << "still running after the close";
  const auto Ended = steady_clock::now();

  // The child's number is read as nanoseconds of steady_clock; the process must have ended within
  // 1 s of it.
  EXPECT_LT(Ended - steady_clock::time_point(nanoseconds(ClosingNs)), seconds(1));
  EXPECT_EQ(Program.ExitDescription(), "exit status 0") << ReadTextFile(Output);
  // What was written stays written.
  const std::string Written = ReadTextFile(Saved);
  // Some bytes reached the file, never more than the 300000 sent, and they match the generated
  // data from offset 0.
  EXPECT_GT(Written.size(), 0u);
  EXPECT_LE(Written.size(), 300000u);
  EXPECT_TRUE(Written == GeneratedBytes(5, 0, Written.size()));
}

}  // namespace
