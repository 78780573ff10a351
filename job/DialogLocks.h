// The two dialogs that all jobs share, each held by one job at a time. A job holds a lock on
// its own thread for the whole stretch in which the dialog is its own, so another job that
// needs the dialog waits; the UI thread never takes them.
//
// Order: a job never waits for the save dialog while it holds the file list, nor the other
// way round. Never destroyed, since jobs may still run when the program leaves.
#pragma once

#include <mutex>

// From the moment a resolution empties the file list until its job has taken the rows after
// OK, the dialog closed with cancel, or the job took the single-entry path.
extern std::mutex& FileListDialogLock;

// From the save dialog's preparation until its file name is taken.
extern std::mutex& SaveDialogLock;
