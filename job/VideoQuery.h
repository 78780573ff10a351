// The resolution as the job runs it: like QueryVideoFiles, but the file list dialog stays
// held when it returns, so the job can go on to show it without another job in between.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "job/JobUi.h"

// Takes FileListDialogLock before emptying the list and returns it still held.
std::unique_lock<std::mutex> QueryVideoFilesHeld(TJobUi& Ui, const std::string& ServiceURL,
                                                 const std::string& PageURL, std::string& Title,
                                                 int32_t& Count, std::string& FileURL);
