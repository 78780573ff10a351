// The HTTP/1.1 transfer: a minimal client over plain IPv4 sockets that fetches a page into
// memory or a file to disk, and the download record that ties a queue row to one file.
//
// Threads: a THTTPDownload serves one fetch at a time on the thread that calls it; callers
// create one per fetch. A TDownloadRecord is run by the job thread that created it; the
// owner window reads it only inside SendMessage, while that thread waits.
// Failures: the fetches return false and report no reason; no exception leaves them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class TDownloadRecord;

// The parsed header of the latest response.
struct THttpHeader {
  std::string RawHeader;
  uint16_t StatusCode = 0;
  std::string StatusText;
  std::string Location;
  int64_t ContentLength = 0, RangeStart = 0, RangeEnd = 0;
  std::string ContentType;
  bool ConnectionClose = true;
};

// A queue row as a transfer sees it. The program's implementation runs each call on the
// UI thread and returns when it has run there.
class TQueueRow {
 public:
  virtual ~TQueueRow() = default;
  virtual void SetSubItem(int Index, const std::string& Text) = 0;  // 0 status, 1 size, 2 progress
};

// The window that receives a record's messages; SendMessage returns when the message is handled.
class TOwnerWindow {
 public:
  virtual ~TOwnerWindow() = default;
  virtual void SendMessage(unsigned Msg, TDownloadRecord* Record) = 0;
};
constexpr unsigned WM_DOWNLOAD_LOG = 0x0468;   // WM_USER + 104
constexpr unsigned WM_DOWNLOAD_DONE = 0x046A;  // WM_USER + 106

// Set to make running file fetches stop at their next block. Nothing in the program sets it
// yet; any thread may.
extern std::atomic<bool> StopRequested;

// One queued file. A new record has every string empty and every number 0.
class TDownloadRecord {
 public:
  std::string LogText;
  int64_t VideoSize = 0, ReceivedSize = 0;
  std::string VideoURL, Referer, LocalPath;
  TQueueRow* ListItem = nullptr;     // not owned; outlives the record's run
  TOwnerWindow* OwnerWnd = nullptr;  // not owned; outlives the record's run

  // Binds the record to its row and file; resets both counters.
  void InitRecord(TQueueRow* Item, const std::string& URL, const std::string& Path);
  // Fetches VideoURL into LocalPath and reports to ListItem and OwnerWnd. Blocks until the
  // transfer has ended. Requires ListItem and OwnerWnd.
  void RunRecord();
};

class THTTPDownload {
 public:
  THttpHeader Header;

  // Dotted IPv4 text of the last address listed for HostName, or HostName itself when it
  // does not resolve. Thread-safe.
  std::string ResolveHost(const std::string& HostName);
  // Replaces Header by the fields of one response header (status line and header lines).
  void ParseHeader(const std::string& HeaderText);
  // Fetches URL's body into Page, which an accepted response replaces; after a redirect that
  // is not followed, what that response sends after its header is appended. True when a
  // response was accepted or a redirect was not followed.
  bool GetPage(const std::string& URL, std::string& Page, const std::string& Referer,
               bool KeepAlive);
  // Fetches URL's body into the file LocalPath (replaced), keeping Record's counters and row
  // up to date. True when the whole body reached the file, or when StopRequested ended the
  // transfer early (the file keeps what arrived).
  bool DownloadToFile(TDownloadRecord& Record, const std::string& URL, const std::string& LocalPath,
                      const std::string& Referer, bool KeepAlive);
};
