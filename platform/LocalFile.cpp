/*
 * Keeps one POSIX file descriptor: Create opens with truncation, Write loops until every byte is
 * out, Close releases it once.
 */
#include "platform/LocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool TLocalFile::Create(const std::string& Path) {
  Close();
  if (Path.empty() || Path.find('\0') != std::string::npos) return false;
  Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return false;
  if (lseek(Fd, 0, SEEK_END) < 0) {
    Close();
    return false;
  }
  return true;
}

bool TLocalFile::Write(const char* Data, size_t Length) {
  if (Fd < 0) return false;
  while (Length > 0) {
    ssize_t N = write(Fd, Data, Length);
    // A signal before any byte is written retries; a zero-byte write fails, so the loop cannot
    // spin.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Data += N;
    Length -= static_cast<size_t>(N);
  }
  return true;
}

bool TLocalFile::Close() {
  if (Fd < 0) return true;
  int Rc = close(Fd);
  Fd = -1;
  return Rc == 0;
}
