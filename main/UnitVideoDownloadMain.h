// The main window: the page address, the start command, the download queue and the log.
//
// One instance lives from start-up to exit. Every member is used on the UI thread only,
// except SendMessage, which any thread may call (see TOwnerWindow).
#pragma once

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>

#include "transfer/UnitDownload.h"

// A label that reports a left click, as the link label needs.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TFormMain : public QWidget, public TOwnerWindow {
  Q_OBJECT

 public:
  // Starts one download job for a page address that passed the start command's check; the
  // address is the job's own copy. Must return at once.
  using TJobStarter = std::function<void(const std::string& PageURL)>;

  explicit TFormMain(QWidget* Parent = nullptr);

  // Controls, in creation order; owned by the window.
  QWidget* Panel1;
  QWidget* Panel2;
  QStatusBar* StatusBar1;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QSplitter* Splitter1;
  QLabel* Label1;
  QLineEdit* edtURL;
  QPushButton* btnStart;
  QPlainTextEdit* mLog;
  QTreeWidget* lvList;
  QFileDialog* SaveDialog1;
  TLinkLabel* lblLink;
  QLabel* Label2;

  void btnStartClick();
  void lblLinkClick();
  void FormCreate();
  // Inserts Text as the first line of the log.
  void AddLog(const QString& Text);
  void WMDownloadLog(TDownloadRecord* Record);
  void WMDownloadDone(TDownloadRecord* Record);

  // Runs the message's handler on the UI thread; returns when it has run.
  void SendMessage(unsigned Msg, TDownloadRecord* Record) override;

  // Set once before the window is shown; without one the start command starts nothing.
  void SetJobStarter(TJobStarter Starter) { JobStarter = std::move(Starter); }

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  TJobStarter JobStarter;
};
