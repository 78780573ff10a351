// What a download job asks of the windows. The program runs every call on the UI thread
// and returns when it has run there; the calling job thread waits meanwhile. Calls come
// from job threads only, never from the UI thread.
//
// Lifetime: the implementation outlives every job (the program never destroys it while a
// job may run). Once the program is ending, every call returns at once: AddLog and the list
// calls do nothing, both dialogs answer cancel, AddQueueRow still returns a row that
// accepts (and drops) its texts.
#pragma once

#include <string>
#include <vector>

#include "transfer/UnitDownload.h"

// The save dialog's filter entries, in order: "视频文件(*.mp4)" for Extension ".mp4" (files
// with that extension), then "所有文件(*.*)" (every file). Each is a name followed by its
// patterns in parentheses.
std::vector<std::string> SaveDialogFilters(const std::string& Extension);

struct TFileListRow {
  std::string Caption;  // the file name; the user may have edited it
  std::string URL;      // sub-item 0, the video address
};

class TJobUi {
 public:
  virtual ~TJobUi() = default;

  // Inserts Text as the first line of the log.
  virtual void AddLog(const std::string& Text) = 0;

  // The file list dialog's list: empty it; append one row (caption, sub-item 0).
  virtual void ClearFileList() = 0;
  virtual void AppendFileListRow(const std::string& Caption, const std::string& URL) = 0;
  // Shows the file list dialog modally. After OK: true, Dir = the directory text untrimmed,
  // Rows = every remaining row in order. After cancel: false, Dir and Rows untouched.
  virtual bool ShowFileList(std::string& Dir, std::vector<TFileListRow>& Rows) = 0;

  // Shows the save-file dialog with the filter SaveDialogFilters(Extension), the default
  // suffix Extension (a point and one to five word characters) and FileName proposed; no
  // overwrite prompt. After OK: true and Path = the chosen full path. After cancel: false,
  // Path untouched.
  virtual bool ShowSaveDialog(const std::string& Extension, const std::string& FileName,
                              std::string& Path) = 0;

  // Appends a queue row: caption = the number of rows right after the append; sub-items
  // "wait", "-", "-", PageURL, VideoURL, LocalPath; scrolled into view. The row stays valid
  // until the process ends (rows are never removed).
  virtual TQueueRow* AddQueueRow(const std::string& PageURL, const std::string& VideoURL,
                                 const std::string& LocalPath) = 0;

  // The main window, receiver of every record's messages; valid until the process ends.
  virtual TOwnerWindow* OwnerWindow() = 0;
};
