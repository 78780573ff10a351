// How the service reaches the web, for page fetches and the relay alike.
#pragma once

#include <cstddef>
#include <string>

struct TFetchOptions {
  std::string CaFile;             // extra trust anchors (PEM); empty for the system's
  long TimeoutSeconds = 20;       // the whole page fetch
  size_t MaxPageBytes = 8 << 20;  // decoded body of a page
  long MaxRedirects = 10;
  long ConnectTimeoutSeconds = 10;  // the relay's connect and header wait
  long StallSeconds = 60;           // the relay gives up after this long without a byte
};

// What the service calls itself upstream: a current desktop browser.
inline constexpr const char* BrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";
