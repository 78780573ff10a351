// The reply of /parse.php in the program's record markup:
//   "<$>" CR LF "<N>" title CR LF "<P>" note CR LF "<U>" address CR LF "<C>" CR LF
// per file. The program reads it with the pattern
//   <\$>\s*(<N>([^\r\n]*)\s*<P>[^<]+)?<U>\s*(.+)\s*<[CX]>
// so each field is cleaned first to parse back exactly as written. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TEntry {
  std::string Title;    // one line; cleaned by MarkupTitle
  std::string Address;  // the file address; cleaned by MarkupAddress
  std::string Note;     // for a person reading the reply; cleaned, "-" when empty
};

// A title as a record carries it: one line without control characters, trimmed.
std::string MarkupTitle(std::string_view Title);

// An address as a record carries it: no white space, control, non-ASCII or "<>\"`" byte
// (each percent-encoded), so the program's "." takes all of it.
std::string MarkupAddress(std::string_view Address);

// One record per entry, in order; entries whose cleaned address is empty are left out.
std::string WriteReply(const std::vector<TEntry>& Entries);

// A reply that holds no record, only a comment line with Reason for a person reading it.
std::string WriteEmptyReply(std::string_view Reason);
