// Support for the Qt Test executables of the windows: a main that runs the program's own
// application object, and answers to modal boxes from the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "main/Application.h"

#define VELMORA_QTEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {         \
    TApplication App(argc, argv);           \
    TestClass Test;                         \
    return QTest::qExec(&Test, argc, argv); \
  }

// Once a modal widget of type W is active, runs Action on it (once). The poll runs on the UI
// thread's event loop, so it also finds boxes opened inside nested loops. Gives up after 10 s.
// A dialog that Action leaves open (a failed check returns early) is rejected, so that no
// test hangs on it. Deleting the returned timer cancels the poll.
template <class W>
QPointer<QTimer> WhenModal(std::function<void(W*)> Action) {
  auto* Timer = new QTimer;
  auto Tries = std::make_shared<int>(0);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Tries, Action] {
    W* Modal = qobject_cast<W*>(QApplication::activeModalWidget());
    if (Modal == nullptr && ++*Tries < 2000) return;
    Timer->stop();
    Timer->deleteLater();
    if (Modal == nullptr) return;
    QPointer<W> Guard(Modal);
    Action(Modal);
    if (auto* Dialog = qobject_cast<QDialog*>(Guard.data()); Dialog && Dialog->isVisible())
      Dialog->reject();
  });
  Timer->start(5);
  return Timer;
}

// What a message box showed.
struct TSeenBox {
  bool Shown = false;
  QString Text, Title;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Buttons = 0;
};

// Runs Action and answers with OK the message box that it opens. Returns what the box showed
// (Shown stays false when none opened).
inline TSeenBox AnswerMessageBox(const std::function<void()>& Action) {
  auto Seen = std::make_shared<TSeenBox>();
  QPointer<QTimer> Poll = WhenModal<QMessageBox>([Seen](QMessageBox* Box) {
    Seen->Shown = true;
    Seen->Text = Box->text();
    Seen->Title = Box->windowTitle();
    Seen->Icon = Box->icon();
    Seen->Buttons = Box->buttons().size();
    Box->button(QMessageBox::Ok)->click();
  });
  Action();
  delete Poll.data();  // no box opened: it must not answer a later one
  return *Seen;
}

// Runs Job on a thread of its own, as a download job runs, while the UI thread serves it.
inline void RunAsJob(const std::function<void()>& Job) {
  std::atomic<bool> Done{false};
  std::thread Thread([&] {
    Job();
    Done = true;
  });
  bool Ended = QTest::qWaitFor([&] { return Done.load(); }, 20000);
  Thread.join();
  QVERIFY(Ended);
}
