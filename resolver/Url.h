// Web addresses as the service handles them: resolved, checked and cleaned through libcurl's
// URL parser, never by hand. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Ref resolved against the absolute address Base as a browser resolves a link: surrounding
// ASCII white space dropped, tabs and line ends inside removed, the fragment cut off, and
// every byte that cannot stand in an address on the wire percent-encoded. nullopt when Ref is
// empty or malformed, or the result is not http or https.
std::optional<std::string> ResolveHttpUrl(const std::string& Base, std::string_view Ref);

// The scheme of an absolute address in lower case; empty when Url has none that parses.
std::string UrlScheme(const std::string& Url);

// The path of an absolute address as it stands (percent escapes kept); empty when unparsable.
std::string UrlPath(const std::string& Url);

// True when Path ends in one of the video file extensions, in any letter case.
bool HasVideoExtension(std::string_view Path);

// The last segment of Path, without percent decoding.
std::string LastSegment(std::string_view Path);

// Every byte that is a control, a space, DEL, non-ASCII, or one of "<>\"` replaced by its %XX
// escape; everything else, escapes included, kept.
std::string EncodeUnsafeBytes(std::string_view Text);

// %XX escapes turned into their bytes; a malformed escape is kept as it stands.
std::string PercentDecode(std::string_view Text);
