// The resolving service's reply: its records, and the file extension of a video address.
//
// Runs on a job thread; reaches the windows only through the TJobUi it is given.
#pragma once

#include <cstdint>
#include <string>

#include "job/JobUi.h"
#include "platform/PerlRegEx.h"

// One record: start marker, optional title block (group 2 the title), address (group 3),
// end marker.
inline constexpr const char* VideoRecordPattern =
    "<\\$>\\s*(<N>([^\\r\\n]*)\\s*<P>[^<]+)?<U>\\s*(.+)\\s*<[CX]>";
inline constexpr const char* VideoExtensionPattern = "http://.+/.+(\\.\\w{1,5})\\??";

// The extension of FileURL: a point and one to five word characters, or ".flv" when the
// address yields none. Matcher takes the extension pattern (compiled once when reused) and
// FileURL as its subject.
std::string VideoExtension(TPerlRegEx& Matcher, const std::string& FileURL);
std::string VideoExtension(const std::string& FileURL);

// Walks Reply's records from left to right. For each: Count + 1, Title and FileURL := the
// record's, one file list row (caption: the title cleaned for a file name, then the
// extension; sub-item 0: the address) and AddLog(the address). Count is set to 0 first;
// Title and FileURL keep their values when no record is found.
void ReadVideoReply(TJobUi& Ui, const std::string& Reply, std::string& Title, int32_t& Count,
                    std::string& FileURL);
