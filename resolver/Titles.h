// The titles that the reply gives its entries. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// Text made one line: every run of white space and control characters (C0, DEL, C1, NBSP,
// U+2028, U+2029) becomes one space and the ends are trimmed. Other bytes are kept.
std::string OneLine(std::string_view Text);

// The page's title: og:title, else <title>, each cleaned; empty when both are.
std::string PageTitle(std::string_view OgTitle, std::string_view Title);

// Title of entry Index (from 0) of Count entries: the page title, or, when it is empty, the
// name of the file without its extension (decoded when that gives valid UTF-8, "video" when
// nothing is left); with several entries followed by " - " and Index + 1.
std::string EntryTitle(const std::string& PageTitle, const std::string& FileUrl, size_t Index,
                       size_t Count);
