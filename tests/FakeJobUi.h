// A stand-in for the program's windows: records every call a job makes and answers the two
// dialogs from a script. Thread-safe; any number of jobs may share one. Dialog answers run
// outside the fake's lock, so an answer may block (to hold a dialog open) while other jobs
// go on calling.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "job/JobUi.h"
#include "transfer/UnitDownload.h"

// Implements both interfaces, so OwnerWindow hands out the fake itself. All state is guarded by M,
// and Generation counts recorded events so that WaitUntil can sleep until something changes.
class FakeJobUi : public TJobUi, public TOwnerWindow {
 public:
  // Shown = the file list as the dialog shows it; fills Dir and Rows and returns true for OK.
  using FileListAnswer = std::function<bool(const std::vector<TFileListRow>& Shown,
                                            std::string& Dir, std::vector<TFileListRow>& Rows)>;
  using SaveAnswer = std::function<bool(const std::string& Extension, const std::string& FileName,
                                        std::string& Path)>;

  static FileListAnswer ConfirmAll(std::string Dir) {
    return [Dir](const std::vector<TFileListRow>& Shown, std::string& D,
                 std::vector<TFileListRow>& Rows) {
      D = Dir;
      Rows = Shown;
      return true;
    };
  }
  // Appends the shown rows at Indexes to Rows. An index past the shown list makes at throw
  // std::out_of_range out of ShowFileList.
  static FileListAnswer Keep(std::string Dir, std::vector<size_t> Indexes) {
    return [Dir, Indexes](const std::vector<TFileListRow>& Shown, std::string& D,
                          std::vector<TFileListRow>& Rows) {
      D = Dir;
      for (size_t I : Indexes) Rows.push_back(Shown.at(I));
      return true;
    };
  }
  static FileListAnswer CancelFileList() {
    return [](const std::vector<TFileListRow>&, std::string&, std::vector<TFileListRow>&) {
      return false;
    };
  }
  static SaveAnswer SaveAs(std::string Chosen) {
    return [Chosen](const std::string&, const std::string&, std::string& Path) {
      Path = Chosen;
      return true;
    };
  }
  static SaveAnswer CancelSave() {
    return [](const std::string&, const std::string&, std::string&) { return false; };
  }

  // Answers for the next dialogs, in order; a dialog with no answer left is cancelled.
  void Answer(FileListAnswer A) {
    std::lock_guard<std::mutex> G(M);
    FileListAnswers.push_back(std::move(A));
  }
  void Answer(SaveAnswer A) {
    std::lock_guard<std::mutex> G(M);
    SaveAnswers.push_back(std::move(A));
  }
  // Runs at the start of every call with its name ("AddLog", "AddQueueRow", ...), outside
  // the lock; it may throw to fail that call.
  void BeforeEachCall(std::function<void(const std::string&)> Hook) {
    std::lock_guard<std::mutex> G(M);
    Before = std::move(Hook);
  }

  struct Row {
    std::string Caption;
    std::vector<std::string> SubItems;                 // the six cells as they stand now
    std::vector<std::pair<int, std::string>> Changes;  // every SetSubItem, in order
  };
  struct SaveShown {
    std::string Extension, FileName;
  };

  // Newest first, because AddLog and WM_DOWNLOAD_LOG insert at the front.
  std::vector<std::string> Log() const { return Get(&FakeJobUi::LogLines); }  // newest first
  std::vector<std::string> Events() const { return Get(&FakeJobUi::EventList); }
  std::vector<TFileListRow> FileList() const { return Get(&FakeJobUi::FileRows); }
  std::vector<std::vector<TFileListRow>> FileListsShown() const {
    return Get(&FakeJobUi::FileListShown);
  }
  std::vector<SaveShown> SaveDialogs() const { return Get(&FakeJobUi::SavesShown); }
  std::vector<Row> Rows() const {
    std::lock_guard<std::mutex> G(M);
    std::vector<Row> Out;
    for (const auto& R : QueueRows) Out.push_back(R->Data);
    return Out;
  }

  // Waits until Done() holds (checked after every call a job makes) or Seconds pass.
  bool WaitUntil(const std::function<bool()>& Done, int Seconds = 30) {
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    std::unique_lock<std::mutex> L(M);
    while (true) {
      // The generation is read before unlocking, so an event recorded while Done runs still ends
      // the wait. Done runs without M held, so it may call the getters, which lock M. On timeout
      // Done gets one last check.
      uint64_t Seen = Generation;
      L.unlock();
      if (Done()) return true;
      L.lock();
      if (!Changed.wait_until(L, Deadline, [&] { return Generation != Seen; })) {
        L.unlock();
        return Done();
      }
    }
  }

