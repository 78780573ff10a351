// Process-wide settings and state, shared by the windows and every job.
//
// Nothing here is ever destroyed: job threads may still run when the program leaves, so the
// state they can reach stays valid until the process is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/UnitDownload.h"  // StopRequested

// Base address of the resolving service, fixed at build time. Read-only.
extern const std::string& ParseServiceURL;

// The page address last taken from the address box. UI thread only.
extern std::string& CurrentPageURL;

// Every record created in the run; owns them until the process ends.
class TDownloadRecordList {
 public:
  // Creates a record in a new slot at the end and returns it; valid until the process ends.
  // Any thread; adding the slot and storing the record is one step.
  TDownloadRecord* Add();
  size_t Count() const;

 private:
  mutable std::mutex Lock;
  std::vector<std::unique_ptr<TDownloadRecord>> Records;
};
extern TDownloadRecordList& DownloadRecords;
