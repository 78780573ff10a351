// velmora-resolver: the resolving service that Velmora asks which video files lie behind a
// page. Runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "resolver/CommandLine.h"
#include "resolver/Service.h"

int main(int Argc, char** Argv) {
  TCommandLine Args;
  std::string Error;
  if (!ParseCommandLine(Argc, Argv, Args, Error)) {
    std::fprintf(stderr, "velmora-resolver: %s\n%s", Error.c_str(), UsageText().c_str());
    return 2;
  }
  if (Args.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }

  // Every thread started from here on inherits the mask; only the waiter below takes them.
  sigset_t Stops;
  sigemptyset(&Stops);
  sigaddset(&Stops, SIGINT);
  sigaddset(&Stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &Stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TServiceOptions Options;
  Options.Fetch.CaFile = Args.CaFile;
  Options.Threads = Args.Threads;
  TService Service(Options);
  int Port = Service.Bind(Args.Listen, Args.Port);
  if (Port < 0) {
    std::fprintf(stderr, "velmora-resolver: cannot listen on %s port %d\n", Args.Listen.c_str(),
                 Args.Port);
    return 1;
  }
  std::fprintf(stderr, "velmora-resolver: listening on %s port %d\n", Args.Listen.c_str(), Port);

  // Stop only ends a Run that has begun, so keep asking until Run has returned.
  std::atomic<bool> Ended{false};
  std::thread Waiter([&] {
    int Signal = 0;
    sigwait(&Stops, &Signal);
    while (!Ended) {
      Service.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  bool Served = Service.Run();
  Ended = true;
  pthread_kill(Waiter.native_handle(), SIGTERM);  // wakes the waiter if no signal came
  Waiter.join();
  return Served ? 0 : 1;
}
