// The local file that receives a download: created (or emptied) for writing, written in
// whole blocks, closed once. One thread uses a file at a time; failures are results.
#pragma once

#include <cstddef>
#include <string>

class TLocalFile {
 public:
  TLocalFile() = default;
  ~TLocalFile() { Close(); }
  TLocalFile(const TLocalFile&) = delete;
  TLocalFile& operator=(const TLocalFile&) = delete;

  // Creates Path, or empties the file there (mode 0644 for a new one), and moves to its end.
  // False when the file cannot be created or opened for writing.
  bool Create(const std::string& Path);
  // Writes all Length bytes at the end. False when the system refuses any of them
  // (disk full, no permission); what was written before stays.
  bool Write(const char* Data, size_t Length);
  // False when closing reports an error (data may not have reached the disk).
  bool Close();

 private:
  int Fd = -1;
};
