// Owners of libcurl handles, and the settings that every upstream request shares.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "resolver/FetchOptions.h"

struct TCurlEasyFree {
  void operator()(CURL* Easy) const { curl_easy_cleanup(Easy); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyFree>;

struct TCurlListFree {
  void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
using TCurlList = std::unique_ptr<curl_slist, TCurlListFree>;

// Runs curl_global_init once per process; any thread, any number of times.
void EnsureCurlReady();

// A new easy handle that speaks like a browser: its User-Agent, http and https only, also
// for redirects (at most Options.MaxRedirects), cookies kept across redirects, the CA file
// of Options, no signals. Null when libcurl cannot make one.
TCurlEasy NewBrowserRequest(const TFetchOptions& Options);
