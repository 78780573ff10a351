/*
 * Starts and reaps test children with fork and execv. The constructor does everything that
 * allocates before fork (program path, argv pointers, descriptors), so the child only redirects,
 * resets signals and execs. Running polls waitpid without blocking and latches Reaped_ and the
 * status. WaitFor polls that every 5 ms, and Stop escalates from SIGTERM to SIGKILL and a blocking
 * wait.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The child may only make async-signal-safe calls, so the program path is found up front.
std::string FindProgram(const std::string& Name) {
  // A name containing a slash is used as given. An empty PATH element stands for the current
  // directory.
  if (Name.find('/') != std::string::npos) return Name;
  const char* Path = std::getenv("PATH");
  std::stringstream Dirs(Path ? Path : "/usr/bin:/bin");
  std::string Dir;
  while (std::getline(Dirs, Dir, ':')) {
    std::string Candidate = (Dir.empty() ? "." : Dir) + "/" + Name;
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
  }
  // When nothing is found, execv fails on the bare name and the child exits with 127.
  return Name;
}

std::runtime_error SystemError(const std::string& What) {
  return std::runtime_error(What + ": " + std::strerror(errno));
}

}  // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& Argv, const std::string& OutputPath) {
  if (Argv.empty()) throw std::runtime_error("TChildProcess: no program given");
  const std::string Program = FindProgram(Argv[0]);
  std::vector<char*> Args;
  for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);

  // O_CLOEXEC keeps these descriptors out of other programs the parent starts. dup2 clears that
  // flag on 0, 1 and 2, so the child keeps those.
  int In = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (In < 0) throw SystemError("open /dev/null");
  int Out = open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (Out < 0) {
    close(In);
    throw SystemError("open " + OutputPath);
  }
  const pid_t Parent = getpid();
  Pid_ = fork();
  if (Pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would come, so the child gives up at
    // once.
    if (getppid() != Parent) _exit(126);
    sigset_t None;
    sigemptyset(&None);
    // The mask survives exec. Unblocking everything lets Stop's SIGTERM act even when the parent
    // blocks SIGTERM.
    sigprocmask(SIG_SETMASK, &None, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(In, 0) < 0 || dup2(Out, 1) < 0 || dup2(Out, 2) < 0) _exit(126);
    close_range(3, ~0U, 0);
    execv(Program.c_str(), Args.data());
    _exit(127);
  }
  // Saved because close may change errno before the fork error is reported.
  const int ForkErrno = errno;
  close(In);
  close(Out);
  if (Pid_ < 0) {
    errno = ForkErrno;
    throw SystemError("fork for " + Argv[0]);
  }
}

TChildProcess::~TChildProcess() {
  Stop();
}

bool TChildProcess::Running() {
  if (Reaped_) return false;
  pid_t R = waitpid(Pid_, &WaitStatus_, WNOHANG);
  // ECHILD means no such child is left to wait for, which counts as reaped.
  if (R == Pid_ || (R < 0 && errno == ECHILD)) Reaped_ = true;
  return !Reaped_;
}

bool TChildProcess::WaitFor(std::chrono::milliseconds Timeout) {
  const auto End = std::chrono::steady_clock::now() + Timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void TChildProcess::Stop() {
  if (!Running()) return;
  kill(Pid_, SIGTERM);
  if (WaitFor(std::chrono::seconds(5))) return;
  kill(Pid_, SIGKILL);
  // Retries only when the wait was interrupted by a signal.
  while (waitpid(Pid_, &WaitStatus_, 0) < 0 && errno == EINTR) {
  }
  Reaped_ = true;
}

std::string TChildProcess::ExitDescription() const {
  if (!Reaped_) return "";
  if (WIFEXITED(WaitStatus_)) return "exit status " + std::to_string(WEXITSTATUS(WaitStatus_));
  if (WIFSIGNALED(WaitStatus_)) return "killed by signal " + std::to_string(WTERMSIG(WaitStatus_));
  return "ended";
}

int TChildProcess::ExitCode() const {
  return Reaped_ && WIFEXITED(WaitStatus_) ? WEXITSTATUS(WaitStatus_) : -1;
}

int RunCommand(const std::vector<std::string>& Argv, const std::string& OutputPath,
               std::chrono::milliseconds Timeout) {
  TChildProcess Child(Argv, OutputPath);
  if (!Child.WaitFor(Timeout)) {
    Child.Stop();
    return -1;
  }
  return Child.ExitCode();
}

std::string ReadTextFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}
