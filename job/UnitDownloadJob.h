// The download job: one page address in, the resolution of its video files, the user's
// choice of where they go, and each file queued and fetched in turn.
//
// Threads: QueryVideoFiles and DownloadJobProc run on a job thread and reach the windows
// only through TJobUi. StartDownloadJob may be called from any thread.
//
// The program asks the resolving service at ParseServiceURL. The overloads that take a
// ServiceURL ask the service there instead and behave the same in every other way (tests
// run their own service).
#pragma once

#include <cstdint>
#include <string>

#include "job/JobUi.h"

// Asks the resolving service which files lie behind PageURL; fills the file list with one
// row per entry and logs every file address. Count = entries found; FileURL = the last
// entry's address (emptied first); Title = the last entry's title, untouched when none.
// Holds the file list dialog for its whole run.
void QueryVideoFiles(TJobUi& Ui, const std::string& PageURL, std::string& Title, int32_t& Count,
                     std::string& FileURL);
void QueryVideoFiles(TJobUi& Ui, const std::string& ServiceURL, const std::string& PageURL,
                     std::string& Title, int32_t& Count, std::string& FileURL);

// The whole job for one page address. Returns 0 on every path; never throws: an error that
// escapes a step ends the job with one log line naming it.
int DownloadJobProc(TJobUi& Ui, std::string PageURL);
int DownloadJobProc(TJobUi& Ui, std::string PageURL, std::string ServiceURL);

// Runs DownloadJobProc on a new detached thread with its own copy of PageURL. Returns false
// when the thread cannot be created (no job runs). Ui must outlive the job.
bool StartDownloadJob(TJobUi& Ui, const std::string& PageURL);
bool StartDownloadJob(TJobUi& Ui, const std::string& PageURL, const std::string& ServiceURL);
