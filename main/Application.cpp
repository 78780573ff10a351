#include "main/Application.h"

#include "dialogs/AppMessage.h"

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& Error) {
    ShowException(Error);
  } catch (...) {
    ShowUnknownException();
  }
  return false;
}
