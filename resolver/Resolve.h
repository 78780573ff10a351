// What /parse.php does, apart from HTTP: a page address in, the entries of the reply out.
// Any thread; each call is independent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "resolver/FetchOptions.h"
#include "resolver/ReplyWriter.h"

struct TResolution {
  std::vector<TEntry> Entries;  // empty when Reason says why
  std::string Reason;
};

// Turns an https file address (with the page it was found on, "" for none) into the address
// under which the program can fetch it.
using TRelayIssuer =
    std::function<std::string(const std::string& FileUrl, const std::string& PageUrl)>;

// The page address from the raw query string of a request: everything after the first "kw="
// that begins a key, byte for byte. A form-encoded address ("http%3A%2F%2F...") is decoded.
// Empty when there is no "kw=".
std::string PageAddressFromQuery(const std::string& Query);

// Fetches PageAddress and finds its video files, in page order, each once; https files go
// through Relay, http files stay as they are.
TResolution ResolvePage(const std::string& PageAddress, const TFetchOptions& Options,
                        const TRelayIssuer& Relay);
