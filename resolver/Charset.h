// Pages in legacy encodings (GBK and the like are common on Chinese sites) turned into the
// UTF-8 that the HTML parser reads. Pure; any thread.
#pragma once

#include <string>

// The charset parameter of a Content-Type value, lower case; empty when there is none.
std::string CharsetOf(const std::string& ContentType);

// True for a charset name that needs no conversion (UTF-8 or ASCII), and for an empty one.
bool IsUtf8Name(const std::string& Charset);

// Body converted from the charset that ContentType names into UTF-8, a byte that does not
// convert becoming U+FFFD. Body unchanged when the charset is UTF-8, absent or unknown.
std::string ToUtf8(const std::string& Body, const std::string& ContentType);
