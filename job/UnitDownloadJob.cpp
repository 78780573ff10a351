#include "job/UnitDownloadJob.h"

#include <exception>
#include <thread>
#include <vector>

#include "job/DialogLocks.h"
#include "job/FileNames.h"
#include "job/VideoQuery.h"
#include "job/VideoReply.h"
#include "main/UnitPub.h"
#include "platform/ErrorName.h"

namespace {

const char* const NoVideoText = "没有获取到视频文件!";
const char* const JobErrorText = "下载任务出错:";

// Adds the row and runs its record to the end of its transfer.
void QueueAndRun(TJobUi& Ui, const std::string& PageURL, const std::string& VideoURL,
                 const std::string& LocalPath) {
  TQueueRow* Row = Ui.AddQueueRow(PageURL, VideoURL, LocalPath);
  TDownloadRecord* Record = DownloadRecords.Add();
  Record->OwnerWnd = Ui.OwnerWindow();
  Record->InitRecord(Row, VideoURL, LocalPath);
  Record->RunRecord();
}

// FileList holds the file list dialog, filled by this job's resolution.
void RunSeveral(TJobUi& Ui, const std::string& PageURL, std::unique_lock<std::mutex> FileList) {
  std::string Dir;
  std::vector<TFileListRow> Rows;
  bool Confirmed = Ui.ShowFileList(Dir, Rows);
  FileList.unlock();
  if (!Confirmed) return;
  // The user may have edited a caption into something that is no plain file name.
  TPathSet Paths;
  for (const TFileListRow& Row : Rows)
    QueueAndRun(Ui, PageURL, Row.URL, Paths.Take(Dir, CleanFileName(Row.Caption)));
}

void RunSingle(TJobUi& Ui, const std::string& PageURL, const std::string& Title,
               const std::string& FileURL) {
  if (FileURL.compare(0, 5, "http:") != 0) {
    Ui.AddLog(NoVideoText);
    return;
  }
  std::string Extension = VideoExtension(FileURL);
  std::string LocalPath;
  {
    std::lock_guard<std::mutex> SaveDialog(SaveDialogLock);
    if (!Ui.ShowSaveDialog(Extension, CleanFileName(Title), LocalPath)) return;
  }
  QueueAndRun(Ui, PageURL, FileURL, LocalPath);
}

void RunJob(TJobUi& Ui, const std::string& PageURL, const std::string& ServiceURL) {
  std::string Title, FileURL;
  int32_t Count = 0;
  std::unique_lock<std::mutex> FileList =
      QueryVideoFilesHeld(Ui, ServiceURL, PageURL, Title, Count, FileURL);
  if (Count > 1) {
    RunSeveral(Ui, PageURL, std::move(FileList));
  } else {
    FileList.unlock();
    RunSingle(Ui, PageURL, Title, FileURL);
  }
}

// Even the report may fail (no memory left); the job then ends without it.
void LogJobError(TJobUi& Ui, const std::exception* Error) {
  try {
    Ui.AddLog(JobErrorText + (Error ? DescribeError(*Error) : std::string("未知错误")));
  } catch (...) {
  }
}

// Takes the texts by reference: nothing the job does, copies included, happens outside the
// guard.
int GuardedJob(TJobUi& Ui, const std::string& PageURL, const std::string& ServiceURL) {
  try {
    RunJob(Ui, PageURL, ServiceURL);
  } catch (const std::exception& Error) {
    LogJobError(Ui, &Error);
  } catch (...) {
    LogJobError(Ui, nullptr);
  }
  return 0;
}

}  // namespace

int DownloadJobProc(TJobUi& Ui, std::string PageURL, std::string ServiceURL) {
  return GuardedJob(Ui, PageURL, ServiceURL);
}

int DownloadJobProc(TJobUi& Ui, std::string PageURL) {
  return GuardedJob(Ui, PageURL, ParseServiceURL);
}

bool StartDownloadJob(TJobUi& Ui, const std::string& PageURL, const std::string& ServiceURL) {
  try {
    // The thread's own copies are made here, where a failure is still the caller's.
    std::thread([&Ui, PageURL, ServiceURL] { GuardedJob(Ui, PageURL, ServiceURL); }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool StartDownloadJob(TJobUi& Ui, const std::string& PageURL) {
  return StartDownloadJob(Ui, PageURL, ParseServiceURL);
}
