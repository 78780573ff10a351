#include "main/Application.h"

#include <functional>

#include "dialogs/AppMessage.h"

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  bool Handled = false;  // an event whose handler threw counts as not handled
  auto Deliver = [&] { Handled = QApplication::notify(Receiver, Event); };
  RunGuarded(std::ref(Deliver));
  return Handled;
}
