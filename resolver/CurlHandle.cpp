/*
 * Prepares libcurl once per process and builds easy handles that all upstream requests configure
 * alike. Two helpers are read during a transfer: one copies a text info, the other tells the final
 * header block apart from interim and redirect ones.
 */
#include "resolver/CurlHandle.h"

#include <mutex>

void EnsureCurlReady() {
  static std::once_flag Once;
  // call_once makes concurrent first callers wait until the single global init has finished.
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlEasy NewBrowserRequest(const TFetchOptions& Options) {
  EnsureCurlReady();
  TCurlEasy Easy(curl_easy_init());
  if (!Easy) return Easy;
  CURL* E = Easy.get();
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(E, CURLOPT_USERAGENT, BrowserUserAgent);
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(E, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(E, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(E, CURLOPT_MAXREDIRS, Options.MaxRedirects);
  curl_easy_setopt(E, CURLOPT_AUTOREFERER, 1L);
  // An empty cookie file name turns the cookie engine on without reading any file, so cookies set
  // by one redirect hop are sent on the next.
  curl_easy_setopt(E, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT, Options.ConnectTimeoutSeconds);
  if (!Options.CaFile.empty()) curl_easy_setopt(E, CURLOPT_CAINFO, Options.CaFile.c_str());
  return Easy;
}

std::string InfoText(CURL* Easy, CURLINFO Info) {
  char* Text = nullptr;
  curl_easy_getinfo(Easy, Info, &Text);
  // libcurl keeps ownership of the info text, so it is copied out.
  return Text ? Text : "";
}

bool EndsFinalHeader(CURL* Easy, std::string_view Line, long& Code) {
  Code = 0;
  if (Line != "\r\n" && Line != "\n") return false;
  curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
  curl_header* Location = nullptr;
  // A blank line after '100 Continue' gives false because the code is below 200. After a 302 with
  // Location it gives false, since libcurl follows it. After a 304 without Location it gives true.
  bool Redirect = Code / 100 == 3 &&
                  curl_easy_header(Easy, "Location", 0, CURLH_HEADER, -1, &Location) == CURLHE_OK;
  return Code >= 200 && !Redirect;
}
