/*
 * Address helpers built on libcurl's CURLU parser. Each call parses into a fresh handle that
 * TUrlHandle frees, and GetPart copies parts out before curl_free. ResolveHttpUrl tidies the
 * reference as a browser would, lets libcurl resolve it against the base, keeps only http and
 * https, drops the fragment and escapes leftover unsafe bytes. The last functions work on plain
 * strings.
 */
#include "resolver/Url.h"

#include <curl/curl.h>

#include <array>
#include <memory>

namespace {

struct TUrlFree {
  void operator()(CURLU* U) const { curl_url_cleanup(U); }
};
using TUrlHandle = std::unique_ptr<CURLU, TUrlFree>;

// CURLU_NON_SUPPORT_SCHEME lets addresses with schemes libcurl cannot fetch still parse, so
// ResolveHttpUrl rejects them by its own scheme check rather than by a parse failure.
constexpr unsigned ParseFlags = CURLU_ALLOW_SPACE | CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME;

std::optional<std::string> GetPart(CURLU* U, CURLUPart Part) {
  char* Out = nullptr;
  if (curl_url_get(U, Part, &Out, 0) != CURLUE_OK) return std::nullopt;
  std::string Text(Out);
  curl_free(Out);
  return Text;
}

TUrlHandle ParseAbsolute(const std::string& Url) {
  TUrlHandle U(curl_url());
  if (!U || curl_url_set(U.get(), CURLUPART_URL, Url.c_str(), ParseFlags) != CURLUE_OK) return {};
  return U;
}

bool IsAsciiSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

// What a browser does to an attribute value before it parses it as an address.
std::string TidyReference(std::string_view Ref) {
  while (!Ref.empty() && IsAsciiSpace(Ref.front())) Ref.remove_prefix(1);
  while (!Ref.empty() && IsAsciiSpace(Ref.back())) Ref.remove_suffix(1);
  std::string Out;
  // Runs after trimming, so " /a\tb/ " becomes "/ab/".
  for (char C : Ref)
    if (C != '\t' && C != '\n' && C != '\r') Out += C;
  return Out;
}

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  C = LowerAscii(C);
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> ResolveHttpUrl(const std::string& Base, std::string_view Ref) {
  std::string Tidy = TidyReference(Ref);
  if (Tidy.empty()) return std::nullopt;
  TUrlHandle U = ParseAbsolute(Base);
  // Setting a full URL on a handle that already holds the base resolves a relative reference
  // against it. An absolute reference replaces the base.
  if (!U || curl_url_set(U.get(), CURLUPART_URL, Tidy.c_str(), ParseFlags) != CURLUE_OK)
    return std::nullopt;
  std::optional<std::string> Scheme = GetPart(U.get(), CURLUPART_SCHEME);
  if (!Scheme || (*Scheme != "http" && *Scheme != "https")) return std::nullopt;
  curl_url_set(U.get(), CURLUPART_FRAGMENT, nullptr, 0);
  std::optional<std::string> Out = GetPart(U.get(), CURLUPART_URL);
  if (!Out) return std::nullopt;
  return EncodeUnsafeBytes(*Out);
}

std::string UrlScheme(const std::string& Url) {
  TUrlHandle U = ParseAbsolute(Url);
  if (!U) return {};
  std::string Scheme = GetPart(U.get(), CURLUPART_SCHEME).value_or("");
  for (char& C : Scheme) C = LowerAscii(C);
  return Scheme;
}

std::string UrlPath(const std::string& Url) {
  TUrlHandle U = ParseAbsolute(Url);
  if (!U) return {};
  return GetPart(U.get(), CURLUPART_PATH).value_or("");
}

bool HasVideoExtension(std::string_view Path) {
  static constexpr std::array<std::string_view, 12> Extensions = {".mp4", ".m4v", ".webm", ".flv",
                                                                  ".f4v", ".mov", ".mkv",  ".avi",
                                                                  ".wmv", ".3gp", ".ogv",  ".ts"};
  for (std::string_view Ext : Extensions) {
    // Needs at least one byte before the extension, so ".mp4" alone is rejected. "/v.MP4" matches
    // because the tail is lowered before comparing.
    if (Path.size() <= Ext.size()) continue;
    std::string_view Tail = Path.substr(Path.size() - Ext.size());
    bool Same = true;
    for (size_t I = 0; I < Ext.size() && Same; ++I) Same = LowerAscii(Tail[I]) == Ext[I];
    if (Same) return true;
  }
  return false;
}

std::string LastSegment(std::string_view Path) {
  // With no slash the whole path is returned. With a trailing slash the result is empty, and
  // "/a/b.mp4" gives "b.mp4".
  size_t Slash = Path.rfind('/');
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::string EncodeUnsafeBytes(std::string_view Text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(Text.size());
  for (char C : Text) {
    auto B = static_cast<unsigned char>(C);
    // '%' is kept, so existing escapes pass through. "a b" becomes "a%20b", and each byte of a
    // UTF-8 character gets its own escape.
    if (B <= 0x20 || B >= 0x7F || C == '<' || C == '>' || C == '"' || C == '`') {
      Out += '%';
      Out += Hex[B >> 4];
      Out += Hex[B & 15];
    } else {
      Out += C;
    }
  }
  return Out;
}

std::string PercentDecode(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    // Both digits must follow the '%'. "%41" becomes "A" and "%4g" stays as it is. The decoded
    // byte is not examined again, so "%2541" gives "%41".
    if (Text[I] == '%' && I + 2 < Text.size()) {
      int Hi = HexValue(Text[I + 1]), Lo = HexValue(Text[I + 2]);
      if (Hi >= 0 && Lo >= 0) {
        Out += char(Hi * 16 + Lo);
        I += 2;
        continue;
      }
    }
    Out += Text[I];
  }
  return Out;
}
