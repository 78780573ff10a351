// TDownloadRecord: binding a record to its row and file, and running its transfer.
#include "transfer/UnitDownload.h"

void TDownloadRecord::InitRecord(TQueueRow* Item, const std::string& URL, const std::string& Path) {
  ListItem = Item;
  VideoURL = URL;
  LocalPath = Path;
  VideoSize = 0;
  ReceivedSize = 0;
}

void TDownloadRecord::RunRecord() {
  THTTPDownload Transfer;
  ListItem->SetSubItem(0, "downloading");
  LogText = "download:" + VideoURL;
  OwnerWnd->SendMessage(WM_DOWNLOAD_LOG, this);
  if (!Transfer.DownloadToFile(*this, VideoURL, LocalPath, Referer, true)) {
    // A dead transfer must not look like a running one.
    ListItem->SetSubItem(0, "失败");
    LogText = "下载失败:" + VideoURL;
    OwnerWnd->SendMessage(WM_DOWNLOAD_LOG, this);
  } else if (StopRequested.load()) {
    LogText = "中途停止.";
    OwnerWnd->SendMessage(WM_DOWNLOAD_LOG, this);
  } else {
    OwnerWnd->SendMessage(WM_DOWNLOAD_DONE, this);
  }
}
