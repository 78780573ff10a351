/*
 * Provides the file tools the tests share: a self-deleting temporary directory, files of seeded
 * pseudo-random bytes, exact text writes, and a byte-level comparison that reports where two files
 * first differ. Failures throw std::runtime_error with the path and the C library's error text.
 * The one exception is DescribeFileDifference, which returns its message instead of throwing.
 */
#include "TestFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t kChunk = 1 << 20;

// Reads errno, so it must be built right after the failing call, before anything else can change
// errno.
std::runtime_error FileError(const std::string& What, const std::string& Path) {
  return std::runtime_error(What + " " + Path + ": " + std::strerror(errno));
}

// splitmix64: fast, and good enough that no compressor or dedup shortcut helps anyone.
uint64_t NextRandom(uint64_t& State) {
  uint64_t Z = (State += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

// The fclose deleter closes the file on every path out, including the throws below. A failed fopen
// gives an empty pointer, and no close is attempted.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenFile(const std::string& Path,
                                                         const char* Mode) {
  return {std::fopen(Path.c_str(), Mode), &std::fclose};
}

}  // namespace

TTempDir::TTempDir(const std::string& Prefix) {
  const char* Base = std::getenv("TMPDIR");
  // TMPDIR is used only when set and non-empty. mkdtemp replaces the trailing XXXXXX in place, so
  // it needs the writable copy below.
  std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/" + Prefix + "-XXXXXX";
  std::vector<char> Buf(Template.begin(), Template.end());
  Buf.push_back('\0');
  if (!mkdtemp(Buf.data())) throw FileError("cannot create directory", Template);
  Path_ = Buf.data();
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(Path_, Ignored);
}

void MakeRandomFile(const std::string& Path, int64_t Size, uint64_t Seed) {
  auto F = OpenFile(Path, "wb");
  if (!F) throw FileError("cannot create", Path);
  std::vector<uint64_t> Words(kChunk / sizeof(uint64_t));
  uint64_t State = Seed;
  // A full 1 MiB of words is generated each round and only N bytes of it are written. A file is
  // therefore a prefix of any longer file with the same seed. A Size of 0 or less gives an empty
  // file.
  for (int64_t Left = Size; Left > 0;) {
    for (uint64_t& W : Words) W = NextRandom(State);
    size_t N = Left < int64_t(kChunk) ? size_t(Left) : kChunk;
    if (std::fwrite(Words.data(), 1, N, F.get()) != N) throw FileError("cannot write", Path);
    Left -= int64_t(N);
  }
  // Flushing before the automatic close lets a buffered write error surface as an exception.
  if (std::fflush(F.get()) != 0) throw FileError("cannot write", Path);
}

void WriteTextFile(const std::string& Path, const std::string& Text) {
  auto F = OpenFile(Path, "wb");
  if (!F) throw FileError("cannot create", Path);
  if (std::fwrite(Text.data(), 1, Text.size(), F.get()) != Text.size() || std::fflush(F.get()) != 0)
    throw FileError("cannot write", Path);
}

// Returns an empty string when the files are equal. Sizes are compared first, so the chunk loop
// only runs on files of the same length.
std::string DescribeFileDifference(const std::string& PathA, const std::string& PathB) {
  std::error_code Ec;
  const auto SizeA = std::filesystem::file_size(PathA, Ec);
  if (Ec) return "cannot read " + PathA + ": " + Ec.message();
  const auto SizeB = std::filesystem::file_size(PathB, Ec);
  if (Ec) return "cannot read " + PathB + ": " + Ec.message();
  if (SizeA != SizeB)
    return PathA + " has " + std::to_string(SizeA) + " bytes, " + PathB + " has " +
           std::to_string(SizeB);
  auto A = OpenFile(PathA, "rb");
  auto B = OpenFile(PathB, "rb");
  if (!A || !B) return "cannot open " + (A ? PathB : PathA);
  std::vector<char> BufA(kChunk), BufB(kChunk);
  for (uint64_t Offset = 0; Offset < SizeA;) {
    size_t NA = std::fread(BufA.data(), 1, kChunk, A.get());
    size_t NB = std::fread(BufB.data(), 1, kChunk, B.get());
    // A short or zero read while bytes remain means the file changed or a read failed.
    if (NA != NB || NA == 0) return "read error at byte " + std::to_string(Offset);
    if (std::memcmp(BufA.data(), BufB.data(), NA) != 0) {
      size_t I = 0;
      while (BufA[I] == BufB[I]) ++I;
      return "first difference at byte " + std::to_string(Offset + I);
    }
    Offset += NA;
  }
  return "";
}

bool PathExists(const std::string& Path) {
  struct stat St;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(Path.c_str(), &St) == 0;
}
