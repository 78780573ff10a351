// The two fetches of THTTPDownload over the shared attempt loop, and name resolution.
#include "transfer/UnitDownload.h"

#include <string>

#include "platform/LocalFile.h"
#include "platform/NameResolver.h"
#include "transfer/HttpAttempt.h"

std::atomic<bool> StopRequested{false};

std::string THTTPDownload::ResolveHost(const std::string& HostName) {
  return ResolveIPv4(HostName);
}

// Every body byte is kept, zero bytes included; a body that ends early is what the page
// gets. After a redirect that is not followed, what follows that response's first block is
// appended to the page as it stands.
bool THTTPDownload::GetPage(const std::string& URL, std::string& Page, const std::string& Referer,
                            bool KeepAlive) {
  THttpAttempts Attempts(*this, kPageWaitBudget);
  TAttemptOutcome Outcome = Attempts.Run(URL, Referer, KeepAlive);
  if (Outcome == TAttemptOutcome::kFailed) return false;
  int64_t Received = 0;
  if (Outcome == TAttemptOutcome::kAccepted) {
    Received = Attempts.BodyLength();
    Page.assign(Attempts.Body(), static_cast<size_t>(Attempts.BodyLength()));
  }
  for (;;) {
    if (Header.ContentLength > 0 && Received >= Header.ContentLength) break;
    int Length = Attempts.Socket.Receive(Attempts.Buffer.data(), Attempts.Buffer.size());
    if (Length <= 0) break;
    Page.append(Attempts.Buffer.data(), static_cast<size_t>(Length));
    Received += Length;
  }
  Attempts.Socket.Close();
  return true;
}

namespace {

void SetCell(TDownloadRecord& Record, int Index, int64_t Value) {
  if (Record.ListItem != nullptr) Record.ListItem->SetSubItem(Index, std::to_string(Value));
}

// Writes one block to the file and shows the new count; false when the write fails.
bool WriteBlock(TLocalFile& File, TDownloadRecord& Record, const char* Data, int Length,
                int64_t& Received) {
  if (!File.Write(Data, static_cast<size_t>(Length))) return false;
  Received += Length;
  Record.ReceivedSize = Received;
  SetCell(Record, 2, Received);
  return true;
}

}  // namespace

// Success means the whole body reached the disk (or the stop flag ended the transfer):
// a file that cannot be written, a body cut short of its Content-Length, a broken
// connection or a redirect left unfollowed all return false.
bool THTTPDownload::DownloadToFile(TDownloadRecord& Record, const std::string& URL,
                                   const std::string& LocalPath, const std::string& Referer,
                                   bool KeepAlive) {
  THttpAttempts Attempts(*this, kFileWaitBudget);
  if (Attempts.Run(URL, Referer, KeepAlive) != TAttemptOutcome::kAccepted) return false;

  Record.VideoSize = Header.ContentLength;
  SetCell(Record, 1, Record.VideoSize);
  int64_t Received = 0;
  TLocalFile File;
  if (!File.Create(LocalPath)) return false;
  if (!WriteBlock(File, Record, Attempts.Body(), Attempts.BodyLength(), Received)) return false;

  int Length = Attempts.FirstBlockLength;
  for (;;) {
    if (StopRequested.load()) return File.Close();
    if (Length <= 0) break;
    if (Header.ContentLength > 0 && Received >= Header.ContentLength) break;
    Length = Attempts.Socket.Receive(Attempts.Buffer.data(), Attempts.Buffer.size());
    if (Length > 0 && !WriteBlock(File, Record, Attempts.Buffer.data(), Length, Received)) {
      return false;
    }
  }
  Attempts.Socket.Close();
  bool Written = File.Close();
  if (Length < 0) return false;  // the connection broke: the body's end is unknown
  if (Header.ContentLength > 0 && Received < Header.ContentLength) return false;
  return Written;
}
