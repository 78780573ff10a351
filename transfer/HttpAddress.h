// Where a request goes: the address split of the client, and the targets of redirects.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

struct THttpAddress {
  std::string Host;  // sent in the Host line as it is, never with the port
  uint16_t Port = 80;
  std::string Path;  // "/" when the address names none; query and fragment included
};

// The text test of the client: a text is given when it sorts after " " byte for byte
// (bytes unsigned). An empty text is missing.
bool IsGiven(const std::string& Text);

// Splits an absolute "http://host[:port][/path]" address. A port keeps its low 16 bits; the
// path runs to the end of the address or its first line-end byte. False, with Out
// untouched, when URL does not fit (another scheme, upper case, a bare path).
bool SplitHttpAddress(const std::string& URL, THttpAddress& Out);

// The address a redirect's Location leads to from Current: an absolute address, one that
// begins with "//" (scheme added), or a path beginning with "/" on Current's host and port.
// False, with Out untouched, for anything else.
bool RedirectTarget(const THttpAddress& Current, const std::string& Location, THttpAddress& Out);
