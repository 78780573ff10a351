// The program's side of TJobUi: the main window and the file list dialog as the jobs see
// them. Every call runs on the UI thread while the calling job waits (see UiThread.h); once
// the program is ending every call returns at once, the dialogs answering cancel.
//
// Created on the UI thread after both windows, which must outlive it; the program never
// destroys it, so it outlives every job.
#pragma once

#include <deque>
#include <memory>

#include "dialogs/UnitFileList.h"
#include "job/JobUi.h"
#include "main/UnitVideoDownloadMain.h"

class TQtJobUi : public TJobUi {
 public:
  TQtJobUi(TFormMain& Main, TFormFileList& FileList);
  ~TQtJobUi() override;

  void AddLog(const std::string& Text) override;
  void ClearFileList() override;
  void AppendFileListRow(const std::string& Caption, const std::string& URL) override;
  bool ShowFileList(std::string& Dir, std::vector<TFileListRow>& Rows) override;
  bool ShowSaveDialog(const std::string& Extension, const std::string& FileName,
                      std::string& Path) override;
  TQueueRow* AddQueueRow(const std::string& PageURL, const std::string& VideoURL,
                         const std::string& LocalPath) override;
  TOwnerWindow* OwnerWindow() override;

 private:
  class TListRow;
  class TDroppedRow;

  TFormMain& Main;
  TFormFileList& FileList;
  std::deque<std::unique_ptr<TListRow>> Rows;  // UI thread only
  std::unique_ptr<TDroppedRow> Dropped;        // what AddQueueRow gives once ending
};
