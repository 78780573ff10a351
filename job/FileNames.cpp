/*
 * CleanFileName and JoinLocalPath build paths that TPathSet::Take keeps unique within one job by
 * trying numbered variants of a name until its set accepts one.
 */
#include "job/FileNames.h"

std::string CleanFileName(const std::string& Name) {
  std::string Clean = Name;
  for (char& C : Clean) {
    unsigned char B = static_cast<unsigned char>(C);
    if (B == '/' || B < 0x20 || B == 0x7F) C = '_';
  }
  return Clean;
}

std::string JoinLocalPath(const std::string& Dir, const std::string& Name) {
  return Dir + "/" + Name;
}

std::string TPathSet::Take(const std::string& Dir, const std::string& Name) {
  std::string Path = JoinLocalPath(Dir, Name);
  // insert's second is false for a path already given out. For "a.b.mp4" the stem is "a.b", so the
  // next try is "a.b (2).mp4".
  if (Used.insert(Path).second) return Path;
  size_t Dot = Name.rfind('.');
  std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
  std::string Ext = Dot == std::string::npos ? "" : Name.substr(Dot);
  for (int N = 2;; ++N) {
    Path = JoinLocalPath(Dir, Stem + " (" + std::to_string(N) + ")" + Ext);
    if (Used.insert(Path).second) return Path;
  }
}
