#include "job/VideoQuery.h"

#include "job/DialogLocks.h"
#include "job/UnitDownloadJob.h"
#include "job/VideoReply.h"
#include "main/UnitPub.h"
#include "transfer/UnitDownload.h"

namespace {

// The page address goes in as typed: not encoded, not trimmed, so its own "?" and "&" add
// keys to the service's query.
std::string QueryAddress(const std::string& ServiceURL, const std::string& PageURL) {
  return ServiceURL + "?flag=&format=&kw=" + PageURL;
}

std::string FetchReply(const std::string& ServiceURL, const std::string& PageURL) {
  std::string Reply;
  THTTPDownload Http;
  // A failed fetch leaves Reply empty, which reads as no entry.
  Http.GetPage(QueryAddress(ServiceURL, PageURL), Reply, ServiceURL, false);
  return Reply;
}

}  // namespace

std::unique_lock<std::mutex> QueryVideoFilesHeld(TJobUi& Ui, const std::string& ServiceURL,
                                                 const std::string& PageURL, std::string& Title,
                                                 int32_t& Count, std::string& FileURL) {
  FileURL.clear();
  std::unique_lock<std::mutex> FileList(FileListDialogLock);
  Ui.ClearFileList();
  std::string Reply = FetchReply(ServiceURL, PageURL);
  ReadVideoReply(Ui, Reply, Title, Count, FileURL);
  return FileList;
}

void QueryVideoFiles(TJobUi& Ui, const std::string& ServiceURL, const std::string& PageURL,
                     std::string& Title, int32_t& Count, std::string& FileURL) {
  QueryVideoFilesHeld(Ui, ServiceURL, PageURL, Title, Count, FileURL);
}

void QueryVideoFiles(TJobUi& Ui, const std::string& PageURL, std::string& Title, int32_t& Count,
                     std::string& FileURL) {
  QueryVideoFiles(Ui, ParseServiceURL, PageURL, Title, Count, FileURL);
}
