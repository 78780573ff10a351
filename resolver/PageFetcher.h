// Fetches a web page as a browser would, through libcurl: http and https only (redirects
// included), bounded in redirects, size and time, compressed bodies decoded. Any thread;
// each call is independent; curl is set up on first use.
#pragma once

#include <string>

#include "resolver/FetchOptions.h"

enum class TPageKind {
  Html,   // a page to scan; Body holds it
  Video,  // the address is a video file itself; its body was not read
};

struct TPage {
  bool Ok = false;
  std::string Error;  // why not Ok, for a person
  TPageKind Kind = TPageKind::Html;
  std::string FinalUrl;     // after redirects
  std::string ContentType;  // as the final answer gave it
  std::string Body;
};

// Fetches Url. Fails (Ok false, Error set) on a transport error, a status other than 2xx, a
// body over the size cap, or an answer that is neither HTML nor a video file.
TPage FetchPage(const std::string& Url, const TFetchOptions& Options);

// True for a Content-Type that a video file is served with at Url (video/*, or a generic
// binary type with a video file extension in the path).
bool IsVideoAnswer(const std::string& ContentType, const std::string& Url);
