// File names that the job derives from the resolving service's titles and the file list's
// captions, and the local paths it builds from them. Pure functions of their inputs, except
// TPathSet, which one job owns.
#pragma once

#include <set>
#include <string>

// Name with every "/" and every control byte (0x00-0x1F, 0x7F) replaced by "_", so that a
// name from outside can neither climb out of nor reach below the chosen directory, nor
// carry a line break into a path. Every other byte stays as it is.
std::string CleanFileName(const std::string& Name);

// Dir + "/" + Name, nothing trimmed: a directory text ending in "/" gives two in a row.
std::string JoinLocalPath(const std::string& Dir, const std::string& Name);

// The local paths that one job has already given out. Not thread-safe; one per job.
class TPathSet {
 public:
  // Dir/Name when the job has not used it yet; otherwise the first unused of
  // Dir/"stem (2).ext", "stem (3).ext", ... where ext is Name's last "." and what follows
  // (none when Name has no "."). The path returned counts as used from then on.
  std::string Take(const std::string& Dir, const std::string& Name);

 private:
  std::set<std::string> Used;
};
