// Owners of libcurl handles, and the settings that every upstream request shares.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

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

// The text of a string-valued transfer info, empty when libcurl has none.
std::string InfoText(CURL* Easy, CURLINFO Info);

// Whether the header Line just received ends the final answer's header block: a blank line
// that closes neither an interim answer nor a redirect that libcurl goes on to follow. Code
// receives the answer's status either way.
bool EndsFinalHeader(CURL* Easy, std::string_view Line, long& Code);
