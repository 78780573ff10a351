// Files for tests and benchmarks: a private temporary directory, large random files written
// and compared in pieces (never held whole in memory).
// Failures throw std::runtime_error with the path and the system's reason.
#pragma once

#include <cstdint>
#include <string>

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it by the
// destructor.
class TTempDir {
 public:
  explicit TTempDir(const std::string& Prefix = "velmora");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return Path_; }
  // Path + "/" + Name.
  std::string operator/(const std::string& Name) const { return Path_ + "/" + Name; }
  std::string Path(const std::string& Name) const { return *this / Name; }

 private:
  std::string Path_;
};

// Writes Size pseudo-random bytes to Path (replaced). The same Seed gives the same bytes.
void MakeRandomFile(const std::string& Path, int64_t Size, uint64_t Seed);

// Writes Text to Path (replaced).
void WriteTextFile(const std::string& Path, const std::string& Text);

// Empty when both files exist and hold the same bytes; else what differs, e.g.
// "first difference at byte 4096" or "a.bin has 10 bytes, b.bin has 12".
std::string DescribeFileDifference(const std::string& PathA, const std::string& PathB);

// Whether Path names an existing file system entry.
bool PathExists(const std::string& Path);
