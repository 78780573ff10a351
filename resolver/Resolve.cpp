/*
 * Turns a request's query into reply entries. PageAddressFromQuery takes the raw kw= value.
 * ResolvePage checks that it is an http or https address, fetches it, and answers a direct video
 * with one entry. Otherwise it converts the body to UTF-8 and scans it. When the scan reports a
 * non-UTF-8 charset that the HTTP header did not give, it decodes and scans again with that
 * charset. Files found become entries, and https ones get a relay address.
 */
#include "resolver/Resolve.h"

#include "resolver/Charset.h"
#include "resolver/Extractor.h"
#include "resolver/PageFetcher.h"
#include "resolver/Titles.h"
#include "resolver/Url.h"

namespace {

// Only Text is lowercased, so Prefix must already be lowercase.
bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (size_t I = 0; I < Prefix.size(); ++I) {
    char C = Text[I];
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    if (C != Prefix[I]) return false;
  }
  return true;
}

std::vector<TEntry> EntriesFor(const std::vector<TFoundFile>& Files, const std::string& Title,
                               const std::string& PageUrl, const TRelayIssuer& Relay) {
  std::vector<TEntry> Entries;
  for (size_t I = 0; I < Files.size(); ++I) {
    const std::string& Url = Files[I].Url;
    // Only https files go through Relay; any other scheme is passed on unchanged.
    std::string Address = UrlScheme(Url) == "https" ? Relay(Url, PageUrl) : Url;
    // The file's Kind becomes the entry's note.
    Entries.push_back({EntryTitle(Title, Url, I, Files.size()), Address, Files[I].Kind});
  }
  return Entries;
}

}  // namespace

std::string PageAddressFromQuery(const std::string& Query) {
  size_t At = Query.rfind("kw=", 0) == 0 ? 0 : Query.find("&kw=");
  if (At == std::string::npos) return {};
  std::string Address = Query.substr(At == 0 ? 3 : At + 4);
  if (StartsWithNoCase(Address, "http%3a") || StartsWithNoCase(Address, "https%3a")) {
    for (char& C : Address)
      if (C == '+') C = ' ';
    Address = PercentDecode(Address);
  }
  return Address;
}

TResolution ResolvePage(const std::string& PageAddress, const TFetchOptions& Options,
                        const TRelayIssuer& Relay) {
  TResolution R;
  std::optional<std::string> Url = ResolveHttpUrl(PageAddress, PageAddress);
  if (!Url) {
    std::string Scheme = UrlScheme(PageAddress);
    // With no usable URL, the reason is chosen from the input: empty, no scheme, or a scheme other
    // than http and https.
    R.Reason = PageAddress.empty() ? "no page address (kw=) given"
               : Scheme.empty()    ? "not a web address: " + PageAddress
                                   : "only http and https pages are read, not " + Scheme + ":";
    return R;
  }
  TPage Page = FetchPage(*Url, Options);
  if (!Page.Ok) {
    R.Reason = Page.Error + ": " + *Url;
    return R;
  }
  if (Page.Kind == TPageKind::Video) {
    // The video answer's entry has an empty title, so EntryTitle falls back to the file's name,
    // and an empty page address is passed to Relay.
    R.Entries = EntriesFor({{Page.FinalUrl, "file"}}, "", "", Relay);
    return R;
  }
  std::string Html = ToUtf8(Page.Body, Page.ContentType);
  TPageScan Scan = ScanPage(Html, Page.FinalUrl);
  // A charset in the HTTP header takes precedence, so the page is decoded again only when the
  // header named none.
  if (!Scan.Charset.empty() && !IsUtf8Name(Scan.Charset) && CharsetOf(Page.ContentType).empty()) {
    Html = ToUtf8(Page.Body, "text/html; charset=" + Scan.Charset);
    Scan = ScanPage(Html, Page.FinalUrl);
  }
  // Checked after any second scan, so TooDeep reflects the charset finally used.
  if (Scan.TooDeep) {
    R.Reason = "the page nests its elements too deeply to be read safely: " + Page.FinalUrl;
    return R;
  }
  if (Scan.Files.empty()) {
    R.Reason = "the page names no video file: " + Page.FinalUrl;
    return R;
  }
  R.Entries = EntriesFor(Scan.Files, PageTitle(Scan.OgTitle, Scan.Title), Page.FinalUrl, Relay);
  return R;
}
