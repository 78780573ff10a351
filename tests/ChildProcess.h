// Child processes for test fixtures: servers that run until stopped, and short commands.
//
// Children are started from an argument vector (no shell), with stdin from /dev/null and
// stdout and stderr appended to one output file. No descriptor of the parent except those
// three is inherited. A child is killed by the kernel when the thread that started it ends,
// so a crashed test leaves no server behind: start children on a thread that outlives them.
// Threads: one TChildProcess is used by one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class TChildProcess {
 public:
  // Starts Argv[0] (a path, or a name looked up in PATH). Throws std::runtime_error when the
  // process cannot be created; a program that cannot be run exits at once with status 127.
  TChildProcess(const std::vector<std::string>& Argv, const std::string& OutputPath);
  ~TChildProcess();  // Stop()
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return Pid_; }
  // False once the child has ended (it is then reaped; see ExitDescription).
  bool Running();
  // Waits up to Timeout for the child to end by itself; true when it has ended.
  bool WaitFor(std::chrono::milliseconds Timeout);
  // SIGTERM, then SIGKILL after 5 s; returns when the child is reaped. Idempotent.
  void Stop();
  // "exit status N" or "killed by signal N"; empty while running.
  std::string ExitDescription() const;
  // Exit status of a child that exited normally, -1 otherwise.
  int ExitCode() const;

 private:
  pid_t Pid_ = -1;
  bool Reaped_ = false;
  int WaitStatus_ = 0;
};

// Runs Argv to its end; returns its exit status, or -1 when it was killed or ran longer than
// Timeout (it is then killed). Throws std::runtime_error when it cannot be started.
int RunCommand(const std::vector<std::string>& Argv, const std::string& OutputPath,
               std::chrono::milliseconds Timeout = std::chrono::seconds(60));

// Whole content of a file, or empty when it cannot be read.
std::string ReadTextFile(const std::string& Path);
