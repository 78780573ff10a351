// THTTPDownload::ParseHeader: one response header into Header, each field by its pattern.
#include <charconv>

#include "platform/PerlRegEx.h"
#include "transfer/HttpAddress.h"
#include "transfer/UnitDownload.h"

namespace {

// Decimal digits into Value; false (Value untouched) when they do not fit its type.
template <typename TNumber>
bool ToNumber(const std::string& Digits, TNumber& Value) {
  TNumber Parsed = 0;
  auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Parsed);
  if (Error != std::errc() || End != Digits.data() + Digits.size() || Digits.empty()) {
    return false;
  }
  Value = Parsed;
  return true;
}

}  // namespace

void THTTPDownload::ParseHeader(const std::string& HeaderText) {
  Header.RawHeader = HeaderText;
  Header.StatusCode = 0;
  Header.Location.clear();
  Header.ContentLength = Header.RangeStart = Header.RangeEnd = 0;
  Header.ContentType.clear();
  Header.ConnectionClose = true;

  TPerlRegEx Matcher;
  Matcher.SetSubject(HeaderText);

  Matcher.SetRegEx("HTTP[^\\s]+\\s(\\d+)(\\b.*)?");
  if (Matcher.Match()) {
    int32_t Status = 0;
    // A status beyond 32 bits names no status: StatusCode stays 0 and the fetch fails.
    if (ToNumber(Matcher.Groups(1), Status)) Header.StatusCode = static_cast<uint16_t>(Status);
    Header.StatusText = Matcher.Groups(2);
  }

  if (Header.StatusCode / 300 == 1) {
    Matcher.SetRegEx("Location:\\s(.+)");
    if (Matcher.Match()) Header.Location = Matcher.Groups(1);
  }

  Matcher.SetRegEx("Content-Type:\\s(.+)");
  if (Matcher.Match()) Header.ContentType = Matcher.Groups(1);

  Matcher.SetRegEx("Content-Length:\\s(\\d+)");
  if (Matcher.Match()) ToNumber(Matcher.Groups(1), Header.ContentLength);

  // The total after the slash never becomes ContentLength: that counts the bytes of this
  // response's body, not of the whole resource.
  Matcher.SetRegEx("Content-Range:\\sbytes[\\s=](\\d+)-(\\d+)(/(\\d+))?");
  if (Matcher.Match()) {
    if (IsGiven(Matcher.Groups(1))) ToNumber(Matcher.Groups(1), Header.RangeStart);
    if (IsGiven(Matcher.Groups(2))) ToNumber(Matcher.Groups(2), Header.RangeEnd);
  }

  Matcher.SetRegEx("Connection:\\s(.+)");
  if (Matcher.Match()) Header.ConnectionClose = Matcher.Groups(1) != "Keep-Alive";
}
