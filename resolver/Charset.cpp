/*
 * Converts a page body to UTF-8 by the charset parameter of its Content-Type. CharsetOf pulls out
 * the lower-cased name. IsUtf8Name lets UTF-8, ASCII and absent names through untouched. ToUtf8
 * runs iconv, after mapping a few labels to their larger encodings.
 */
#include "resolver/Charset.h"

#include <iconv.h>

#include <cerrno>

namespace {

std::string Lower(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return Text;
}

// Browsers read these labels as the larger encoding that contains them.
std::string IconvName(const std::string& Charset) {
  if (Charset == "gb2312" || Charset == "gbk" || Charset == "x-gbk") return "GB18030";
  if (Charset == "iso-8859-1" || Charset == "latin1") return "WINDOWS-1252";
  return Charset;
}

}  // namespace

std::string CharsetOf(const std::string& ContentType) {
  std::string Value = Lower(ContentType);
  size_t At = Value.find("charset=");
  if (At == std::string::npos) return {};
  // For 'text/html; charset="GBK"' the value is lowered, the 8 characters of 'charset=' are
  // skipped and the opening quote is dropped. The name then stops at the closing quote, giving
  // 'gbk'.
  std::string Name = Value.substr(At + 8);
  if (!Name.empty() && (Name[0] == '"' || Name[0] == '\'')) Name.erase(0, 1);
  return Name.substr(0, Name.find_first_of("; \t\"'"));
}

bool IsUtf8Name(const std::string& Charset) {
  return Charset.empty() || Charset == "utf-8" || Charset == "utf8" || Charset == "us-ascii" ||
         Charset == "ascii";
}

std::string ToUtf8(const std::string& Body, const std::string& ContentType) {
  std::string Charset = CharsetOf(ContentType);
  if (IsUtf8Name(Charset)) return Body;
  iconv_t Cd = iconv_open("UTF-8", IconvName(Charset).c_str());
  if (Cd == iconv_t(-1)) return Body;
  std::string Out;
  // Reserves half again the input, since two-byte GBK characters become three bytes in UTF-8.
  Out.reserve(Body.size() + Body.size() / 2);
  char* In = const_cast<char*>(Body.data());
  size_t InLeft = Body.size();
  char Chunk[16384];
  while (InLeft > 0) {
    char* Put = Chunk;
    size_t PutLeft = sizeof Chunk;
    size_t Result = iconv(Cd, &In, &InLeft, &Put, &PutLeft);
    Out.append(Chunk, size_t(Put - Chunk));
    // E2BIG only means the 16 KiB chunk filled up; what fit is already appended, and the next pass
    // goes on from In.
    if (Result == size_t(-1) && errno != E2BIG) {
      // An invalid or truncated sequence costs exactly one input byte, replaced by U+FFFD. The
      // reset call then clears any shift state iconv held before conversion resumes.
      Out += "\xEF\xBF\xBD";
      ++In;
      --InLeft;
      iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(Cd);
  return Out;
}
