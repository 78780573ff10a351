// The program's message boxes: modal, centred on the screen, one OK button, titled with the
// application's title. UI thread only; each returns when the user has closed its box.
#pragma once

#include <QString>
#include <exception>
#include <functional>

// The executable's file name up to its first dot ("velmora").
QString ApplicationTitle();

// A plain notice without icon.
void ShowMessage(const QString& Text);

// The error box for an error that escaped an event handler: the error's text.
void ShowException(const std::exception& Error);
void ShowUnknownException();

// Runs Handler; an exception that escapes it is shown by ShowException and goes no further,
// so no exception crosses Qt's frames. For the program's event handlers.
void RunGuarded(const std::function<void()>& Handler);

// Wraps a handler for connect(): the slot runs it through RunGuarded.
template <class F>
auto Guarded(F Handler) {
  return [Handler]() { RunGuarded(Handler); };
}
