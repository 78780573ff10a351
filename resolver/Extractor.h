// Finds the video files that a web page references, the way a browser reads the page: HTML
// parsed by gumbo, JSON-LD by nlohmann-json. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TFoundFile {
  std::string Url;   // absolute http or https address, fragment cut, unsafe bytes escaped
  std::string Kind;  // where it was found: "video", "og:video", "json-ld" or "link"
};

struct TPageScan {
  std::string Title;    // text of the first <title>, as it stands
  std::string OgTitle;  // content of the first og:title meta, as it stands
  std::string Charset;  // the charset the page declares in a <meta>, lower case; may be empty
  std::vector<TFoundFile> Files;  // in page order, each address once
  bool TooDeep = false;           // not parsed: it nests elements deeper than MaxNestingDepth
};

// Scans Html (UTF-8; invalid bytes are read as U+FFFD) fetched from the absolute address
// PageUrl, against which, or against the page's first <base href>, relative references are
// resolved. Never throws on any input.
TPageScan ScanPage(std::string_view Html, const std::string& PageUrl);
