/*
 * Every message box is built by ShowBox as a parentless modal box titled by ApplicationTitle.
 * RunGuarded shows a std::exception's text, or a fixed text for anything else, in the critical
 * box.
 */
#include "dialogs/AppMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <new>

// section('.', 0, 0) keeps what comes before the first dot, so "app.x.exe" gives "app".
QString ApplicationTitle() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().section('.', 0, 0);
}

static void ShowBox(QMessageBox::Icon Icon, const QString& Text) {
  // No parent: the box centres on the screen, not over some window.
  QMessageBox Box(Icon, ApplicationTitle(), Text, QMessageBox::Ok);
  Box.exec();
}

void ShowMessage(const QString& Text) {
  ShowBox(QMessageBox::NoIcon, Text);
}

void ShowException(const std::exception& Error) {
  ShowBox(QMessageBox::Critical, QString::fromUtf8(Error.what()));
}

void ShowUnknownException() {
  ShowBox(QMessageBox::Critical, QStringLiteral("未知错误"));
}

void RunGuarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& Error) {
    ShowException(Error);
  } catch (...) {
    ShowUnknownException();
  }
}