  // TJobUi
  void AddLog(const std::string& Text) override {
    Call("AddLog");
    // Call runs first, so a hook that throws fails the call before anything is recorded.
    Record("AddLog " + Text, [&] { LogLines.insert(LogLines.begin(), Text); });
  }
  void ClearFileList() override {
    Call("ClearFileList");
    Record("ClearFileList", [&] { FileRows.clear(); });
  }
  void AppendFileListRow(const std::string& Caption, const std::string& URL) override {
    Call("AppendFileListRow");
    Record("AppendFileListRow " + Caption + "|" + URL, [&] { FileRows.push_back({Caption, URL}); });
  }
  bool ShowFileList(std::string& Dir, std::vector<TFileListRow>& Rows) override {
    Call("ShowFileList");
    std::vector<TFileListRow> Shown;
    FileListAnswer A;
    // The answer is taken under the lock but run after it, so it may block while other jobs record
    // calls.
    Record("ShowFileList", [&] {
      Shown = FileRows;
      FileListShown.push_back(Shown);
      if (!FileListAnswers.empty()) {
        A = std::move(FileListAnswers.front());
        FileListAnswers.pop_front();
      }
    });
    // With no answer queued, A is empty and the dialog counts as cancelled.
    bool Ok = A && A(Shown, Dir, Rows);
    Record(Ok ? "FileList OK" : "FileList cancel", [&] {
      if (Ok) FileRows = Rows;
    });
    return Ok;
  }
  bool ShowSaveDialog(const std::string& Extension, const std::string& FileName,
                      std::string& Path) override {
    Call("ShowSaveDialog");
    SaveAnswer A;
    Record("ShowSaveDialog " + Extension + "|" + FileName, [&] {
      SavesShown.push_back({Extension, FileName});
      if (!SaveAnswers.empty()) {
        A = std::move(SaveAnswers.front());
        SaveAnswers.pop_front();
      }
    });
    bool Ok = A && A(Extension, FileName, Path);
    // The empty change still records the event and advances Generation, which wakes WaitUntil.
    Record(Ok ? "Save OK " + Path : "Save cancel", [] {});
    return Ok;
  }
  TQueueRow* AddQueueRow(const std::string& PageURL, const std::string& VideoURL,
                         const std::string& LocalPath) override {
    Call("AddQueueRow");
    TQueueRow* Added = nullptr;
    std::string Number;
    Record("AddQueueRow", [&] {
      auto R = std::make_unique<QueueRow>(*this);
      // Numbers start at 1, from the count of rows so far.
      Number = std::to_string(QueueRows.size() + 1);
      R->Data.Caption = Number;
      R->Data.SubItems = {"wait", "-", "-", PageURL, VideoURL, LocalPath};
      Added = R.get();
      QueueRows.push_back(std::move(R));
      // Record pushes the event before running the change, so back() is this call's "AddQueueRow"
      // and becomes, for example, "AddQueueRow 3 /tmp/x.mp4".
      EventList.back() += " " + Number + " " + LocalPath;
    });
    return Added;
  }
  TOwnerWindow* OwnerWindow() override {
    Call("OwnerWindow");
    return this;
  }

  // TOwnerWindow: the main window's two handlers.
  void SendMessage(unsigned Msg, TDownloadRecord* Record_) override {
    // These handlers skip Call, so BeforeEachCall never runs for them.
    if (!Record_) return;
    if (Msg == WM_DOWNLOAD_LOG) {
      Record("WM_DOWNLOAD_LOG " + Record_->LogText,
             [&] { LogLines.insert(LogLines.begin(), Record_->LogText); });
    } else if (Msg == WM_DOWNLOAD_DONE) {
      auto* R = static_cast<QueueRow*>(Record_->ListItem);
      // Calls Set directly, so the status change is stored in the row without a separate
      // SetSubItem event.
      Record("WM_DOWNLOAD_DONE " + R->Data.Caption, [&] { R->Set(0, "完成"); });
    }
  }

 private:
  struct QueueRow : TQueueRow {
    explicit QueueRow(FakeJobUi& O) : Owner(O) {}
    void SetSubItem(int Index, const std::string& Text) override {
      Owner.Record("SetSubItem " + Data.Caption + " " + std::to_string(Index) + " " + Text,
                   [&] { Set(Index, Text); });
    }
    void Set(int Index, const std::string& Text) {
      // The index must be below six, the number of cells AddQueueRow fills, or at throws.
      Data.SubItems.at(Index) = Text;
      Data.Changes.emplace_back(Index, Text);
    }
    FakeJobUi& Owner;
    Row Data;
  };

  // The hook is copied under the lock and run outside it, so it may block or call back into the
  // fake.
  void Call(const std::string& Name) {
    std::function<void(const std::string&)> Hook;
    {
      std::lock_guard<std::mutex> G(M);
      Hook = Before;
    }
    if (Hook) Hook(Name);
  }
  template <class F>
  void Record(const std::string& Event, F&& Change) {
    {
      std::lock_guard<std::mutex> G(M);
      EventList.push_back(Event);
      Change();
      ++Generation;
    }
    // Notifies after the lock is released, so woken waiters do not block on M straight away.
    Changed.notify_all();
  }
  template <class T>
  T Get(T FakeJobUi::*Field) const {
    std::lock_guard<std::mutex> G(M);
    // The member pointer selects which field is copied out under the lock.
    return this->*Field;
  }

  mutable std::mutex M;
  uint64_t Generation = 0;
  std::condition_variable Changed;
  std::deque<FileListAnswer> FileListAnswers;
  std::deque<SaveAnswer> SaveAnswers;
  std::function<void(const std::string&)> Before;
  std::vector<std::string> LogLines, EventList;
  std::vector<TFileListRow> FileRows;
  std::vector<std::vector<TFileListRow>> FileListShown;
  std::vector<SaveShown> SavesShown;
  // unique_ptr keeps each row at a fixed address as the vector grows, since AddQueueRow hands out
  // raw pointers.
  std::vector<std::unique_ptr<QueueRow>> QueueRows;
};
