#include "transfer/HttpAddress.h"

#include <charconv>

#include "platform/PerlRegEx.h"

bool IsGiven(const std::string& Text) {
  return Text.compare(" ") > 0;
}

bool SplitHttpAddress(const std::string& URL, THttpAddress& Out) {
  TPerlRegEx Matcher;
  Matcher.SetSubject(URL);
  Matcher.SetRegEx("^http://([^:/]+)(:(\\d{1,5}+))?(/.*)?");
  if (!Matcher.Match()) return false;
  THttpAddress Split;
  Split.Host = Matcher.Groups(1);
  if (IsGiven(Matcher.Groups(2))) {
    std::string Digits = Matcher.Groups(3);
    uint32_t Value = 0;  // at most five digits: always fits
    std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    Split.Port = static_cast<uint16_t>(Value & 0xFFFF);
  }
  Split.Path = Matcher.Groups(4);
  if (!IsGiven(Split.Path)) Split.Path.assign(1, '/');  // not = "/": GCC 12 -Wrestrict false alarm
  Out = std::move(Split);
  return true;
}

bool RedirectTarget(const THttpAddress& Current, const std::string& Location, THttpAddress& Out) {
  if (Location.starts_with("//")) return SplitHttpAddress("http:" + Location, Out);
  if (Location.starts_with("/")) {
    // Only the path's own bytes count, as in an absolute address: it ends at a line end.
    THttpAddress Relative;
    if (!SplitHttpAddress("http://h" + Location, Relative)) return false;
    Out = {Current.Host, Current.Port, Relative.Path};
    return true;
  }
  return SplitHttpAddress(Location, Out);
}
