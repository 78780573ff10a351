// How job threads reach the windows: every window change runs on the UI thread while the
// calling thread waits, and nothing reaches a window once the program is ending.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

#include "dialogs/AppMessage.h"

// Set once, on the UI thread, when the main window closes; never cleared by the program.
// From then on RunOnUiThread returns at once without running its work.
extern std::atomic<bool> ProgramEnding;

// Runs Work on Receiver's thread (the UI thread) and returns when it has run; directly when
// the caller is already on it. Receiver must outlive the call. An exception from Work on the
// queued path is shown in the error box there and does not reach the caller. Returns without
// running Work once the program is ending; a caller that was already waiting then either
// gets its work done or never returns, as the process is about to leave.
template <class F>
void RunOnUiThread(QObject* Receiver, F&& Work) {
  if (ProgramEnding.load()) return;
  if (QThread::currentThread() == Receiver->thread()) {
    Work();
    return;
  }
  QMetaObject::invokeMethod(
      Receiver,
      [&Work] {
        // By reference: a copy into the std::function would allocate on every progress block.
        if (!ProgramEnding.load()) RunGuarded(std::ref(Work));
      },
      Qt::BlockingQueuedConnection);
}
