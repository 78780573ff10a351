/*
 * Fetches a page with libcurl and decides what it is from the headers, before any body is read.
 * FetchPage sets up one easy handle with browser-like Accept headers and two callbacks that share
 * a TFetch. OnHeader waits for the final header block, then lets AcceptAnswer refuse the answer,
 * take it as a video, or let the HTML body through. A callback that returns 0 makes curl abort the
 * transfer. OnBody appends the body under the size cap, and FetchPage reads the TFetch flags
 * afterwards to tell a deliberate stop from a failure.
 */
#include "resolver/PageFetcher.h"

#include <string_view>

#include "resolver/CurlHandle.h"
#include "resolver/Url.h"

namespace {

// Keeps only the media type, trimmed of spaces and lowercased. For example, "Text/HTML;
// charset=UTF-8" is cut at ';' to "Text/HTML" and returned as "text/html".
std::string MediaType(std::string_view ContentType) {
  ContentType = ContentType.substr(0, ContentType.find(';'));
  while (!ContentType.empty() && ContentType.back() == ' ') ContentType.remove_suffix(1);
  while (!ContentType.empty() && ContentType.front() == ' ') ContentType.remove_prefix(1);
  std::string Out(ContentType);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return Out;
}

// Holds references to FetchPage's locals, so it is valid only while curl_easy_perform runs.
struct TFetch {
  CURL* Easy;
  const TFetchOptions& Options;
  TPage& Page;
  bool Decided = false;  // the transfer was ended on purpose after the header
  // Set either from the declared Content-Length in AcceptAnswer or by OnBody when the received
  // bytes would pass the cap.
  bool TooLarge = false;
};

// At the end of the final header block: decide, before any of the body is read, whether
// this answer is a page to scan, a video file, or something to refuse.
bool AcceptAnswer(TFetch& F, long Code) {
  F.Page.ContentType = InfoText(F.Easy, CURLINFO_CONTENT_TYPE);
  F.Page.FinalUrl = InfoText(F.Easy, CURLINFO_EFFECTIVE_URL);
  // Set before every early return so that FetchPage keeps the Ok and Error written here. The HTML
  // branch clears it again.
  F.Decided = true;
  // Any status outside 200–299 is refused. For example, 404 / 100 = 4.
  if (Code / 100 != 2) {
    F.Page.Error = "the page answered HTTP " + std::to_string(Code);
    return false;
  }
  // Marked Ok but still returns false, so curl stops without downloading the video.
  if (IsVideoAnswer(F.Page.ContentType, F.Page.FinalUrl)) {
    F.Page.Kind = TPageKind::Video;
    F.Page.Ok = true;
    return false;
  }
  std::string Type = MediaType(F.Page.ContentType);
  // An answer with no Content-Type is read as HTML.
  if (Type.empty() || Type == "text/html" || Type == "application/xhtml+xml") {
    curl_off_t Length = -1;
    // Length stays -1 when the server declares none, and -1 never exceeds the cap, so the body is
    // then limited only by OnBody.
    curl_easy_getinfo(F.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    F.Decided = false;
    F.TooLarge = Length > curl_off_t(F.Options.MaxPageBytes);
    return !F.TooLarge;  // a compressed page is held to the cap as it is decoded
  }
  F.Page.Error = "not an HTML page (Content-Type: " + F.Page.ContentType + ")";
  return false;
}

size_t OnHeader(char* Data, size_t Size, size_t Count, void* User) {
  auto& F = *static_cast<TFetch*>(User);
  long Code = 0;
  // Each header line before the end of the final block is accepted by returning its full size.
  if (!EndsFinalHeader(F.Easy, std::string_view(Data, Size * Count), Code)) return Size * Count;
  return AcceptAnswer(F, Code) ? Size * Count : 0;
}

size_t OnBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& F = *static_cast<TFetch*>(User);
  size_t Length = Size * Count;
  // Checked before appending, so Body never passes the cap. With a cap of 10, a body of 8 and a
  // chunk of 4, 12 > 10 aborts the transfer.
  if (F.Page.Body.size() + Length > F.Options.MaxPageBytes) {
    F.TooLarge = true;
    return 0;
  }
  F.Page.Body.append(Data, Length);
  return Length;
}

}  // namespace

bool IsVideoAnswer(const std::string& ContentType, const std::string& Url) {
  std::string Type = MediaType(ContentType);
  // rfind at position 0 is a prefix test, so "video/mp4" matches.
  if (Type.rfind("video/", 0) == 0) return true;
  bool Generic = Type == "application/octet-stream" || Type == "binary/octet-stream";
  return Generic && HasVideoExtension(UrlPath(Url));
}

TPage FetchPage(const std::string& Url, const TFetchOptions& Options) {
  TPage Page;
  TCurlEasy Easy = NewBrowserRequest(Options);
  if (!Easy) {
    Page.Error = "cannot start a request";
    return Page;
  }
  CURL* E = Easy.get();
  TFetch F{E, Options, Page};
  // Starts empty so that a later check can tell whether curl wrote a message into it.
  char ErrorText[CURL_ERROR_SIZE] = "";
  TCurlList Headers(curl_slist_append(
      nullptr, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
  // On a non-empty list curl_slist_append returns the same head, so Headers still owns the whole
  // list. It must outlive curl_easy_perform.
  curl_slist_append(Headers.get(), "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8");
  curl_easy_setopt(E, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(E, CURLOPT_HTTPHEADER, Headers.get());
  // An empty string asks curl to offer every encoding it supports and to decode the body.
  curl_easy_setopt(E, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(E, CURLOPT_TIMEOUT, Options.TimeoutSeconds);
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, ErrorText);
  curl_easy_setopt(E, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(E, CURLOPT_HEADERDATA, &F);
  curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(E, CURLOPT_WRITEDATA, &F);
  CURLcode Result = curl_easy_perform(E);
  // Only refusals and video answers get here, because the HTML branch resets Decided.
  if (F.Decided) return Page;  // Ok and Error were set with the decision
  if (F.TooLarge) {
    // Shifting right by 20 gives whole MiB, rounded down: 10485760 becomes 10.
    Page.Error = "the page is larger than " + std::to_string(Options.MaxPageBytes >> 20) + " MiB";
  } else if (Result != CURLE_OK) {
    Page.Error = ErrorText[0] ? ErrorText : curl_easy_strerror(Result);
  } else {
    Page.FinalUrl = InfoText(E, CURLINFO_EFFECTIVE_URL);
    Page.ContentType = InfoText(E, CURLINFO_CONTENT_TYPE);
    Page.Ok = true;
  }
  // A partial body is never returned with a failure.
  if (!Page.Ok) Page.Body.clear();
  return Page;
}
