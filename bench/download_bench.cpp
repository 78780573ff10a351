// Download throughput of THTTPDownload::DownloadToFile against curl: one large random file
// served by nginx on loopback, fetched alternately by each, several times. Each of our
// downloads runs in a child process of its own that does nothing else, so its peak resident
// memory is that of the download.
//
//   download_bench [--size-mib N] [--runs N]
//   download_bench --fetch URL PATH SIZE   (one of our downloads; used by the above)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "transfer/UnitDownload.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

// Stores the texts and notes when the body began, to tell the fixed first wait of every
// fetch from the body's own pace.
class TTimingRow : public TQueueRow {
 public:
  void SetSubItem(int Index, const std::string& Text) override {
    if (Index == 1 && FirstBlock == Clock::time_point()) FirstBlock = Clock::now();
    Cells[Index < 0 || Index > 2 ? 0 : Index] = Text;
  }
  std::string Cells[3];
  Clock::time_point FirstBlock;
};

// Child mode: one download; prints "<seconds in the call> <seconds of the body>".
int FetchOnce(const std::string& URL, const std::string& Path, int64_t Size) {
  TTimingRow Row;
  TDownloadRecord Record;
  Record.ListItem = &Row;
  THTTPDownload Http;
  const auto Start = Clock::now();
  bool Ok = Http.DownloadToFile(Record, URL, Path, "", true);
  const auto End = Clock::now();
  if (!Ok || Record.ReceivedSize != Size || Row.Cells[2] != std::to_string(Size)) {
    std::fprintf(stderr, "download failed: result %d, %lld of %lld bytes\n", int(Ok),
                 static_cast<long long>(Record.ReceivedSize), static_cast<long long>(Size));
    return 1;
  }
  std::printf("%.6f %.6f\n", Seconds(End - Start), Seconds(End - Row.FirstBlock));
  return 0;
}

struct TRun {
  double Wall = 0;  // seconds from start to end of the process
  double Cpu = 0;   // user and system seconds of the process
  long MaxRssKiB = 0;
  std::string Output;  // what it printed
};

// Runs Argv with stdout into OutPath; throws unless it exits with 0.
TRun RunTimed(const std::vector<std::string>& Argv, const std::string& OutPath) {
  std::vector<char*> Args;
  for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t Pid;
  const auto Start = Clock::now();
  int Err = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Err != 0) throw std::runtime_error("cannot run " + Argv[0] + ": " + std::strerror(Err));
  int Status = 0;
  rusage Usage{};
  while (wait4(Pid, &Status, 0, &Usage) < 0 && errno == EINTR) {
  }
  TRun R;
  R.Wall = Seconds(Clock::now() - Start);
  R.MaxRssKiB = Usage.ru_maxrss;
  R.Cpu = double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
          double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
  R.Output = ReadTextFile(OutPath);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    throw std::runtime_error(Argv[0] + " failed (status " + std::to_string(Status) + ")");
  return R;
}

std::string SelfPath() {
  std::vector<char> Buf(4096);
  ssize_t N = readlink("/proc/self/exe", Buf.data(), Buf.size() - 1);
  if (N <= 0) throw std::runtime_error("cannot find own executable");
  return std::string(Buf.data(), size_t(N));
}

void CheckAndRemove(const std::string& Source, const std::string& Copy) {
  std::string Diff = DescribeFileDifference(Source, Copy);
  if (!Diff.empty()) throw std::runtime_error("download differs: " + Diff);
  std::remove(Copy.c_str());
}

int Bench(int64_t SizeMiB, int Runs) {
  const int64_t Size = SizeMiB << 20;
  const double MB = double(Size) / 1e6;
  TTempDir Root("velmora-bench-root"), Out("velmora-bench-out");
  std::printf("file: %lld MiB of random bytes; %d runs each, alternating\n",
              static_cast<long long>(SizeMiB), Runs);
  MakeRandomFile(Root / "video.bin", Size, 1);
  TNginxServer Nginx({.DocumentRoot = Root.Path()});
  const std::string URL = Nginx.URL("/video.bin");
  const std::string Self = SelfPath();

  std::vector<double> Ours, OursCall, OursBody, Curl, OursCpu, CurlCpu;
  long PeakKiB = 0;
  for (int I = 0; I < Runs; ++I) {
    TRun R =
        RunTimed({Self, "--fetch", URL, Out / "ours.bin", std::to_string(Size)}, Out / "ours.txt");
    CheckAndRemove(Root / "video.bin", Out / "ours.bin");
    double Call = 0, Body = 0;
    std::sscanf(R.Output.c_str(), "%lf %lf", &Call, &Body);
    Ours.push_back(MB / R.Wall);
    OursCall.push_back(MB / Call);
    OursBody.push_back(MB / Body);
    OursCpu.push_back(R.Cpu);
    PeakKiB = std::max(PeakKiB, R.MaxRssKiB);

    TRun C = RunTimed({"curl", "-s", "-o", Out / "curl.bin", URL}, Out / "curl.txt");
    CheckAndRemove(Root / "video.bin", Out / "curl.bin");
    Curl.push_back(MB / C.Wall);
    CurlCpu.push_back(C.Cpu);
    std::printf("run %d: ours %.0f MB/s (process %.2f s), curl %.0f MB/s (process %.2f s)\n", I + 1,
                Ours.back(), R.Wall, Curl.back(), C.Wall);
  }
  const double O = Median(Ours), C = Median(Curl);
  std::printf("median ours: %.0f MB/s (process; %.0f MB/s in the call, %.0f MB/s body only)\n", O,
              Median(OursCall), Median(OursBody));
  std::printf("median curl: %.0f MB/s\n", C);
  std::printf("ratio ours/curl: %.2f (target >= 0.60)\n", O / C);
  // Less sensitive to other load on the machine than the wall-clock figures.
  std::printf("median CPU time: ours %.2f s, curl %.2f s\n", Median(OursCpu), Median(CurlCpu));
  std::printf("peak resident memory of our download: %.1f MiB (target < 16 MiB)\n",
              double(PeakKiB) / 1024);
  std::printf("(MB = 10^6 bytes)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> A(argv + 1, argv + argc);
    if (A.size() == 4 && A[0] == "--fetch") return FetchOnce(A[1], A[2], std::stoll(A[3]));
    int64_t SizeMiB = 1024;
    int Runs = 3;
    for (size_t I = 0; I + 1 < A.size(); I += 2) {
      if (A[I] == "--size-mib")
        SizeMiB = std::stoll(A[I + 1]);
      else if (A[I] == "--runs")
        Runs = std::stoi(A[I + 1]);
      else
        throw std::invalid_argument("unknown option " + A[I]);
    }
    if (A.size() % 2 != 0 || SizeMiB <= 0 || Runs <= 0)
      throw std::invalid_argument("usage: download_bench [--size-mib N] [--runs N]");
    return Bench(SizeMiB, Runs);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "download_bench: %s\n", E.what());
    return 1;
  }
}
