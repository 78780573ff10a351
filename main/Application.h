// The application object: Qt's, plus the program's default error handling.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

  // An exception that escapes an event handler is shown in the error box with its text; the
  // event counts as not handled and the program goes on.
  bool notify(QObject* Receiver, QEvent* Event) override;
};
