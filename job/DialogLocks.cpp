#include "job/DialogLocks.h"

// Leaked on purpose: see the header.
std::mutex& FileListDialogLock = *new std::mutex;
std::mutex& SaveDialogLock = *new std::mutex;
